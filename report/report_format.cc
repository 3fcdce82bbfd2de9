// The markup of the report, each tag and attribute spelt once.
#include "report/report_format.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace trawlfeed {

// The line ends written below spell "\r\n" in their own text, so every line the report writes ends
// as kLineEnd does.
const std::string_view kLineEnd = "\r\n";
const std::string_view kCharsetLine = "<meta charset=\"utf-8\">";
const std::string_view kReportTail = "</body>\r\n</html>\r\n";

const std::string_view kBuildHeadingStart = "<h3>Trawlfeed build for ";
const std::string_view kDayHeadingStart = "<h3>";
const std::string_view kHeadingEnd = "</h3>";

const std::string_view kListStart = "<ul>\r\n";
const std::string_view kListEnd = "</ul>\r\n";
const std::string_view kItemStart = "<li>";
const std::string_view kItemEnd = "</li>\r\n";

const std::string_view kItemTagName = "li";
const std::string_view kBlockTagName = "div";
const std::string_view kHeadingTagName = "h3";
namespace {
constexpr std::string_view kClosingTagNames[] = {"ul", "ol", "body", "html"};
}  // namespace
// The span views the array, which lives for the whole program, so the names need no copy.
const std::span<const std::string_view> kItemClosingTagNames = kClosingTagNames;

const std::string_view kEntryLinkStart = " <a href=\"";
const std::string_view kEntryLinkTextStart = "\">";
const std::string_view kEntryLinkEnd = "</a>";
const std::string_view kPriceStart = " <span class=\"price\">";
const std::string_view kPlaceStart = " <span class=\"place\">";
const std::string_view kWhereFromStart = " <span class=\"from\">";
const std::string_view kFieldEnd = "</span>";
namespace {
// The second member is the offset of the tag's '<' within its spelling: the link's start begins
// with a blank, so 1; the other three begin with '<', so 0.
constexpr EntryTag kTags[] = {
    {" <a href=\"", 1}, {"</a>", 0}, {"<span class=\"", 0}, {"</span>", 0}};
}  // namespace
const std::span<const EntryTag> kEntryTags = kTags;

// The blank belongs to the mark, so removing the mark leaves the entry exactly as it was before
// the mark was appended.
const std::string_view kNewMark = " <b>NEW</b>";

const std::string_view kClassAttribute = "class";
const std::string_view kSummaryClass = "summary";
const std::string_view kSummaryStart = "<div class=\"summary\">\r\n";
const std::string_view kParagraphStart = "<p>";
const std::string_view kFailedStart = "<p class=\"failed\">";
const std::string_view kStoppedStart = "<p class=\"stopped\">";
const std::string_view kParagraphEnd = "</p>\r\n";
const std::string_view kStrongStart = "<strong>";
const std::string_view kStrongEnd = "</strong>";
const std::string_view kBlockEnd = "</div>\r\n";

const std::string_view kNewsClass = "news";
const std::string_view kNewsStart = "<div class=\"news\">\r\n";
const std::string_view kSearchHeadingStart = "<h4>";
const std::string_view kSearchHeadingEnd = "</h4>\r\n";
const std::string_view kNewsLineStart = "<p><b>NEW</b> ";

namespace {

constexpr std::string_view kArchivePrefix = "trawlfeed-";
constexpr std::string_view kArchiveSuffix = ".html";
// The writer (ArchiveLinkLine) and the reader (ArchiveMonthOfLine) both build on this prefix and
// kArchivePrefix, so the reader looks for exactly what the writer puts.
constexpr std::string_view kArchiveLinkStart = "<p class=\"archive\"><a href=\"";

// True for empty text too; the callers here pass slices of fixed length, 4 and 2, only after the
// size is checked.
bool IsDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), IsAsciiDigit); }

}  // namespace

