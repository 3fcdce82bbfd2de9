// Reading a report back as history: the input is the report file. Every
// list item ("<li" then ">", a blank or "/", in any letter case) gives one
// entry, wherever it stands: the text up to its "</li>", or up to the next
// item or the end of its list or document that ends it. An item on one line
// is kept byte for byte; one that spans lines is its lines' parts, each
// trimmed, joined by blanks. One " <b>NEW</b>" (any case) is removed from
// the end, and the writer's tags are spelt as it writes them. Before a line
// that is the UTF-8 declaration, an entry that is not UTF-8 is read as
// Windows-1252. Items inside a "<div" of class "summary" or "news" (up to
// its own "</div>", or a heading "<h3") are no entries. A report with a byte
// 0 before any byte 26, with bytes behind a byte 26, or with an item that
// never ends, is refused.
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

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// True when the attributes `attributes` of a "<div" name "summary" or
// "news" among the words of their first class attribute.
bool IsBlockClass(std::string_view attributes) {
  size_t at = 0;
  while (at < attributes.size()) {
    while (at < attributes.size() && IsTagBlank(attributes[at])) ++at;
    const size_t name_begin = at;
    while (at < attributes.size() && !IsTagBlank(attributes[at]) && attributes[at] != '=') ++at;
    const std::string name = Lower(attributes.substr(name_begin, at - name_begin));
    if (name.empty()) {
      ++at;
      continue;
    }
    while (at < attributes.size() && IsTagBlank(attributes[at])) ++at;
    std::string_view value;
    if (at < attributes.size() && attributes[at] == '=') {
      ++at;
      while (at < attributes.size() && IsTagBlank(attributes[at])) ++at;
      size_t value_end;
      if (at < attributes.size() && (attributes[at] == '"' || attributes[at] == '\'')) {
        value_end = attributes.find(attributes[at], at + 1);
        if (value_end == std::string_view::npos) value_end = attributes.size();
        value = attributes.substr(at + 1, value_end - at - 1);
        at = value_end + 1;
      } else {
        value_end = at;
        while (value_end < attributes.size() && !IsTagBlank(attributes[value_end])) ++value_end;
        value = attributes.substr(at, value_end - at);
        at = value_end;
      }
    }
    if (name != "class") continue;
    std::string word;
    for (size_t i = 0; i <= value.size(); ++i) {
      if (i < value.size() && !IsTagBlank(value[i])) {
        word += value[i];
        continue;
      }
      if (word == "summary" || word == "news") return true;
      word.clear();
    }
    return false;
  }
  return false;
}

// The tag at `at` of the line (`lower` its lowered copy): 1 an item's start,
// 2 its end, 3 the end of a list or document, 4 a "<div" of a summary or
// news block, 5 another "<div", 6 a "</div>", 7 a heading "<h3", 0 none;
// `*end` just behind it.
int TagAt(const std::string& line, const std::string& lower, size_t at, size_t* end) {
  for (const std::string name : {"<li", "<div", "<h3"}) {
    const size_t after = at + name.size();
    if (lower.compare(at, name.size(), name) != 0 ||
        !(after == lower.size() || lower[after] == '>' || IsTagBlank(lower[after]) ||
          lower[after] == '/')) {
      continue;
    }
    const size_t close = lower.find('>', at);
    *end = close == std::string::npos ? lower.size() : close + 1;
    if (name == "<li") return 1;
    if (name == "<h3") return 7;
    const size_t attributes_end = close == std::string::npos ? line.size() : close;
    return IsBlockClass(std::string_view(line).substr(after, attributes_end - after)) ? 4 : 5;
  }
  for (const char* name : {"</li", "</ul", "</ol", "</body", "</html", "</div"}) {
    const std::string n = name;
    if (lower.compare(at, n.size(), n) != 0) continue;
    size_t next = at + n.size();
    while (next < lower.size() && (lower[next] == ' ' || lower[next] == '\t' || lower[next] == '\f')) {
      ++next;
    }
    if (next < lower.size() && lower[next] == '>') {
      *end = next + 1;
      return n == "</li" ? 2 : n == "</div" ? 6 : 3;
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
  int block = 0;  // the depth of "<div"s in a summary or news block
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
      const int tag = line[at] == '<' ? TagAt(line, lower, at, &end) : 0;
      if (tag == 0) continue;
      if (block > 0) {
        block = tag == 4 || tag == 5 ? block + 1 : tag == 6 ? block - 1 : tag == 7 ? 0 : block;
        content = end;
        at = end - 1;
        continue;
      }
      if (tag == 4 && !open) {
        block = 1;
        at = end - 1;
        continue;
      }
      if (tag >= 4) {  // other blocks and headings are text
        at = end - 1;
        continue;
      }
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
  // A byte 0 before the data's end is no text: reading stops there.
  if (data.substr(0, end_mark).find('\0') != std::string_view::npos) {
    Check(result == HistoryRead::kNulBytes, "a report of NUL bytes was taken", data);
    return;
  }
  if (cut_short) {
    Check(result == HistoryRead::kDataAfterEndMark, "a report with data behind a byte 26 was taken",
          data);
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
