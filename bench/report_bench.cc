// Cost of the report at and beyond its full size: sorting the entries,
// laying out the lines, the whole writer (merge, sort, lines, safe save to
// disk), and reading a written report back. The entries are the previous
// report's, newest first, with every tenth listing new in this run and
// appended at the end in the order found, as the writer gets them.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/work_folder.h"
#include "bench/bench_data.h"
#include "benchmark/benchmark.h"
#include "report/history_reader.h"
#include "report/report_writer.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

constexpr char kBuildHeading[] = "<h3>Trawlfeed build for 12-13-2026 at 14:03:27</h3>";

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
  for (std::string& entry : entries.new_entries) entry += kNewMark;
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

void BM_ReportLines(benchmark::State& state) {
  std::vector<std::string> list = MergedEntries(static_cast<int>(state.range(0)), false);
  SortEntries(list);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReportLines(list, kBuildHeading));
  }
}
BENCHMARK(BM_ReportLines)->Arg(15000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The whole writer: merge, sort, lines and the save of trawlfeed.html in a
// temporary working folder.
void BM_ReportWriter(benchmark::State& state) {
  const Entries entries = MakeEntries(static_cast<int>(state.range(0)));
  ScopedWorkDir work_dir;
  SystemWorkFolder folder;
  std::vector<std::string> history;
  bool written = true;
  for (auto _ : state) {
    state.PauseTiming();
    history = entries.history;
    state.ResumeTiming();
    written = ReportWriter(folder, history, entries.new_entries, kBuildHeading) && written;
  }
  if (!written) state.SkipWithError("trawlfeed.html could not be written");
  state.counters["report_bytes"] =
      static_cast<double>(ReadFileBytes(work_dir.path() / kReportFile).size());
}
BENCHMARK(BM_ReportWriter)->Arg(15000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Reading back a report the writer made.
void BM_ReadHistory(benchmark::State& state) {
  Entries entries = MakeEntries(static_cast<int>(state.range(0)));
  ScopedWorkDir work_dir;
  SystemWorkFolder folder;
  if (!ReportWriter(folder, entries.history, entries.new_entries, kBuildHeading)) {
    state.SkipWithError("trawlfeed.html could not be written");
    return;
  }
  std::vector<std::string> history;
  for (auto _ : state) {
    // A fresh list each time, as a run starts with one.
    state.PauseTiming();
    std::vector<std::string>().swap(history);
    state.ResumeTiming();
    if (ReadReportHistory(folder, history) != HistoryRead::kRead) {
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
BENCHMARK(BM_ReadHistory)->Arg(15000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trawlfeed