std::string ReportHead(std::string_view title) {
  std::string head =
      "<!DOCTYPE html>\r\n"
      "<html lang=\"en\">\r\n"
      "<head>\r\n";
  head += kCharsetLine;
  head +=
      "\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
      "<title>";
  // The title goes in as given, with no escaping, which is why it must hold no markup.
  head += title;
  head +=
      "</title>\r\n"
      "<style>\r\n"
      ":root { color-scheme: light dark; }\r\n"
      "body { max-width: 46em; margin: 1em auto; padding: 0 1em; "
      "font: 16px/1.5 sans-serif; color: #222; background: #fff; }\r\n"
      "h3 { margin: 1.4em 0 0.3em; }\r\n"
      "h3:first-child { margin-top: 0; font-weight: normal; color: #666; }\r\n"
      "h4 { margin: 0.8em 0 0.2em; font-size: 1em; color: #555; }\r\n"
      // A day's list off screen is laid out only when it comes into view:
      // a report of months of listings opens about as fast as a short one.
      "ul { margin: 0; padding-left: 3.2em; list-style: none; "
      "content-visibility: auto; contain-intrinsic-size: auto 40em; }\r\n"
      "li { position: relative; margin: 0.3em 0; }\r\n"
      "li, .news p { color: #888; }\r\n"
      "li > b:last-child { position: absolute; left: -4em; top: 0.25em; }\r\n"
      "b { padding: 0 0.3em; border-radius: 3px; background: #c00; color: #fff; "
      "font-size: 0.8em; white-space: nowrap; }\r\n"
      ".price, .place, .from { display: inline-block; }\r\n"
      ".price { font-weight: bold; color: #075; }\r\n"
      ".place { color: #444; }\r\n"
      ".from { color: #888; font-size: 0.85em; }\r\n"
      ".summary { margin: 0.8em 0; padding: 0.4em 0.8em; border-radius: 4px; "
      "background: #f2f2f2; }\r\n"
      ".summary p, .news p { margin: 0.3em 0; }\r\n"
      ".news p { padding-left: 3.2em; text-indent: -3.2em; }\r\n"
      ".news p > * { text-indent: 0; }\r\n"
      ".failed, .stopped { color: #b00; }\r\n"
      "@media (prefers-color-scheme: dark) {\r\n"
      "body { color: #ddd; background: #17191a; }\r\n"
      "h3:first-child, h4 { color: #aaa; }\r\n"
      "a { color: #8ab4f8; }\r\n"
      "a:visited { color: #c58af9; }\r\n"
      "li, .news p, .from { color: #999; }\r\n"
      ".price { color: #6c6; }\r\n"
      ".place { color: #bbb; }\r\n"
      ".summary { background: #25282a; }\r\n"
      ".failed, .stopped { color: #f88; }\r\n"
      "}\r\n"
      "</style>\r\n"
      "</head>\r\n"
      "<body>\r\n";
  return head;
}

std::string_view MonthName(int n) {
  static constexpr std::string_view kNames[] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  // Any n outside 1 to 12 gives "Error" instead of indexing outside the table; n - 1 maps 1 to
  // January at index 0.
  if (n < 1 || n > 12) return "Error";
  return kNames[n - 1];
}

bool IsMonth(std::string_view month) {
  // The length and the '-' are checked first, so the substr calls stay in range and the digit
  // checks see exactly "YYYY" and "MM".
  if (month.size() != 7 || month[4] != '-' || !IsDigits(month.substr(0, 4)) ||
      !IsDigits(month.substr(5))) {
    return false;
  }
  // Both bytes are checked digits, so each minus '0' is 0 to 9: "2026-05" gives 5, while "2026-13"
  // gives 13 and "2026-00" gives 0, both refused.
  const int number = (month[5] - '0') * 10 + (month[6] - '0');
  return number >= 1 && number <= 12;
}

std::string MonthLabel(std::string_view month) {
  // Bytes 5 and 6 are read unchecked, so `month` must already pass IsMonth; "2026-05" gives 5 and
  // so "May 2026".
  const int number = (month[5] - '0') * 10 + (month[6] - '0');
  return std::string(MonthName(number)) + " " + std::string(month.substr(0, 4));
}

std::string ArchiveName(std::string_view month) {
  return std::string(kArchivePrefix) + std::string(month) + std::string(kArchiveSuffix);
}

std::string ArchiveLinkLine(std::string_view month) {
  return std::string(kArchiveLinkStart) + ArchiveName(month) + "\">" + MonthLabel(month) +
         "</a></p>";
}

std::optional<std::string_view> ArchiveMonthOfLine(std::string_view line) {
  // The link's start may stand anywhere on the line, not only at its beginning; only the first one
  // found is checked.
  const size_t start = line.find(kArchiveLinkStart);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(start + kArchiveLinkStart.size());
  if (rest.substr(0, kArchivePrefix.size()) != kArchivePrefix) return std::nullopt;
  rest.remove_prefix(kArchivePrefix.size());
  // Takes up to seven bytes; when fewer remain, IsMonth refuses the month on its size.
  const std::string_view month = rest.substr(0, std::min<size_t>(rest.size(), 7));
  // IsMonth is tested first, and rest.substr(7, ...) is reached only when it holds, with rest then
  // at least seven bytes long, so that call cannot throw. The suffix check takes six bytes,
  // ".html" and the closing '"', so "trawlfeed-2026-05.htmlx" does not match.
  if (!IsMonth(month) || rest.substr(7, kArchiveSuffix.size() + 1) != ".html\"") {
    return std::nullopt;
  }
  // The month views `line`, which must outlive it.
  return month;
}

std::string ReportFoot(const std::vector<std::string>& months) {
  // No archives give an empty foot, without even the line that introduces them.
  if (months.empty()) return {};
  std::string foot = "<p class=\"archives\">Older listings, a file a month:</p>\r\n";
  // Each link line gets its CR LF here, since ArchiveLinkLine ends without one.
  for (const std::string& month : months) foot += ArchiveLinkLine(month) + "\r\n";
  return foot;
}

std::string ArchiveFoot() {
  // The link is the report file's bare name, a relative href.
  return "<p class=\"back\"><a href=\"" + std::string(kReportFile) +
         "\">Back to the report</a></p>\r\n";
}

}  // namespace trawlfeed
