// One report entry: how a listing's date, link and title make the entry's
// identity, the fields that follow it (price, place, and the city and search
// whose feed found it), with the escaping that keeps feed text from adding
// markup; its markup is report/report_format.h's.
//
// A stored entry is its identity, then its fields, then (when the run that
// wrote it found it new) the mark:
//   2026-12-13 <a href="http://...">Fixie</a> <span class="price">$350</span>
//   <span class="place">oakland</span> <span class="from">sfbay: fixie (bia)</span> <b>NEW</b>
// (one line in the report). Entries of earlier reports have no fields: their
// identity is the whole entry.
#ifndef TRAWLFEED_REPORT_REPORT_ENTRY_H_
#define TRAWLFEED_REPORT_REPORT_ENTRY_H_

#include <string>
#include <string_view>

#include "report/report_format.h"

namespace trawlfeed {

// What decides whether a listing is known: the identity of its entry
// (date, link and title, as the entry shows them), never the fields or the
// mark that follow it. `link_and_title` is the identity from its link on
// (kEntryLinkStart included), without the date: it alone decides for a
// listing that is known by link and title whatever its date. It is empty
// for an entry that holds no link (one edited by hand), which is then
// known by its whole identity only.
struct EntryKey {
  std::string_view identity;
  std::string_view link_and_title;
};

// The one-line report entry of a listing:
//   date + " <a href=" + '"' + link + '"' + ">" + title + "</a>".
// Feed text cannot add markup to the report: "<" and ">" in the title and
// the date become "&lt;" and "&gt;"; a link is kept only when it is a web
// link (base/web_link.h), otherwise it becomes "#", and in a kept link '"',
// "<" and ">" become "&quot;", "&lt;" and "&gt;". CR, LF and byte 26
// anywhere become "&#13;", "&#10;" and "&#26;", so an entry always stays
// one line of the report, and a byte 0 "&#0;", so the report stays text
// (a report holding a byte 0 is refused). Everything else is kept byte for
// byte.
std::string ComposeEntry(std::string_view date, std::string_view link, std::string_view title);

// The same into `entry`, replacing what it held; its storage is reused, so
// composing costs no allocation once it is large enough, and room is left
// for the new-entry mark, which the report writer appends in place. Returns
// the key of the listing, which views `entry` until it is changed: the
// identity is the whole of `entry`, its link and title what follows the
// escaped date.
EntryKey ComposeEntryInto(std::string_view date, std::string_view link, std::string_view title,
                          std::string& entry);

// The fields shown after an entry's identity; empty ones are left out but
// for the city and the search, which every entry found by a feed has.
struct EntryFields {
  std::string_view price;
  std::string_view place;
  std::string_view city;
  std::string_view query;
  std::string_view category;
};

// Appends the markup of `fields` to `entry` (an identity), each text escaped
// as titles are: a blank, then <span class="price">, <span class="place">
// when there is a price or a place, then <span class="from"> with
// "city: query (category)".
void AppendEntryFields(const EntryFields& fields, std::string& entry);

// Appends `text` escaped as titles are, for text of the report that is no
// entry (a search's words, a failure's reason).
void AppendEscapedText(std::string_view text, std::string& out);

// Appends "city: query (category)", each part escaped as titles are: the
// words that name where a listing was found.
void AppendWhereFrom(std::string_view city, std::string_view query, std::string_view category,
                     std::string& out);

// `entry` (without its mark) up to its where-from field, which a composed
// entry ends with; as it is when it holds none.
std::string_view WithoutWhereFrom(std::string_view entry);

// The key of an entry read back from a report (without its mark; views of
// `entry`). The identity is the part from the date to the end of the link,
// up to and including the entry's last "</a>" (fields are escaped, so they
// hold none), or the whole entry when it holds no "</a>"; its link and
// title begin at the identity's first kEntryLinkStart (a composed date
// holds no "<"), and are empty when it holds none.
EntryKey StoredEntryKey(std::string_view entry);

// StoredEntryKey(entry).identity alone, for when the link and title are not
// asked about.
std::string_view StoredEntryIdentity(std::string_view entry);

// `entry` without the new-entry mark at its end, removed once; as it is
// when it does not end in the mark.
std::string_view WithoutNewMark(std::string_view entry);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_ENTRY_H_
