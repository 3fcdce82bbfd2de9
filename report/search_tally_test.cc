#include "report/search_tally.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// Only the lines that apply: a pass run to its end without failures gives
// none, so its console is what it always was.
TEST(TallyLinesTest, SayOnlyWhatApplies) {
  const SearchLine bike{"sss", "bike"};
  const SearchLine lamp{"sss", "lamp"};
  const FailedSearch failed{{"sfbay", bike}, "HTTP 503"};
  const FailedSearch blocked{{"sfbay", lamp}, "blocked by Craigslist"};
  struct Case {
    const char* name;
    SearchTally tally;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"all run, none failed", {12, 12, {}, {}, false}, {}},
      {"two failed", {12, 12, {failed, failed}, {}, false}, {"2 of 12 searches failed."}},
      {"stopped early", {12, 7, {}, {}, true}, {"Stopped early: 5 of 12 searches not run."}},
      {"stopped before the first",
       {1, 0, {}, {}, true},
       {"Stopped early: 1 of 1 searches not run."}},
      {"failed, then stopped",
       {12, 7, {failed, failed}, {}, true},
       {"2 of 12 searches failed.", "Stopped early: 5 of 12 searches not run."}},
      {"counts grouped by commas",
       {150000, 1000, {failed}, {}, true},
       {"1 of 150,000 searches failed.", "Stopped early: 149,000 of 150,000 searches not run."}},
      // A block takes the place of the usual line, and counts every search
      // it left, whether Escape came after it or not.
      {"blocked",
       {20, 8, {failed, blocked}, {}, false, true},
       {"2 of 20 searches failed.",
        "Stopped early: blocked by Craigslist; 12 of 20 searches not run."}},
      {"blocked, then stopped",
       {20, 9, {blocked}, {}, true, true},
       {"1 of 20 searches failed.",
        "Stopped early: blocked by Craigslist; 11 of 20 searches not run."}},
      // Blocked at the last search: the block is said all the same.
      {"blocked at the last search",
       {3, 3, {blocked}, {}, false, true},
       {"1 of 3 searches failed.",
        "Stopped early: blocked by Craigslist; 0 of 3 searches not run."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TallyLines(c.tally), c.want);
  }
}

// The words of a failed search, as the lists and the failure gave them.
TEST(FailedSearchLineTest, CityQueryCategoryThenTheFailure) {
  const SearchLine lamp{"sss", "lamp"};
  const SearchLine symbols{"bia", "a & <b>"};
  EXPECT_EQ(FailedSearchLine({{"sfbay", lamp}, "HTTP 404"}),
            "sfbay: lamp (sss): Failed (HTTP 404)");
  EXPECT_EQ(FailedSearchLine({{"new york", symbols}, "bridge error: x"}),
            "new york: a & <b> (bia): Failed (bridge error: x)");
}

}  // namespace
}  // namespace trawlfeed
