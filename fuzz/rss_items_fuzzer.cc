// Item extraction from a whole response: ExtractItems must give, item for
// item, what the plain reading of the markers gives (every search from the
// start of the rest of the response, the rest cut behind each "</item>"),
// with the bounds on stored fields applied, and never store more than
// those bounds allow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/text.h"
#include "feed/feed_batch.h"
#include "feed/rss_items.h"
#include "fuzz/fuzz_support.h"
#include "testing/rss_reference.h"

namespace trawlfeed {
namespace {

// The bounds of the extraction: 64 KiB per title and per link; all titles
// together, and all links, at most the response's size or 1 MiB.
constexpr size_t kMaxField = size_t{64} << 10;
constexpr size_t kMinBudget = size_t{1} << 20;

// Cuts each field of one kind in item order, as the bounds do.
void Bound(std::vector<std::string>& fields, size_t budget) {
  for (std::string& field : fields) {
    field.resize(std::min({field.size(), kMaxField, budget}));
    budget -= field.size();
  }
}

// The extraction done the plain way, with the bounds applied.
int BoundedReferenceExtract(std::string_view document, FeedBatch& batch) {
  const int n = ReferenceExtract(document, batch);
  if (n <= 0) return n;
  const size_t budget = std::max(kMinBudget, document.size());
  Bound(batch.titles, budget);
  Bound(batch.links, budget);
  return n;
}

void FuzzOne(const uint8_t* data, size_t size) {
  // A buffer of the input's exact size, so that ASan sees any read past it.
  std::unique_ptr<char[]> exact(new char[size]);
  std::copy(data, data + size, exact.get());
  const std::string_view document(exact.get(), size);

  FeedBatch batch;
  // What an earlier feed left: a result of 0 or -1 must not touch it.
  batch.titles = {"earlier"};
  batch.links = {"earlier"};
  batch.dates = {"earlier"};
  const int n = ExtractItems(document, batch);
  FeedBatch reference;
  const int reference_n = BoundedReferenceExtract(document, reference);
  Check(n == reference_n, "item count differs from the plain reading", document);
  if (n <= 0) {
    Check(batch.titles.size() == 1 && batch.titles[0] == "earlier",
          "a result without items changed the batch", document);
    return;
  }
  const size_t count = static_cast<size_t>(n);
  Check(batch.titles.size() == count && batch.links.size() == count && batch.dates.size() == count,
        "the batch does not hold exactly the items counted", document);
  size_t titles = 0;
  size_t links = 0;
  for (size_t i = 0; i < count; ++i) {
    Check(batch.titles[i] == reference.titles[i], "a title differs",
          batch.titles[i] + " | " + reference.titles[i]);
    Check(batch.links[i] == reference.links[i], "a link differs",
          batch.links[i] + " | " + reference.links[i]);
    Check(batch.dates[i] == reference.dates[i], "a date differs",
          batch.dates[i] + " | " + reference.dates[i]);
    Check(batch.dates[i].size() <= 10, "a date longer than 10 bytes");
    titles += batch.titles[i].size();
    links += batch.links[i].size();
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
