// Reading the previous report back into the history. Only trawlfeed.html
// itself is read: the temporary file a save leaves behind when it is killed
// (trawlfeed.html.new) has another name and never counts as history.
#include "report/history_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/markup_tag.h"
#include "base/text.h"
#include "base/sys/text_file.h"
#include "base/utf8.h"
#include "report/report_format.h"

namespace trawlfeed {

namespace {

// The size of a block of entries: large enough that the blocks cost few
// allocations, small enough that the last one's unused room is negligible;
// one huge page.
constexpr size_t kBlockSize = size_t{2} << 20;

}  // namespace

ReportHistory::ReportHistory(std::span<const std::string> entries) {
  entries_.reserve(entries.size());
  for (const std::string& entry : entries) Add(entry);
}

void ReportHistory::Add(std::string_view entry) {
  if (blocks_.empty() || blocks_.back().bytes.size() - blocks_.back().used < entry.size()) {
    // A longer entry than a block gets a block of its own.
    blocks_.push_back(Block{LargeBlock(entry.size() > kBlockSize ? entry.size() : kBlockSize), 0});
  }
  Block& block = blocks_.back();
  char* at = block.bytes.data() + block.used;
  if (!entry.empty()) std::memcpy(at, entry.data(), entry.size());
  block.used += entry.size();
  entries_.push_back(std::string_view(at, entry.size()));
}

namespace {

// The tags that delimit an entry, read in any letter case: the item's own
// tags, and the ends of its list or of the document, which end an item
// left open as browsers end it; and those that delimit the summary and
// news blocks, whose items are no entries: a "<div" (kBlockOpen when its
// class is "summary" or "news"), a "</div>", and a heading "<h3".
enum class ItemTagKind { kOpen, kClose, kListEnd, kBlockOpen, kDivOpen, kDivClose, kHeading };

struct ItemTag {
  ItemTagKind kind = ItemTagKind::kOpen;
  size_t at = std::string_view::npos;  // its "<"
  size_t end = 0;                      // just behind its ">"
};

constexpr auto IsBlank = IsTagBlank<Markup::kHtml>;

// True when the attributes of a "<div" tag give it the class "summary" or
// "news" (among others), as the writer marks its blocks.
bool IsSummaryOrNewsBlock(std::string_view attributes) {
  bool found = false;
  ForEachTagAttribute<Markup::kHtml>(attributes, [&](std::string_view name,
                                                     std::string_view value) {
    if (!EqualsIgnoringCase(name, kClassAttribute)) return false;
    for (size_t at = 0; at < value.size();) {
      while (at < value.size() && IsBlank(value[at])) ++at;
      size_t end = at;
      while (end < value.size() && !IsBlank(value[end])) ++end;
      const std::string_view word = value.substr(at, end - at);
      found = found || word == kSummaryClass || word == kNewsClass;
      at = end;
    }
    return true;  // the first class attribute counts, as in browsers
  });
  return found;
}

// The end of an end tag "</name" + blanks + ">" at `at` whose name is
// `name`, or npos.
size_t EndTagEnd(std::string_view line, size_t at, std::string_view name) {
  if (line.substr(at, 2) != "</" || !StartsWithIgnoringCase(line.substr(at + 2), name)) {
    return std::string_view::npos;
  }
  size_t next = at + 2 + name.size();
  while (next < line.size() && IsBlank(line[next])) ++next;
  return next < line.size() && line[next] == '>' ? next + 1 : std::string_view::npos;
}

// The first item tag of `line` at or after `from`.
ItemTag NextItemTag(std::string_view line, size_t from) {
  for (size_t at = line.find('<', from); at != std::string_view::npos;
       at = line.find('<', at + 1)) {
    const bool item = HtmlTagNameAt(line, at + 1, kItemTagName);
    const bool heading = !item && HtmlTagNameAt(line, at + 1, kHeadingTagName);
    if (item || heading || HtmlTagNameAt(line, at + 1, kBlockTagName)) {
      const size_t close = line.find('>', at);
      const size_t end = close == std::string_view::npos ? line.size() : close + 1;
      if (item) return {ItemTagKind::kOpen, at, end};
      if (heading) return {ItemTagKind::kHeading, at, end};
      const size_t name_end = at + 1 + kBlockTagName.size();
      const bool block = IsSummaryOrNewsBlock(
          line.substr(name_end, std::min(close, line.size()) - name_end));
      return {block ? ItemTagKind::kBlockOpen : ItemTagKind::kDivOpen, at, end};
    }
    if (const size_t end = EndTagEnd(line, at, kBlockTagName); end != std::string_view::npos) {
      return {ItemTagKind::kDivClose, at, end};
    }
    if (const size_t end = EndTagEnd(line, at, kItemTagName); end != std::string_view::npos) {
      return {ItemTagKind::kClose, at, end};
    }
    for (std::string_view name : kItemClosingTagNames) {
      if (const size_t end = EndTagEnd(line, at, name); end != std::string_view::npos) {
        return {ItemTagKind::kListEnd, at, end};
      }
    }
  }
  return {};
}

// `entry` with the writer's tags that an editor spelt in another letter
// case spelt as the writer does, in `scratch` when one was; else `entry`.
std::string_view WithWriterTags(std::string_view entry, std::string& scratch) {
  bool copied = false;
  for (size_t at = entry.find('<'); at != std::string_view::npos; at = entry.find('<', at + 1)) {
    for (const EntryTag& tag : kEntryTags) {
      if (at < tag.lt) continue;
      const size_t start = at - tag.lt;
      const std::string_view here = entry.substr(start, tag.spelling.size());
      if (here == tag.spelling || !EqualsIgnoringCase(here, tag.spelling)) continue;
      if (!copied) scratch.assign(entry);
      copied = true;
      scratch.replace(start, tag.spelling.size(), tag.spelling);
    }
  }
  return copied ? std::string_view(scratch) : entry;
}

// Cuts the entries out of a report's lines, given one by one.
class EntryScanner {
 public:
  explicit EntryScanner(ReportHistory& history) : history_(history) {}

