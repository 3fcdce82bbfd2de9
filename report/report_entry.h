// The format of one report entry, owned here: how a listing's date, link
// and title make the entry's line, with the escaping that keeps feed text
// from adding markup; the mark of an entry found new; the report's name.
#ifndef TRAWLFEED_REPORT_REPORT_ENTRY_H_
#define TRAWLFEED_REPORT_REPORT_ENTRY_H_

#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {

// The report's file, in the working folder.
inline constexpr std::string_view kReportFile = "trawlfeed.html";

// The mark that follows every entry a run found new.
inline constexpr std::string_view kNewMark = " <b>NEW</b>";

// What stands between an entry's date and its link.
inline constexpr std::string_view kEntryLinkStart = " <a href=\"";

// The one-line report entry of a listing:
//   date + " <a href=" + '"' + link + '"' + ">" + title + "</a>".
// Feed text cannot add markup to the report: "<" and ">" in the title and
// the date become "&lt;" and "&gt;"; a link is kept only when it starts with
// "http://" or "https://" (any letter case), otherwise it becomes "#", and in
// a kept link '"', "<" and ">" become "&quot;", "&lt;" and "&gt;". CR, LF and
// byte 26 anywhere become "&#13;", "&#10;" and "&#26;", so an entry always
// stays one line of the report. Everything else is kept byte for byte.
std::string ComposeEntry(std::string_view date, std::string_view link, std::string_view title);

// The same into `entry`, replacing what it held; its storage is reused, so
// composing costs no allocation once it is large enough. Room is left for
// the new-entry mark.
void ComposeEntryInto(std::string_view date, std::string_view link, std::string_view title,
                      std::string& entry);

// The entry without its date: from the first kEntryLinkStart on (a
// composed date holds no "<", so that is where its link starts); nothing
// when the entry holds none.
std::optional<std::string_view> EntryLinkAndTitle(std::string_view entry);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_ENTRY_H_
