// Reading a report back as history: the input is the report file. Every
// line that holds "<li>" (after its blanks are trimmed) must give one
// entry, the text between its first "<li>" and the next "</li>" (or the
// line's end), with one " <b>NEW</b>" removed from the end; other lines
// give nothing. Before a line that is the UTF-8 declaration, an entry that
// is not UTF-8 is read as Windows-1252. A report with bytes behind a byte
// 26 is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "base/work_folder.h"
#include "fuzz/fuzz_support.h"
#include "report/history_reader.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kMark = " <b>NEW</b>";

// The entries of a report holding `data`, by the plain rules.
std::vector<std::string> ReferenceHistory(std::string_view data) {
  std::vector<std::string> entries;
  bool declares_utf8 = false;
  for (const std::string& line : ReferenceLines(data)) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const size_t last = line.find_last_not_of(' ');
    const std::string trimmed = line.substr(first, last - first + 1);
    const size_t open = trimmed.find("<li>");
    if (open == std::string::npos) {
      declares_utf8 = declares_utf8 || trimmed == "<meta charset=\"utf-8\">";
      continue;
    }
    const size_t inner = open + 4;
    const size_t close = trimmed.find("</li>", inner);
    std::string entry =
        close == std::string::npos ? trimmed.substr(inner) : trimmed.substr(inner, close - inner);
    if (entry.size() >= kMark.size() &&
        entry.compare(entry.size() - kMark.size(), kMark.size(), kMark) == 0) {
      entry.resize(entry.size() - kMark.size());
    }
    if (!declares_utf8 && !IsUtf8(entry)) {
      std::string converted;
      AppendUtf8(entry, TextEncoding::kWindows1252, converted);
      entry = converted;
    }
    entries.push_back(entry);
  }
  return entries;
}

void FuzzOne(std::string_view data) {
  WriteWholeFile(std::string(kReportFile), data);
  ReportHistory read;
  // Bytes behind a byte 26 could never be read back, so such a report is
  // refused rather than taken in part.
  const size_t end_mark = data.find('\x1a');
  const bool cut_short = end_mark != std::string_view::npos && end_mark + 1 < data.size();
  SystemWorkFolder folder;
  const HistoryRead result = ReadReportHistory(folder, read).status;
  const std::vector<std::string> history(read.entries().begin(), read.entries().end());
  if (cut_short) {
    Check(result == HistoryRead::kDataAfterEndMark, "a report with data behind a byte 26 was taken",
          data);
    return;
  }
  Check(result == HistoryRead::kRead, "a readable report did not read");
  Check(history == ReferenceHistory(data), "the history differs from the report's list items",
        data);
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  trawlfeed::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
