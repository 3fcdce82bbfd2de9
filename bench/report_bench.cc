// Cost of the report at and beyond its full size: sorting the entries,
// laying out the text, the whole writer (merge, sort, text, safe save to
// disk), reading a written report back, and the report's whole share of a
// run (read, detect, merge and write) for a report of 150,000 entries. The
// entries are the previous report's, newest first, with every tenth listing
// new in this run and appended at the end in the order found, as the writer
// gets them.
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/new_entries.h"
#include "base/sys/work_folder.h"
#include "bench/bench_data.h"
#include "benchmark/benchmark.h"
#include "report/history_reader.h"
#include "report/report_writer.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

constexpr char kBuildHeading[] = "<h3>Trawlfeed build for 12-13-2026 at 14:03:27</h3>";
constexpr char kTitle[] = "Trawlfeed report, 12-13-2026 at 14:03:27, 1,500 new";

struct Entries {
  std::vector<std::string> history;      // sorted, without marks
  std::vector<std::string> new_entries;  // each with the new-entry mark
};

// `total` entries in all, one in ten of them new.
Entries MakeEntries(int total) {
  Entries entries;
  std::vector<int> old_listings;
  std::vector<int> new_listings;
  for (int listing = 0; listing < total; ++listing) {
    (listing % 10 == 5 ? new_listings : old_listings).push_back(listing);
  }
  entries.history = ListingEntries(old_listings);
  SortEntries(entries.history);
  entries.new_entries = ListingEntries(new_listings);
  return entries;
}

// The merged list as the writer sorts it; shuffled when `shuffle`.
std::vector<std::string> MergedEntries(int total, bool shuffle) {
  Entries entries = MakeEntries(total);
  std::vector<std::string> all = entries.history;
  all.insert(all.end(), entries.new_entries.begin(), entries.new_entries.end());
  if (shuffle) std::shuffle(all.begin(), all.end(), std::mt19937(42));
  return all;
}

// range(0): entries; range(1): 1 to sort them in random order.
void BM_SortEntries(benchmark::State& state) {
  const std::vector<std::string> input =
      MergedEntries(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<std::string> list;
  for (auto _ : state) {
    state.PauseTiming();
    list = input;
    state.ResumeTiming();
    SortEntries(list);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SortEntries)
    ->ArgNames({"entries", "shuffled"})
    ->Args({15000, 0})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReportText(benchmark::State& state) {
  std::vector<std::string> list = MergedEntries(static_cast<int>(state.range(0)), false);
  SortEntries(list);
  const std::vector<std::string_view> views(list.begin(), list.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReportText(views, kBuildHeading, kTitle));
  }
}
BENCHMARK(BM_ReportText)->Arg(15000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The whole writer: merge, sort, lines and the save of trawlfeed.html in a
// temporary working folder.
void BM_ReportWriter(benchmark::State& state) {
  const Entries entries = MakeEntries(static_cast<int>(state.range(0)));
  ScopedWorkDir work_dir;
  SystemWorkFolder folder;
  const ReportHistory history(entries.history);
  bool written = true;
  for (auto _ : state) {
    // The writer takes the run's new entries over, as a run hands them.
    state.PauseTiming();
    std::vector<std::string> new_entries = entries.new_entries;
    state.ResumeTiming();
    written =
        WriteReport(folder, history, std::move(new_entries), SearchTally(), kBuildHeading, kTitle)
            .ok() &&
        written;
  }
  if (!written) state.SkipWithError("trawlfeed.html could not be written");
  state.counters["report_bytes"] =
      static_cast<double>(ReadFileBytes(work_dir.path() / kReportFile).size());
}
BENCHMARK(BM_ReportWriter)->Arg(15000)->Arg(30000)->Arg(150000)->Unit(benchmark::kMillisecond);

// Reading back a report the writer made.
void BM_ReadHistory(benchmark::State& state) {
  Entries entries = MakeEntries(static_cast<int>(state.range(0)));
  ScopedWorkDir work_dir;
  SystemWorkFolder folder;
  if (!WriteReport(folder, ReportHistory(entries.history), entries.new_entries, SearchTally(),
                   kBuildHeading, kTitle)
           .ok()) {
    state.SkipWithError("trawlfeed.html could not be written");
    return;
  }
  ReportHistory history;
  for (auto _ : state) {
    // A fresh history each time, as a run starts with one.
    state.PauseTiming();
    history = ReportHistory();
    state.ResumeTiming();
    if (ReadReportHistory(folder, history).status != HistoryRead::kRead) {
      state.SkipWithError("trawlfeed.html could not be read");
      break;
    }
  }
  if (history.size() != static_cast<size_t>(state.range(0))) {
    state.SkipWithError("the report read back holds another number of entries");
  }
  state.counters["report_bytes"] =
      static_cast<double>(ReadFileBytes(work_dir.path() / kReportFile).size());
}
BENCHMARK(BM_ReadHistory)->Arg(15000)->Arg(150000)->Unit(benchmark::kMillisecond);

// The report's whole share of a run over a previous report of range(0)
// entries: reading it back, setting up new-entry detection over it, one
// feed of 250 listings that are all new, and merging and saving the new
// report; what a run adds to its pauses once the pass is over.
void BM_ReportCycle(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  ScopedWorkDir work_dir;
  SystemWorkFolder folder;
  if (!WriteReport(folder, ReportHistory(ListingEntries(ListingRange(0, total))), {}, SearchTally(),
                   kBuildHeading, kTitle)
           .ok()) {
    state.SkipWithError("trawlfeed.html could not be written");
    return;
  }
  const std::string previous = ReadFileBytes(work_dir.path() / kReportFile);
  const std::vector<FeedItem> feed = ListingItems(ListingRange(total, 250));
  const SearchLine line{"bia", "road bike"};
  const FeedSearch search{"sfbay", line};
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFileBytes(work_dir.path() / kReportFile, previous);
    state.ResumeTiming();
    ReportHistory history;
    ok = ReadReportHistory(folder, history).status == HistoryRead::kRead && ok;
    std::vector<std::string> new_entries;
    {
      NewEntryDetector detector(history);
      ok = detector.CollectNewEntries(feed, search) == static_cast<int>(feed.size()) && ok;
      new_entries = detector.TakeNewEntries();
    }
    ok = WriteReport(folder, history, std::move(new_entries), SearchTally(), kBuildHeading, kTitle)
             .ok() &&
         ok;
  }
  if (!ok) state.SkipWithError("the cycle failed");
  state.counters["report_bytes"] = static_cast<double>(previous.size());
}
BENCHMARK(BM_ReportCycle)->Arg(150000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trawlfeed
