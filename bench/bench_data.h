// Generated inputs for the benchmarks: responses laid out like the service's
// RSS 1.0 search answers, and report entries like those a run writes. Every
// listing has a number; its link, title and date follow from that number
// alone, so a feed, an entry and a report built for the same listing agree.
#ifndef TRAWLFEED_BENCH_BENCH_DATA_H_
#define TRAWLFEED_BENCH_BENCH_DATA_H_

#include <string>
#include <vector>

#include "feed/feed_item.h"

namespace trawlfeed {

// The link of listing `listing` (about 80 bytes).
std::string ListingUrl(int listing);

// The title of listing `listing` (about 50 bytes).
std::string ListingTitle(int listing);

// The full date of listing `listing`, e.g. "2026-03-14T10:04:05-08:00":
// listings 0 to 149 share the newest day, each further 150 one day older,
// so 15,000 listings spread over 100 days.
std::string ListingDate(int listing);

// A feed document (the body of the service's answer) whose items are
// `listings` in that order, each about 1 KB as the service writes them:
// title and dc:title in CDATA, link, a description, dc:date, the rest of
// the Dublin Core fields and an enclosure. With `date_end` false the dates
// lack their "</dc:date>".
std::string FeedDocument(const std::vector<int>& listings, bool date_end = true);

// The whole response (status line, header lines, blank line) of
// FeedDocument(listings, date_end), as the service sends it.
std::string FeedResponse(const std::vector<int>& listings, bool date_end = true);

// Listings first, first + 1, ..., first + count - 1.
std::vector<int> ListingRange(int first, int count);

// The items extraction cuts out of FeedDocument(listings): the dates cut to
// 10 bytes.
std::vector<FeedItem> ListingItems(const std::vector<int>& listings);

// The report entries of `listings`, as new-entry detection composes them
// from the items of FeedDocument (without the new-entry mark).
std::vector<std::string> ListingEntries(const std::vector<int>& listings);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BENCH_BENCH_DATA_H_
