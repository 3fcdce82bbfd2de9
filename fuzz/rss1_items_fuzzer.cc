// Item extraction from a feed's body: ExtractRss1Items must give, item for
// item, what the plain reading of the markers gives (every search from the
// start of the rest of the document, the rest cut behind each "</item>"),
// with the bounds on stored fields applied, and never store more than
// those bounds allow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/rss1_items.h"
#include "fuzz/fuzz_support.h"
#include "testing/rss_reference.h"

namespace trawlfeed {
namespace {

// The bounds of the extraction: 64 KiB per title and per link; all titles
// together, and all links, at most the document's size or 1 MiB.
constexpr size_t kMaxField = size_t{64} << 10;
constexpr size_t kMinBudget = size_t{1} << 20;

// The extraction done the plain way, with the bounds applied: each title
// and each link cut in item order, as the bounds do.
std::optional<std::vector<FeedItem>> BoundedReferenceExtract(std::string_view document) {
  std::optional<std::vector<FeedItem>> items = ReferenceExtract(document);
  if (!items) return items;
  size_t titles = std::max(kMinBudget, document.size());
  size_t links = titles;
  for (FeedItem& item : *items) {
    item.title.resize(std::min({item.title.size(), kMaxField, titles}));
    titles -= item.title.size();
    item.link.resize(std::min({item.link.size(), kMaxField, links}));
    links -= item.link.size();
  }
  return items;
}

void FuzzOne(const uint8_t* data, size_t size) {
  // A buffer of the input's exact size, so that ASan sees any read past it.
  std::unique_ptr<char[]> exact(new char[size]);
  std::copy(data, data + size, exact.get());
  const std::string_view document(exact.get(), size);

  // What an earlier feed left: no item of it may stay.
  std::vector<FeedItem> items = {{"earlier", "earlier", "earlier"}};
  const bool received = ExtractRss1Items(document, items);
  const std::optional<std::vector<FeedItem>> reference = BoundedReferenceExtract(document);
  Check(received == reference.has_value(), "received differs from the plain reading", document);
  if (!received) {
    Check(items.empty(), "nothing received, but items were left", document);
    return;
  }
  Check(items.size() == reference->size(), "item count differs from the plain reading", document);
  size_t titles = 0;
  size_t links = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const FeedItem& item = items[i];
    const FeedItem& want = (*reference)[i];
    Check(item.title == want.title, "a title differs", item.title + " | " + want.title);
    Check(item.link == want.link, "a link differs", item.link + " | " + want.link);
    Check(item.date == want.date, "a date differs", item.date + " | " + want.date);
    Check(item.date.size() <= 10, "a date longer than 10 bytes");
    titles += item.title.size();
    links += item.link.size();
  }
  const size_t budget = std::max(kMinBudget, size);
  Check(titles <= budget && links <= budget, "stored fields exceed the bounds");
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(data, size);
  return 0;
}
