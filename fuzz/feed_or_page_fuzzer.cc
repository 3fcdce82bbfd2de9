// The feed/page decision: a page whose listings a browser shows is never a
// feed, whatever its attributes, comments, scripts and styles hold, and its
// listings are read; a document is a feed or a page by its first element
// alone, whatever follows it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_document.h"
#include "feed/feed_item.h"
#include "feed/search_page_items.h"
#include "fuzz/fuzz_support.h"

namespace trawlfeed {
namespace {

// `text` without the bytes in `dropped`, and with every `stop` written
// apart (so that it can end nothing), for a place of the page where it
// must stay what it is.
std::string Kept(std::string_view text, std::string_view dropped, std::string_view stop = {}) {
  std::string kept;
  for (char c : text) {
    if (dropped.find(c) == std::string_view::npos) kept += c;
  }
  if (stop.empty()) return kept;
  for (size_t at = 0; (at = kept.find(stop, at)) != std::string::npos; at += stop.size() + 1) {
    kept.insert(at + 1, " ");
  }
  return kept;
}

void FuzzOne(std::string_view input) {
  // The input in every place of a page that a browser does not show as
  // markup: a comment, a script and a style, attribute values in either
  // quoting.
  const std::string comment = Kept(input, ">");
  const std::string script = Kept(input, "", "</");
  const std::string page =
      "<!DOCTYPE html>\n<!-- " + comment +
      " -->\n<html><head><script type=\"text/xml\">" + script + "</script><style>" + script +
      "</style></head><body><ol class=\"cl-static-search-results\">"
      "<li class=\"cl-static-search-result\" title=\"" + Kept(input, "\"") + "\" data-x='" +
      Kept(input, "'") + "'><a href=\"/view/d/x/1\" data-y=\"" + Kept(input, "\"") +
      "\"><div class=\"title\">Fixie</div></a></li></ol></body></html>\n";
  Check(!FindDocumentRoot(page).feed, "a page read as a feed", page);
  Check(!FindFeedLandmarks(page).IsFeed(), "a page's landmarks make it a feed", page);
  Check(FeedDocumentEnd(page) == page.size(), "a page ends before its end", page);
  const Url hop{true, "sfbay.craigslist.org", 443, "/search/bia?query=fixie"};
  std::vector<FeedItem> items;
  Check(ExtractSearchPageItems(page, hop, ItemDayRules{"2026-12-20"}, items) ==
            SearchPageRead::kWhole,
        "a page's list not read whole", page);
  Check(items.size() == 1 && items[0].title == "Fixie" &&
            items[0].link == "https://sfbay.craigslist.org/view/d/x/1",
        "a page's listing not read", page);

  // Whatever follows the first element does not change what it makes of
  // the document.
  Check(!FindDocumentRoot("<html>" + std::string(input)).feed, "an html document read as a feed");
  Check(FindDocumentRoot("<?xml version=\"1.0\"?>\n<rss>" + std::string(input)).feed,
        "an rss document read as a page");
  const DocumentRoot root = FindDocumentRoot(input);
  Check(root.feed == (root.at != std::string_view::npos), "a root without its place");
  if (root.feed) {
    Check(input.substr(root.at + 1, root.name.size()) == root.name, "a root elsewhere");
    // Anything after its start tag leaves the decision as it is.
    const std::string longer = std::string(input) + "<html><rss>";
    Check(FindDocumentRoot(longer).at == root.at, "a later element decided");
  }
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
