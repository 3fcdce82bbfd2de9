// Reading a report back as history: the input is the report file. Every
// list item ("<li" then ">", a blank or "/", in any letter case) gives one
// entry, wherever it stands: the text up to its "</li>", or up to the next
// item or the end of its list or document that ends it. An item on one line
// is kept byte for byte; one that spans lines is its lines' parts, each
// trimmed, joined by blanks. One " <b>NEW</b>" (any case) is removed from
// the end, and the writer's tags are spelt as it writes them. Before a line
// that is the UTF-8 declaration, an entry that is not UTF-8 is read as
// Windows-1252. A report with bytes behind a byte 26, or an item that never
// ends, is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "base/sys/work_folder.h"
#include "fuzz/fuzz_support.h"
#include "report/history_reader.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kMark = " <b>new</b>";

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string Trimmed(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsWhite(text[first])) ++first;
  while (last > first && IsWhite(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The tag at `at` of the lowered line: 1 an item's start, 2 its end, 3 the
// end of a list or document, 0 none; `*end` just behind it.
int TagAt(const std::string& lower, size_t at, size_t* end) {
  if (lower.compare(at, 3, "<li") == 0 &&
      (at + 3 == lower.size() || lower[at + 3] == '>' || lower[at + 3] == ' ' ||
       lower[at + 3] == '\t' || lower[at + 3] == '\f' || lower[at + 3] == '/')) {
    const size_t close = lower.find('>', at);
    *end = close == std::string::npos ? lower.size() : close + 1;
    return 1;
  }
  for (const char* name : {"</li", "</ul", "</ol", "</body", "</html"}) {
    const std::string n = name;
    if (lower.compare(at, n.size(), n) != 0) continue;
    size_t next = at + n.size();
    while (next < lower.size() && (lower[next] == ' ' || lower[next] == '\t' || lower[next] == '\f')) {
      ++next;
    }
    if (next < lower.size() && lower[next] == '>') {
      *end = next + 1;
      return n == "</li" ? 2 : 3;
    }
  }
  return 0;
}

std::string Spelt(std::string entry) {
  const std::string lower = Lower(entry);
  for (const std::string tag : {" <a href=\"", "</a>", "<span class=\"", "</span>"}) {
    for (size_t at = lower.find(tag); at != std::string::npos; at = lower.find(tag, at + 1)) {
      entry.replace(at, tag.size(), tag);
    }
  }
  return entry;
}

// The entries of a report holding `data`, by the plain rules; false when an
// item never ends.
bool ReferenceHistory(std::string_view data, std::vector<std::string>& entries) {
  bool declares_utf8 = false;
  bool open = false;
  std::vector<std::string> parts;
  bool first_part_whole = false;
  const auto emit = [&] {
    std::string entry;
    if (first_part_whole && parts.size() == 1) {
      entry = parts[0];
    } else {
      for (const std::string& part : parts) {
        const std::string piece = Trimmed(part);
        if (piece.empty()) continue;
        if (!entry.empty()) entry += ' ';
        entry += piece;
      }
    }
    if (Lower(entry).ends_with(kMark)) entry.resize(entry.size() - kMark.size());
    entry = Spelt(entry);
    if (!declares_utf8 && !IsUtf8(entry)) {
      std::string converted;
      AppendUtf8(entry, TextEncoding::kWindows1252, converted);
      entry = converted;
    }
    entries.push_back(entry);
    open = false;
  };
  for (const std::string& line : ReferenceLines(data)) {
    if (!open && !declares_utf8) {
      const size_t first = line.find_first_not_of(' ');
      const size_t last = line.find_last_not_of(' ');
      declares_utf8 = first != std::string::npos &&
                      line.substr(first, last - first + 1) == "<meta charset=\"utf-8\">";
    }
    const std::string lower = Lower(line);
    size_t content = 0;
    for (size_t at = 0; at < line.size(); ++at) {
      size_t end = 0;
      const int tag = line[at] == '<' ? TagAt(lower, at, &end) : 0;
      if (tag == 0) continue;
      if (open) {
        if (parts.empty()) first_part_whole = true;
        parts.push_back(line.substr(content, at - content));
        emit();
      }
      if (tag == 1) {
        open = true;
        parts.clear();
        first_part_whole = false;
      }
      content = end;
      at = end - 1;
    }
    if (open) parts.push_back(line.substr(content));
  }
  return !open;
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
  // UTF-16 is read as its text (its units may hold bytes 26).
  if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) return;
  if (cut_short) {
    Check(result == HistoryRead::kDataAfterEndMark, "a report with data behind a byte 26 was taken",
          data);
    return;
  }
  // A first line with a byte 0 is no text.
  const std::vector<std::string> lines = ReferenceLines(data);
  if (!lines.empty() && lines[0].find('\0') != std::string::npos) {
    Check(result == HistoryRead::kNulBytes, "a report of NUL bytes was taken", data);
    return;
  }
  std::vector<std::string> want;
  if (!ReferenceHistory(data, want)) {
    Check(result == HistoryRead::kEntryWithoutEnd, "an item without its end was taken", data);
    return;
  }
  Check(result == HistoryRead::kRead, "a readable report did not read");
  Check(history == want, "the history differs from the report's list items", data);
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
