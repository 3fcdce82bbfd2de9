#include "testing/rss_reference.h"

#include <climits>
#include <string>
#include <string_view>

#include "base/text.h"
#include "feed/title_text.h"

namespace trawlfeed {

namespace {

// Number of non-overlapping occurrences of `pattern`, scanned left to right:
// "aa" occurs twice in "aaaa". 0 for an empty pattern.
int TextCount(std::string_view text, std::string_view pattern) {
  // An empty pattern would match everywhere without advancing.
  if (pattern.empty()) return 0;
  int count = 0;
  size_t at = text.find(pattern);
  while (at != std::string_view::npos && count < INT_MAX) {
    ++count;
    at = text.find(pattern, at + pattern.size());
  }
  return count;
}

}  // namespace

std::optional<std::vector<FeedItem>> ReferenceExtract(std::string_view document) {
  if (TextLength(document) == 0) return std::nullopt;
  const int channel_end = TextFind(document, "</channel>", 1);
  std::string rest;
  if (channel_end != 0) rest = TextMid(document, channel_end, kTextToEnd);
  // Only the titles before the last "</item>": an item not ended by the
  // document's end is no listing.
  const size_t last_item_end = rest.rfind("</item>");
  const int n = last_item_end == std::string::npos
                    ? 0
                    : TextCount(std::string_view(rest).substr(0, last_item_end), "<title>");
  std::vector<FeedItem> items(static_cast<size_t>(n));
  for (FeedItem& item : items) {
    const std::string raw(TextBetween(rest, "<title>", "</title>"));
    std::string title = raw;
    if (title.starts_with(kCdataOpen)) {
      title = std::string(TextBetween(title, kCdataOpen, kCdataClose));
      bool tag = false;
      for (size_t at = 0; at + 1 < title.size(); ++at) {
        const auto letter = [&](size_t i) { return i < title.size() && IsAsciiLetter(title[i]); };
        tag = tag || (title[at] == '<' && (letter(at + 1) || (title[at + 1] == '/' && letter(at + 2))));
      }
      if (tag) AssignTitle(raw, TitleKind::kGuess, size_t{64} << 10, title);
    }
    item.title = title;
    item.date = TextMid(TextBetween(rest, "<dc:date>", "</dc:date>"), 1, 10);
    item.link = TrimBlanksAndLineEnds(TextBetween(rest, "<link>", "</link>"));
    const int item_end = TextFind(rest, "</item>", 1);
    rest = std::string(TextMid(rest, item_end + 7, kTextToEnd));
  }
  return items;
}

}  // namespace trawlfeed
