// Cost of new-entry detection for one feed of 250 items against a history
// of 15,000 entries: when every item is already known, and when every item
// is new (the detector then also keeps each entry, up to 15,000 in a run).
// Also the one-time cost of loading the history into the detector.
#include <memory>
#include <string>
#include <vector>

#include "app/new_entries.h"
#include "bench/bench_data.h"
#include "benchmark/benchmark.h"
#include "feed/feed_batch.h"

namespace trawlfeed {
namespace {

constexpr int kHistoryEntries = 15000;
// The most entries one run keeps as new.
constexpr int kMostNewEntries = 15000;

// The batch a fetch of `listings` leaves: the date cut to 10 bytes.
FeedBatch BatchOf(const std::vector<int>& listings) {
  FeedBatch batch;
  for (int listing : listings) {
    batch.titles.push_back(ListingTitle(listing));
    batch.links.push_back(ListingUrl(listing));
    batch.dates.push_back(ListingDate(listing).substr(0, 10));
  }
  return batch;
}

void BM_DetectorSetup(benchmark::State& state) {
  const std::vector<std::string> history =
      ListingEntries(ListingRange(0, static_cast<int>(state.range(0))));
  for (auto _ : state) {
    NewEntryDetector detector(history);
    benchmark::DoNotOptimize(&detector);
  }
}
BENCHMARK(BM_DetectorSetup)->Arg(kHistoryEntries)->Unit(benchmark::kMicrosecond);

// Every item of the feed stands in the history.
void BM_CollectKnown(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const std::vector<std::string> history = ListingEntries(ListingRange(0, kHistoryEntries));
  const FeedBatch batch = BatchOf(ListingRange(kHistoryEntries / 2, items));
  NewEntryDetector detector(history);
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.CollectNewEntries(batch, items));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}
BENCHMARK(BM_CollectKnown)->Arg(250)->Unit(benchmark::kMicrosecond);

// Every item of the feed is new. The detector is made afresh, outside the
// timing, once it holds as many new entries as a run can keep. Each feed is
// copied into the batch outside the timing as well: in a run, extraction
// has just written the batch, so it is in the cache.
void BM_CollectNew(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const std::vector<std::string> history = ListingEntries(ListingRange(0, kHistoryEntries));
  const int batches_per_detector = kMostNewEntries / items;
  std::vector<FeedBatch> feeds;
  for (int b = 0; b < batches_per_detector; ++b) {
    feeds.push_back(BatchOf(ListingRange(kHistoryEntries + b * items, items)));
  }
  auto detector = std::make_unique<NewEntryDetector>(history);
  FeedBatch batch = feeds[0];
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (next == batches_per_detector) {
      detector = std::make_unique<NewEntryDetector>(history);
      next = 0;
    }
    for (int i = 0; i < items; ++i) {
      batch.titles[i] = feeds[next].titles[i];
      batch.links[i] = feeds[next].links[i];
      batch.dates[i] = feeds[next].dates[i];
    }
    ++next;
    state.ResumeTiming();
    benchmark::DoNotOptimize(detector->CollectNewEntries(batch, items));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}
BENCHMARK(BM_CollectNew)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trawlfeed
