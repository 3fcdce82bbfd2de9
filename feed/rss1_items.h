// Cuts the items of one fetched RSS 1.0 search feed out of its document (the
// response's body alone). There is no XML parsing: items are found by
// fixed markers after the first "</channel>", as the service writes them.
#ifndef TRAWLFEED_FEED_RSS1_ITEMS_H_
#define TRAWLFEED_FEED_RSS1_ITEMS_H_

#include <string_view>
#include <vector>

#include "feed/feed_item.h"

namespace trawlfeed {

// Cuts the items of `document` into `items`, which afterwards holds exactly
// them, in document order. The storage of the items it held before is
// reused, so a vector kept from feed to feed costs no allocation once its
// items are large enough.
//
// Returns false, with `items` empty, for an empty document: nothing was
// received. A document in which no "<title>" follows the first
// "</channel>" (or without "</channel>") has no items. Otherwise every
// "<title>" after the first "</channel>" and before the last "</item>"
// counts as one item: one after it belongs to an item that never ended (a
// document cut short), which is no listing. Reading stops after
// kMaxFeedItems + 1 items: a feed that gives that many holds too many. Reading starts
// at "</channel>"; for each item, each field is the first of its kind at or
// after the reading point:
//   - title: between "<title>" and "</title>"; when it begins with
//     "<![CDATA[", the part between that and "]]>" within the title, and
//     when that part holds a tag ("<" then a letter, or "</" then a
//     letter), its text as feed readers show it (AssignTitle with kGuess:
//     "1930ft<sup>2</sup>" gives "1930ft2");
//   - date: the first 10 bytes between "<dc:date>" and "</dc:date>";
//   - link: between "<link>" and "</link>", without the blanks and line
//     ends around it.
// A missing opening marker gives an empty field, a missing closing marker
// a field that runs to the end of the document. The reading point then moves
// just behind the next "</item>", or 6 bytes on when none is left. So an
// item that lacks a field takes the next item's.
//
// What is stored is bounded, so that no document can make the fields take
// more than twice its size (2 MiB for a small one): each title and link is
// cut at 64 KiB, and all titles together, and all links together, at the
// document's size (at least 1 MiB); once that is spent, later fields of the
// kind are stored empty. No real feed comes near either bound. Runs in time
// linear in the size of the document.
bool ExtractRss1Items(std::string_view document, std::vector<FeedItem>& items);

// The same for a document whose first "</channel>" the caller found at
// `channel_end` (std::string_view::npos: it has none).
bool ExtractRss1ItemsAt(std::string_view document, size_t channel_end, std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_RSS1_ITEMS_H_
