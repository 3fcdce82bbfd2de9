// Reads the previous report back: every list item of the days' lists gives
// one entry, the text between its "<li>" and its "</li>", with the
// new-entry mark removed once from its end, wherever the items stand:
// several on a line, or "<li>" and "</li>" on lines of their own, their
// tags in any letter case. All else (the head, the headings, the lists'
// tags, and the summary and news blocks of the run that wrote it, whatever
// an edit put in them) is passed over, so a report read back and written
// again holds its head once. Each entry is kept whole, byte for
// byte, fields and all; new-entry detection compares only its identity
// (report/report_entry.h, StoredEntryKey).
#ifndef TRAWLFEED_REPORT_HISTORY_READER_H_
#define TRAWLFEED_REPORT_HISTORY_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/large_block.h"
#include "base/sys/work_folder.h"
#include "report/report_entry.h"

namespace trawlfeed {

// The entries of the previous report. A report can hold hundreds of
// thousands of entries, so their bytes go into a few large blocks rather
// than one allocation each (base/sys/large_block.h: on Linux backed by huge
// pages, so that filling them costs few page faults); the views, in a
// vector, point into those blocks, which never move. Not copyable: the views would point into
// the original.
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
  std::span<const std::string_view> entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  struct Block {
    LargeBlock bytes;
    size_t used = 0;
  };
  std::vector<Block> blocks_;
  std::vector<std::string_view> entries_;
};

enum class HistoryRead {
  kMissing,  // no report (or only a directory of that name): history empty
  kRead,     // the report was read
  // The report exists but could not be opened, or its read failed
  // part-way.
  kUnreadable,
  // The report holds bytes behind a byte 26, which ends its data: they
  // could never be read back.
  kDataAfterEndMark,
  // An entry opened on line `line` never ends: the report was cut short.
  kEntryWithoutEnd,
  // It holds a byte 0 (and is not UTF-16 with its byte-order mark): UTF-16
  // without its mark, or no text at all, such as a file zeroed by a crash.
  // Reading stopped at that byte.
  kNulBytes,
};

// How reading the report ended, for kUnreadable why (else kNone), and for
// kEntryWithoutEnd the number of the line where the entry opened.
struct HistoryResult {
  HistoryRead status = HistoryRead::kMissing;
  FileError error;
  int64_t line = 0;
};

// The words that name the cause of a report that was not read (any
// status but kMissing and kRead), for the error line.
std::string HistoryFailureText(const HistoryResult& result);

// Appends the entries of trawlfeed.html in `folder` to `history`. A report
// in UTF-16 with its byte-order mark (as Windows Notepad saves "Unicode") is
// read as its text in UTF-8. An entry that spans lines is its lines'
// texts, each without the blanks around it, joined by one blank; the
// writer's own tags in an entry ("<a href=", "</a>", "<span class=",
// "</span>") are read in any letter case and kept in its spelling, so the
// entry keeps its identity. In a report
// without the UTF-8 declaration (kCharsetLine) before its entries, written by
// an earlier version, an entry that is not well-formed UTF-8 is read as
// Windows-1252 and kept in UTF-8, as a browser showed it; every other entry
// is kept byte for byte. A summary or news block (a "<div" whose class is
// "summary" or "news", outside an entry) ends at its own "</div>", or,
// where an edit lost that, at the next heading ("<h3"), so that no day's
// entries are passed over. A report that cannot be opened or whose read
// fails part-way is kUnreadable, one that holds bytes behind a byte 26
// (which end its data) kDataAfterEndMark, one that holds a byte 0 (unless
// it is UTF-16 with its mark) kNulBytes, read no further than that byte:
// taking only part of it would drop the rest from the next report without
// a word. Entries read before a refusal may have been appended.
// `file` may name one of the report's archives instead (they have the same
// format); when `archive_months` is given, the months of the archives that
// the file's foot links (report/report_archive.h) are appended to it.
HistoryResult ReadReportHistory(WorkFolder& folder, ReportHistory& history,
                                std::string_view file = kReportFile,
                                std::vector<std::string>* archive_months = nullptr);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_HISTORY_READER_H_
