// The search page reader: it must give, listing for listing, what the plain
// reading of its rules gives (testing/page_reference.h), store no text past
// 64 KiB, date every listing with the day of the run, and give no listing
// when the list is missing or never ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "http/http_response.h"
#include "feed/search_page_items.h"
#include "fuzz/fuzz_support.h"
#include "testing/page_reference.h"

namespace trawlfeed {
namespace {

constexpr size_t kMaxField = size_t{64} << 10;

void FuzzOne(const uint8_t* data, size_t size) {
  // A buffer of the input's exact size, so that ASan sees any read past it.
  std::unique_ptr<char[]> exact(new char[size]);
  std::copy(data, data + size, exact.get());
  const std::string_view document(exact.get(), size);
  const std::string copy(document);
  const ItemDayRules days{"2026-12-20"};
  const Url page{true, "sfbay.craigslist.org", 443, "/search/bia?query=fixie"};

  std::vector<FeedItem> items = {{"earlier", "earlier", "earlier", ItemIdentity::kWholeEntry,
                                  "earlier", "earlier"}};
  const SearchPageRead read = ExtractSearchPageItems(document, page, days, items);
  const ReferencePage want = ReferenceSearchPageItems(copy, page, days);
  Check(read == want.read, "the page's reading differs from the plain reading", copy);
  Check(read == SearchPageRead::kWhole || items.empty(), "listings of a page without a whole list");
  Check(items.size() == want.items.size(), "listing count differs from the plain reading", copy);
  for (size_t i = 0; i < items.size(); ++i) {
    const FeedItem& item = items[i];
    const FeedItem& plain = want.items[i];
    Check(item.title == plain.title, "a title differs", item.title + " | " + plain.title);
    Check(item.link == plain.link, "a link differs", item.link + " | " + plain.link);
    Check(item.price == plain.price, "a price differs", item.price + " | " + plain.price);
    Check(item.place == plain.place, "a place differs", item.place + " | " + plain.place);
    Check(item.date == "2026-12-20", "a listing not dated with the run's day", item.date);
    Check(item.identity == ItemIdentity::kLinkAndTitle, "a listing known by its whole entry");
    Check(item.title.size() <= kMaxField && item.link.size() <= kMaxField &&
              item.price.size() <= kMaxField && item.place.size() <= kMaxField,
          "a text past 64 KiB");
  }
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(data, size);
  return 0;
}
