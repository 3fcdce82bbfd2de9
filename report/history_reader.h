// Reads the previous report back: every line that holds "<li>" gives one
// entry, the text between its first "<li>" and the next "</li>", with the
// new-entry mark removed once from its end. All other lines (the head, the
// headings, the lists' tags) are passed over, so a report read back and
// written again holds its head once. Each entry is kept whole, byte for
// byte, fields and all; new-entry detection compares only its identity
// (report/report_entry.h, StoredEntryKey).
#ifndef TRAWLFEED_REPORT_HISTORY_READER_H_
#define TRAWLFEED_REPORT_HISTORY_READER_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/work_folder.h"
#include "report/report_entry.h"

namespace trawlfeed {

// The entries of the previous report. A report can hold hundreds of
// thousands of entries, so their bytes go into a few large blocks rather
// than one allocation each; the views point into those blocks, which never
// move. Not copyable: the views would point into the original.
class ReportHistory {
 public:
  ReportHistory() = default;
  // A history of copies of `entries`, in their order.
  explicit ReportHistory(std::span<const std::string> entries);
  ReportHistory(const ReportHistory&) = delete;
  ReportHistory& operator=(const ReportHistory&) = delete;
  ReportHistory(ReportHistory&&) = default;
  ReportHistory& operator=(ReportHistory&&) = default;

  // Appends a copy of `entry`.
  void Add(std::string_view entry);

  // The entries in the order added; valid as long as the history lives.
  const std::vector<std::string_view>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t used = 0;
  };
  std::vector<Block> blocks_;
  std::vector<std::string_view> entries_;
};

enum class HistoryRead {
  kMissing,     // no report (or only a directory of that name): history empty
  kRead,        // the report was read
  kUnreadable,  // the report exists but could not be read whole
};

// Appends the entries of trawlfeed.html in `folder` to `history`. In a report
// without the UTF-8 declaration (kCharsetLine) before its entries, written by
// an earlier version, an entry that is not well-formed UTF-8 is read as
// Windows-1252 and kept in UTF-8, as a browser showed it; every other entry
// is kept byte for byte. A report
// that cannot be opened, whose read fails part-way, or that holds bytes
// behind a byte 26 (which end its data) is kUnreadable: taking only part of
// it would drop the rest from the next report without a word.
HistoryRead ReadReportHistory(WorkFolder& folder, ReportHistory& history);

// The entry of one report line as read from the file (before trimming), or
// nothing when the trimmed line holds no "<li>".
std::optional<std::string_view> HistoryEntryOfLine(std::string_view line);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_HISTORY_READER_H_
