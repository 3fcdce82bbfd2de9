// Extraction of RSS 2.0 and Atom items from a feed's body: each reader
// must give, item for item, what the plain reading of its rules gives
// (testing/markup_reference.h), never store a title or link past 64 KiB or
// a date past 10 bytes, and ExtractFeedItems must give the service's layout
// when it finds items, else the first of the other two that does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/atom_items.h"
#include "feed/feed_item.h"
#include "feed/feed_items.h"
#include "feed/rss2_items.h"
#include "feed/rss1_items.h"
#include "fuzz/fuzz_support.h"
#include "testing/markup_reference.h"

namespace trawlfeed {
namespace {

constexpr size_t kMaxField = size_t{64} << 10;

// A fixed zone (UTC-8 all year), so that every run reads dates alike.
std::optional<LocalTime> UtcMinus8(int64_t utc_seconds) {
  const std::time_t moment = static_cast<std::time_t>(utc_seconds - 8 * 3600);
  const std::tm* tm = std::gmtime(&moment);
  if (tm == nullptr) return std::nullopt;
  return LocalTime{tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                   tm->tm_hour,        tm->tm_min,     tm->tm_sec};
}

void CheckLayout(std::string_view document, const std::string& copy, MarkupLayout layout,
                 const ItemDayRules& days) {
  std::vector<FeedItem> items = {{"earlier", "earlier", "earlier"}};
  if (layout == MarkupLayout::kRss2) {
    ExtractRss2Items(document, days, items);
  } else {
    ExtractAtomItems(document, days, items);
  }
  const std::vector<FeedItem> want = ReferenceMarkupItems(copy, layout, days);
  Check(items.size() == want.size(), "item count differs from the plain reading", copy);
  for (size_t i = 0; i < items.size(); ++i) {
    Check(items[i].title == want[i].title, "a title differs",
          items[i].title + " | " + want[i].title);
    Check(items[i].link == want[i].link, "a link differs", items[i].link + " | " + want[i].link);
    Check(items[i].date == want[i].date, "a date differs", items[i].date + " | " + want[i].date);
    Check(items[i].identity == ItemIdentity::kLinkAndTitle, "an item known by its whole entry");
    Check(items[i].title.size() <= kMaxField && items[i].link.size() <= kMaxField,
          "a field past 64 KiB");
    Check(items[i].date.size() == 10, "a date that is not 10 bytes", items[i].date);
  }
}

void FuzzOne(const uint8_t* data, size_t size) {
  // A buffer of the input's exact size, so that ASan sees any read past it.
  std::unique_ptr<char[]> exact(new char[size]);
  std::copy(data, data + size, exact.get());
  const std::string_view document(exact.get(), size);
  const std::string copy(document);
  const ItemDayRules days{"2026-12-20", &UtcMinus8};

  CheckLayout(document, copy, MarkupLayout::kRss2, days);
  CheckLayout(document, copy, MarkupLayout::kAtom, days);

  std::vector<FeedItem> items = {{"earlier", "earlier", "earlier"}};
  const bool received = ExtractFeedItems(document, days, items);
  std::vector<FeedItem> want;
  ExtractRss1Items(document, want);
  if (want.empty()) want = ReferenceMarkupItems(copy, MarkupLayout::kRss2, days);
  if (want.empty()) want = ReferenceMarkupItems(copy, MarkupLayout::kAtom, days);
  Check(received == (size != 0), "received differs from the document's size");
  Check(items == want, "the layouts were not tried in order", copy);
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(data, size);
  return 0;
}
