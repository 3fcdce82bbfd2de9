// The round trip the history depends on: items with arbitrary titles, links
// and dates become entries, the entries found new are written as a report
// together with the history, and reading that report back must give
// exactly the history and the new entries, without their marks; the same
// items in the next run are then all known. Several runs in a row, each
// starting from the report the last one wrote.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/new_entries.h"
#include "base/sys/clock.h"
#include "base/sys/work_folder.h"
#include "feed/feed_item.h"
#include "fuzz/fuzz_support.h"
#include "report/history_reader.h"
#include "report/report_writer.h"

namespace trawlfeed {
namespace {

// A field of up to `max` bytes more than its start, which is often one of
// `starts`: the beginnings of real fields and of the report's own markup.
std::string Field(FuzzedDataProvider& input, const std::vector<std::string>& starts, size_t max) {
  std::string field;
  if (input.ConsumeBool()) {
    field = starts[input.ConsumeIntegralInRange<size_t>(0, starts.size() - 1)];
  }
  field += input.ConsumeRandomLengthString(max);
  return field;
}

std::vector<FeedItem> Items(FuzzedDataProvider& input) {
  static const std::vector<std::string> kLinkStarts = {"http://",     "https://",    "HTTP://",
                                                       "javascript:", "http://x/\"", " http://"};
  static const std::vector<std::string> kDateStarts = {"2026-12-13", "2009-05-0", "20",
                                                       "2026-13-40"};
  static const std::vector<std::string> kTitleStarts = {"<![CDATA[",   "</li>", "<li>",
                                                        " <b>NEW</b>", "\r\n",  "\x1a"};
  std::vector<FeedItem> items(input.ConsumeIntegralInRange<size_t>(0, 12));
  for (FeedItem& item : items) {
    item.title = Field(input, kTitleStarts, 80);
    item.link = Field(input, kLinkStarts, 60);
    // Dates as extraction stores them: at most 10 bytes.
    item.date = Field(input, kDateStarts, 10);
    item.date.resize(std::min<size_t>(item.date.size(), 10));
  }
  return items;
}

std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

void FuzzOne(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  SystemWorkFolder folder;
  std::vector<std::string> history;
  const int runs = input.ConsumeIntegralInRange(1, 3);
  for (int run = 0; run < runs; ++run) {
    const std::vector<FeedItem> items = Items(input);
    // Field texts that would break the report's markup if kept as they are.
    const SearchLine line{"b\"i\"a", "a </li> & <b>NEW</b>\r\n"};
    const FeedSearch search{"sf<bay", line};
    const ReportHistory previous(history);
    std::vector<std::string> new_entries;
    {
      NewEntryDetector detector(previous);
      detector.CollectNewEntries(items, search);
      new_entries = detector.TakeNewEntries();
    }
    if (new_entries.empty()) continue;  // no report is written

    std::vector<std::string> want = history;
    want.insert(want.end(), new_entries.begin(), new_entries.end());
    const LocalTime now{2026, 12, 13, 14, 3, 27};
    const int64_t new_count = static_cast<int64_t>(new_entries.size());
    Check(WriteReport(folder, previous, std::move(new_entries), SearchTally(),
                      BuildHeading(now, now), ReportTitle(now, now, new_count))
              .ok(),
          "the report could not be written");

    ReportHistory read_back;
    Check(ReadReportHistory(folder, read_back).status == HistoryRead::kRead,
          "the report could not be read");
    const std::vector<std::string> read(read_back.entries().begin(), read_back.entries().end());
    if (Sorted(read) != Sorted(want)) {
      std::string detail;
      for (const std::string& entry : Sorted(want)) detail += "want: " + entry + "\n";
      for (const std::string& entry : Sorted(read)) detail += "read: " + entry + "\n";
      Fail("the report read back differs from what was written", detail);
    }
    // The next run knows every item of this one.
    NewEntryDetector next(read_back);
    Check(next.CollectNewEntries(items, search) == 0 &&
              next.TakeNewEntries().empty(),
          "an item written to the report is new again");
    history = read;
  }
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  trawlfeed::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(data, size);
  return 0;
}
