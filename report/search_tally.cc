/*
 * Turns a run's search tally into the lines that say how the pass went, and gives the words for
 * each failed search.
 */
#include "report/search_tally.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "http/failure.h"

namespace trawlfeed {

std::vector<std::string> TallyLines(const SearchTally& tally) {
  std::vector<std::string> lines;
  // Built once and shared by both lines, e.g. " of 12".
  const std::string of_planned = " of " + CountText(static_cast<int64_t>(tally.planned));
  if (!tally.failed.empty()) {
    lines.push_back(CountText(static_cast<int64_t>(tally.failed.size())) + of_planned +
                    " searches failed.");
  }
  if (tally.blocked || tally.stopped_early) {
    // A block puts its reason before the count. NotRun counts every search not done to its end, so
    // 20 planned and 8 run gives 12.
    const std::string why = tally.blocked ? std::string(kBlockedReason) + "; " : std::string();
    lines.push_back("Stopped early: " + why + CountText(static_cast<int64_t>(tally.NotRun())) +
                    of_planned + " searches not run.");
  }
  return lines;
}

std::string FailedSearchLine(const FailedSearch& failed) {
  return std::string(failed.search.city) + ": " + failed.search.line->query + " (" +
         failed.search.line->category + "): Failed (" + failed.reason + ")";
}

}  // namespace trawlfeed