  void Line(std::string_view line) {
    ++line_number_;
    if (!declares_utf8_ && !open_) declares_utf8_ = TextTrim(line) == kCharsetLine;
    size_t content = 0;
    for (ItemTag tag = NextItemTag(line, 0); tag.at != std::string_view::npos;
         tag = NextItemTag(line, tag.end)) {
      if (block_depth_ > 0) {
        // Inside a summary or news block: its items are no entries.
        if (tag.kind == ItemTagKind::kBlockOpen || tag.kind == ItemTagKind::kDivOpen) {
          ++block_depth_;
        } else if (tag.kind == ItemTagKind::kDivClose) {
          --block_depth_;
        } else if (tag.kind == ItemTagKind::kHeading) {
          block_depth_ = 0;
        }
        content = tag.end;
        continue;
      }
      if (tag.kind == ItemTagKind::kBlockOpen && !open_) {
        block_depth_ = 1;
        continue;
      }
      // Other blocks and headings are an entry's text, or stand between
      // entries.
      if (tag.kind != ItemTagKind::kOpen && tag.kind != ItemTagKind::kClose &&
          tag.kind != ItemTagKind::kListEnd) {
        continue;
      }
      if (open_) {
        AddPiece(line.substr(content, tag.at - content), /*line_ends=*/false);
        Emit();
      }
      if (tag.kind == ItemTagKind::kOpen) {
        open_ = true;
        open_line_ = line_number_;
        pieces_ = 0;
        pending_.clear();
      }
      content = tag.end;
    }
    if (open_) AddPiece(line.substr(content), /*line_ends=*/true);
  }

  // The result of the whole read: an entry still open at the report's end
  // means that the report was cut short.
  HistoryResult Finish() {
    HistoryResult result;
    result.status = HistoryRead::kRead;
    if (open_) {
      result.status = HistoryRead::kEntryWithoutEnd;
      result.line = open_line_;
    }
    return result;
  }

 private:
  // One line's part of the open entry. An entry within one line is kept
  // byte for byte; the parts of one that spans lines are joined by one
  // blank, each without the blanks around it.
  void AddPiece(std::string_view piece, bool line_ends) {
    if (pieces_++ == 0 && !line_ends) {
      pending_.assign(piece);
      return;
    }
    piece = TrimAsciiWhitespace(piece);
    if (piece.empty()) return;
    if (!pending_.empty()) pending_ += ' ';
    pending_ += piece;
  }

