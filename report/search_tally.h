// The tally of one run's searches (a search is one city's search line):
// how many the run had to do, how many it did, which failed and why, which
// found new listings, and whether Escape or a request to stop ended the
// pass early. The run driver fills it as the pass goes; the report's
// summary and its part of new listings are written from it.
#ifndef TRAWLFEED_REPORT_SEARCH_TALLY_H_
#define TRAWLFEED_REPORT_SEARCH_TALLY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/listing.h"

namespace trawlfeed {

// A search whose attempts ended "Failed", with the words its console line
// gave in brackets ("HTTP 503", "no answer").
struct FailedSearch {
  FeedSearch search;
  std::string reason;
};

// A search that found new listings, and how many: the run's new entries,
// in the order found, belong to these searches in turn, `count` each.
struct FoundSearch {
  FeedSearch search;
  size_t count = 0;
};

struct SearchTally {
  // Every search of the run: the cities times the search lines.
  int planned = 0;
  // The searches done to their end, read or failed; a search that Escape
  // cut short is not among them.
  int run = 0;
  std::vector<FailedSearch> failed;
  std::vector<FoundSearch> found;
  // Whether Escape, Ctrl+C or a signal ended the pass before its end.
  bool stopped_early = false;
  // Whether the service blocked the run (a search ended "Failed (blocked
  // by Craigslist)"): its later searches of the service's addresses were
  // not run.
  bool blocked = false;

  int NotRun() const { return planned - run; }
};

// The lines that tell how the pass went, only those that apply, so that a
// pass without failures and run to its end gives none: "2 of 12 searches
// failed." when any failed, then "Stopped early: blocked by Craigslist; 5
// of 12 searches not run." when the service blocked the run, or else
// "Stopped early: 5 of 12 searches not run." when the pass was ended early.
// The console prints them before the count of new items; the report's
// summary and a notice of failures say the same.
std::vector<std::string> TallyLines(const SearchTally& tally);

// The words of one failed search, as the report's summary and a notice of
// failures give them: "sfbay: lamp (sss): Failed (HTTP 404)". The parts
// are as the lists and the failure gave them, unescaped.
std::string FailedSearchLine(const FailedSearch& failed);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_SEARCH_TALLY_H_
