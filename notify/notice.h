// What a run tells the person: the listings it found new, and whether its
// searches failed, composed once into the texts that every kind of
// notification sends (a title, a plain message, Apprise's JSON body, the
// HTML part of a mail).
#ifndef TRAWLFEED_NOTIFY_NOTICE_H_
#define TRAWLFEED_NOTIFY_NOTICE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/listing.h"

namespace trawlfeed {

struct Notice {
  // The listings found new, with the fields that their report entries
  // show, as plain text: as a person reads them in the report, no
  // character reference left (report/readable_text.h); a link empty when
  // its entry leads nowhere.
  std::vector<Listing> listings;
  // The searches whose attempts ended "Failed".
  int failed_searches = 0;
  // The report's file name, named after the listings left out; empty when
  // there is no report (a run that found nothing in a folder without one).
  std::string report;
  // For a notice of failures, each failed search as the report's summary
  // tells it ("sfbay: lamp (sss): Failed (HTTP 404)"), and the line that
  // tells why the pass ended early ("Stopped early: blocked by Craigslist;
  // 12 of 20 searches not run."), empty when it ran to its end.
  std::vector<std::string> failures;
  std::string stopped;
};

// The most failed searches a message names; the rest are counted.
inline constexpr size_t kFailuresShown = 10;

// The most listings a message names; the rest are counted.
inline constexpr size_t kListingsShown = 10;

// "3 new listings" ("1 new listing"), followed by ", 2 searches failed"
// when searches failed.
std::string NoticeTitle(const Notice& notice);

// Each of the first kListingsShown listings as its title (with price and
// place after a comma when it has them), its "city: query (category)" and
// its link, one line each, a blank line between listings; then "and 5 more
// in trawlfeed.html" for those left out. At most `max_bytes` bytes:
// listings that do not fit are counted with the rest, and a first listing
// too long alone is cut at a character's boundary. Invalid UTF-8 becomes
// U+FFFD.
// When searches failed, their part (FailuresText) follows after a blank
// line when it fits; with no listing it is the message, after "No new
// listings; ", then, when the report exists, "The listings found before
// are in trawlfeed.html.", cut at a character's boundary to `max_bytes`.
std::string NoticeMessage(const Notice& notice, size_t max_bytes = std::string::npos);

// The part of a message about failed searches: "2 searches failed:" (or
// "... failed." when none is named), then one line each for the first
// kFailuresShown of notice.failures, "and 3 more" for the rest, and
// notice.stopped; lines end in "\n" but the last. Empty when no search
// failed.
std::string FailuresText(const Notice& notice);

// `text` as a JSON string, quotes included; invalid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view text);

// ntfy refuses a longer message (it would turn it into an attachment).
inline constexpr size_t kNtfyMessageBytes = 4096;

// The texts of one notice, composed once and handed as they are to every
// address, every attempt and every ntfy topic.
struct NoticeTexts {
  std::string title;    // NoticeTitle
  std::string message;  // NoticeMessage, whole
  // Apprise's JSON body ("version" "1.0", "title", "message", "type"
  // "info", or "warning" when searches failed) with a "listings" array of
  // every listing's title, link, date, price, place, city, query and
  // category.
  std::string json;
  // The HTML part of a mail: the title as a heading, then the listings as
  // the report shows them (linked titles, price, place and where found),
  // each field escaped once for HTML; when searches failed, the message's
  // words about them, escaped, one line each.
  std::string html;
  // What follows the topic in an ntfy message's JSON, up to its closing
  // brace: ", "title": ..., "message": ..." with the message cut to
  // kNtfyMessageBytes, and ", "click": ..." when the notice has one listing
  // and its link is a web link (base/web_link.h).
  std::string ntfy_fields;
};

// Every text of `notice`, the title and the message composed once for all.
NoticeTexts ComposeNotice(const Notice& notice);

}  // namespace trawlfeed

#endif  // TRAWLFEED_NOTIFY_NOTICE_H_