  void Emit() {
    open_ = false;
    std::string_view entry = pending_;
    // Once only: a second mark in front of this one stays.
    if (EndsWithIgnoringCase(entry, kNewMark)) entry.remove_suffix(kNewMark.size());
    entry = WithWriterTags(entry, spelt_);
    if (!declares_utf8_ && !IsUtf8(entry)) {
      converted_.clear();
      AppendUtf8(entry, TextEncoding::kWindows1252, converted_);
      entry = converted_;
    }
    history_.Add(entry);
  }

  ReportHistory& history_;
  // A report that does not declare UTF-8 before its entries was written by
  // an earlier version; browsers read such a page as Windows-1252.
  bool declares_utf8_ = false;
  bool open_ = false;
  // The depth of "<div"s inside a summary or news block; 0 outside one.
  int64_t block_depth_ = 0;
  int pieces_ = 0;
  int64_t line_number_ = 0;
  int64_t open_line_ = 0;
  std::string pending_;
  std::string spelt_;
  std::string converted_;
};

// Reads the report in UTF-16 (`bytes` begin with its mark) as its lines in
// UTF-8.
HistoryResult ReadUtf16Report(std::string_view bytes, ReportHistory& history) {
  std::string text;
  Utf16TextOf(bytes, text);
  // A character 26 ends the data, as a byte 26 does.
  const size_t end_mark = text.find('\x1a');
  if (end_mark != std::string::npos &&
      text.find_first_not_of('\x1a', end_mark) != std::string::npos) {
    HistoryResult result;
    result.status = HistoryRead::kDataAfterEndMark;
    return result;
  }
  EntryScanner scanner(history);
  EachTextLine(text, [&](std::string_view line) { scanner.Line(line); });
  return scanner.Finish();
}

}  // namespace

std::string HistoryFailureText(const HistoryResult& result) {
  switch (result.status) {
    case HistoryRead::kUnreadable: return result.error.Text();
    case HistoryRead::kDataAfterEndMark: return "data behind a Ctrl-Z byte";
    case HistoryRead::kEntryWithoutEnd:
      return "the entry of line " + std::to_string(result.line) + " has no end";
    case HistoryRead::kNulBytes: return "it holds NUL bytes";
    case HistoryRead::kMissing:
    case HistoryRead::kRead: break;
  }
  return {};
}

HistoryResult ReadReportHistory(WorkFolder& folder, ReportHistory& history,
                                std::string_view file, std::vector<std::string>* archive_months) {
  EntryScanner scanner(history);
  HistoryResult result;
  bool first = true;
  bool utf16 = false;
  // A byte 0 ends the read at once: a file zeroed by a crash is refused
  // after its first block, however large it is.
  const TextRead read = folder.ReadLines(
      file, HiddenFiles::kRead,
      [&](std::string_view line) {
        if (first) {
          first = false;
          utf16 = StartsWithUtf16Mark(line);
        }
        if (utf16) return;
        scanner.Line(line);
        // The foot's links to the archives stand on lines of their own.
        if (archive_months) {
          if (std::optional<std::string_view> month = ArchiveMonthOfLine(line)) {
            archive_months->push_back(std::string(*month));
          }
        }
      },
      &result.error);
  switch (read) {
    case TextRead::kWhole: result.status = HistoryRead::kRead; break;
    case TextRead::kMissing: result.status = HistoryRead::kMissing; break;
    case TextRead::kDataAfterEndMark: result.status = HistoryRead::kDataAfterEndMark; break;
    case TextRead::kNulByte: result.status = HistoryRead::kNulBytes; break;
    case TextRead::kUnreadable:
    case TextRead::kFailedPartWay: result.status = HistoryRead::kUnreadable; break;
  }
  if (read == TextRead::kUnreadable || read == TextRead::kFailedPartWay ||
      read == TextRead::kMissing) {
    return result;
  }
  // UTF-16's code units may hold bytes 0, 13, 10 and 26: its text is read
  // whole, in UTF-8.
  if (utf16) {
    std::string bytes;
    const TextRead whole = folder.ReadBytes(file, HiddenFiles::kRead, &bytes, &result.error);
    if (whole != TextRead::kWhole) {
      result.status = HistoryRead::kUnreadable;
      return result;
    }
    return ReadUtf16Report(bytes, history);
  }
  if (result.status != HistoryRead::kRead) return result;
  return scanner.Finish();
}

}  // namespace trawlfeed
