// The report's format, owned here: every tag and attribute the report
// writes and reads back, and the names of its files. The writer
// (report/report_layout.h), the entries (report/report_entry.h), the reader
// (report/history_reader.h) and the archives (report/report_archive.h) all
// take their markup from here, so what is written is what is read.
//
// A report, each line ended by CR LF:
//   the head (ReportHead), the build heading
//   <div class="summary"> ... </div>       what the run found (kSummaryStart)
//   <div class="news"> ... </div>          its new listings (kNewsStart)
//   <h3>December 13, 2026</h3>             a day (kDayHeadingStart)
//   <ul>
//   <li>entry</li>                         an entry (kItemStart, kItemEnd)
//   </ul>
//   the archives' links (ReportFoot), the tail (kReportTail)
// Reading back takes the text of each "<li>" of the days' lists, and passes
// over the summary and news blocks (a "<div" of class kSummaryClass or
// kNewsClass) up to their "</div>" or the next kHeadingTagName.
#ifndef TRAWLFEED_REPORT_REPORT_FORMAT_H_
#define TRAWLFEED_REPORT_REPORT_FORMAT_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trawlfeed {

// The report's file, in the working folder.
inline constexpr std::string_view kReportFile = "trawlfeed.html";

// What ends every line the report writes.
extern const std::string_view kLineEnd;

// The line of the report's head that declares its text UTF-8. A report
// without it was written by an earlier version, in whatever bytes its feeds
// had.
extern const std::string_view kCharsetLine;

// The lines before the build heading, each ended by CR LF: the doctype,
// <html>, <head> with the UTF-8 character set, <title> with `title` (which
// must hold no markup) and the style, then <body>. None holds "<li>", so
// reading a report back passes over them.
std::string ReportHead(std::string_view title);

// The lines after the last list: "</body>" and "</html>", each ended by
// CR LF.
extern const std::string_view kReportTail;

// The build heading's markup: kBuildHeadingStart + date and time +
// kHeadingEnd; a day's heading: kDayHeadingStart + the day + kHeadingEnd.
extern const std::string_view kBuildHeadingStart;  // "<h3>Trawlfeed build for "
extern const std::string_view kDayHeadingStart;    // "<h3>"
extern const std::string_view kHeadingEnd;         // "</h3>"

// A day's list and its entries: kListStart, then kItemStart + entry +
// kItemEnd for each, then kListEnd.
extern const std::string_view kListStart;  // "<ul>" CR LF
extern const std::string_view kListEnd;    // "</ul>" CR LF
extern const std::string_view kItemStart;  // "<li>"
extern const std::string_view kItemEnd;    // "</li>" CR LF

// The names of the tags that reading back looks for, in any letter case:
// an entry's item; the block that may hold the summary or news; the day
// heading, which ends such a block that lost its end; and the end tags that
// end an item left open, as browsers end it.
extern const std::string_view kItemTagName;                           // "li"
extern const std::string_view kBlockTagName;                          // "div"
extern const std::string_view kHeadingTagName;                        // "h3"
extern const std::span<const std::string_view> kItemClosingTagNames;  // ul, ol, body, html

// An entry: its date, then kEntryLinkStart + link + kEntryLinkTextStart +
// title + kEntryLinkEnd (its identity), then its fields, each a blank and a
// span of its class (kPriceStart, kPlaceStart, kWhereFromStart) up to
// kFieldEnd, then, when the run found it new, kNewMark.
extern const std::string_view kEntryLinkStart;      // " <a href=\""
extern const std::string_view kEntryLinkTextStart;  // "\">"
extern const std::string_view kEntryLinkEnd;        // "</a>"
extern const std::string_view kPriceStart;          // " <span class=\"price\">"
extern const std::string_view kPlaceStart;          // " <span class=\"place\">"
extern const std::string_view kWhereFromStart;      // " <span class=\"from\">"
extern const std::string_view kFieldEnd;            // "</span>"

// The writer's own tags in an entry, each with the offset of its '<':
// the link's start and end and a field's start and end. Reading back
// spells them so when an edit changed their letter case.
struct EntryTag {
  std::string_view spelling;
  size_t lt;
};
extern const std::span<const EntryTag> kEntryTags;

// The mark that follows every entry a run found new: added when the report
// is written, removed when it is read back.
extern const std::string_view kNewMark;  // " <b>NEW</b>"

// The summary of the run: kSummaryStart, its paragraphs, kBlockEnd. A
// paragraph is kParagraphStart (kFailedStart, kStoppedStart for a failure
// or a stop) + text + kParagraphEnd; the count of new listings stands
// between kStrongStart and kStrongEnd.
extern const std::string_view kClassAttribute;  // "class", which names a block's kind
extern const std::string_view kSummaryClass;    // "summary"
extern const std::string_view kSummaryStart;    // "<div class=\"summary\">" CR LF
extern const std::string_view kParagraphStart;  // "<p>"
extern const std::string_view kFailedStart;     // "<p class=\"failed\">"
extern const std::string_view kStoppedStart;    // "<p class=\"stopped\">"
extern const std::string_view kParagraphEnd;    // "</p>" CR LF
extern const std::string_view kStrongStart;     // "<strong>"
extern const std::string_view kStrongEnd;       // "</strong>"
extern const std::string_view kBlockEnd;        // "</div>" CR LF

// The run's new listings: kNewsStart, for each search that found any
// kSearchHeadingStart + where from + kSearchHeadingEnd and a line per
// listing, kNewsLineStart + entry + kParagraphEnd, then kBlockEnd.
extern const std::string_view kNewsClass;           // "news"
extern const std::string_view kNewsStart;           // "<div class=\"news\">" CR LF
extern const std::string_view kSearchHeadingStart;  // "<h4>"
extern const std::string_view kSearchHeadingEnd;    // "</h4>" CR LF
extern const std::string_view kNewsLineStart;       // "<p><b>NEW</b> "

// "January" to "December" for 1 to 12, "Error" for anything else.
std::string_view MonthName(int n);

// Whether `month` is "YYYY-MM" with a month from 01 to 12.
bool IsMonth(std::string_view month);

// "May 2026" for the month "2026-05" (IsMonth).
std::string MonthLabel(std::string_view month);

// "trawlfeed-2026-05.html" for the month "2026-05".
std::string ArchiveName(std::string_view month);

// The foot line of the report that links the archive of `month`:
//   <p class="archive"><a href="trawlfeed-2026-05.html">May 2026</a></p>
std::string ArchiveLinkLine(std::string_view month);

// The month that a report line links as an archive (ArchiveLinkLine), or
// nothing for any other line.
std::optional<std::string_view> ArchiveMonthOfLine(std::string_view line);

// The report's foot for the archives of `months`: a line that introduces
// them and an ArchiveLinkLine each; empty without archives.
std::string ReportFoot(const std::vector<std::string>& months);

// An archive's own lines after its last list: the way back to the report.
std::string ArchiveFoot();

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_FORMAT_H_
