// Reading the previous report back into the history. Only trawlfeed.html
// itself is read: the temporary file a save leaves behind when it is killed
// (trawlfeed.html.new) has another name and never counts as history.
#include "report/history_reader.h"

#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "report/report_archive.h"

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

std::optional<std::string_view> HistoryEntryOfLine(std::string_view line) {
  const std::string_view trimmed = TextTrim(line);
  if (trimmed.empty() || TextFind(trimmed, "<li>", 1) == 0) {
    return std::nullopt;
  }
  std::string_view entry = TextBetween(trimmed, "<li>", "</li>");
  // Once only: a second mark in front of this one stays.
  return WithoutNewMark(entry);
}

HistoryResult ReadReportHistory(WorkFolder& folder, ReportHistory& history,
                                std::string_view file, std::vector<std::string>* archive_months) {
  // A report that does not declare UTF-8 before its entries was written by
  // an earlier version; browsers read such a page as Windows-1252.
  bool declares_utf8 = false;
  std::string converted;
  HistoryResult result;
  const TextRead read = folder.ReadLines(
      file, HiddenFiles::kRead,
      [&](std::string_view line) {
        std::optional<std::string_view> entry = HistoryEntryOfLine(line);
        if (!entry) {
          declares_utf8 = declares_utf8 || TextTrim(line) == kCharsetLine;
          if (archive_months) {
            if (std::optional<std::string_view> month = ArchiveMonthOfLine(line)) {
              archive_months->push_back(std::string(*month));
            }
          }
          return;
        }
        if (!declares_utf8 && !IsUtf8(*entry)) {
          converted.clear();
          AppendUtf8(*entry, TextEncoding::kWindows1252, converted);
          entry = converted;
        }
        history.Add(*entry);
      },
      &result.error);
  switch (read) {
    case TextRead::kWhole: result.status = HistoryRead::kRead; break;
    case TextRead::kMissing: result.status = HistoryRead::kMissing; break;
    case TextRead::kDataAfterEndMark: result.status = HistoryRead::kDataAfterEndMark; break;
    case TextRead::kUnreadable:
    case TextRead::kFailedPartWay: result.status = HistoryRead::kUnreadable; break;
  }
  return result;
}

}  // namespace trawlfeed
