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
#include "feed/feed_item.h"

namespace trawlfeed {
namespace {

constexpr int kHistoryEntries = 15000;
const SearchLine kRoadBikes{"bia", "road bike"};
const FeedSearch kSearch{"sfbay", kRoadBikes};
// The most entries one run keeps as new.
constexpr int kMostNewEntries = 15000;

void BM_DetectorSetup(benchmark::State& state) {
  const ReportHistory history(ListingEntries(ListingRange(0, static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    NewEntryDetector detector(history);
    benchmark::DoNotOptimize(&detector);
  }
}
BENCHMARK(BM_DetectorSetup)->Arg(kHistoryEntries)->Unit(benchmark::kMicrosecond);

// Every item of the feed stands in the history.
void BM_CollectKnown(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const ReportHistory history(ListingEntries(ListingRange(0, kHistoryEntries)));
  const std::vector<FeedItem> feed = ListingItems(ListingRange(kHistoryEntries / 2, items));
  NewEntryDetector detector(history);
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.CollectNewEntries(feed, kSearch));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}
BENCHMARK(BM_CollectKnown)->Arg(250)->Unit(benchmark::kMicrosecond);

// Every item of the feed is new. The detector is made afresh, outside the
// timing, once it holds as many new entries as a run can keep. Each feed is
// copied into the items outside the timing as well: in a run, extraction
// has just written them, so they are in the cache.
void BM_CollectNew(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const ReportHistory history(ListingEntries(ListingRange(0, kHistoryEntries)));
  const int feeds_per_detector = kMostNewEntries / items;
  std::vector<std::vector<FeedItem>> feeds;
  for (int b = 0; b < feeds_per_detector; ++b) {
    feeds.push_back(ListingItems(ListingRange(kHistoryEntries + b * items, items)));
  }
  auto detector = std::make_unique<NewEntryDetector>(history);
  std::vector<FeedItem> feed = feeds[0];
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (next == feeds_per_detector) {
      detector = std::make_unique<NewEntryDetector>(history);
      next = 0;
    }
    for (int i = 0; i < items; ++i) feed[i] = feeds[next][i];
    ++next;
    state.ResumeTiming();
    benchmark::DoNotOptimize(detector->CollectNewEntries(feed, kSearch));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}
BENCHMARK(BM_CollectNew)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trawlfeed
