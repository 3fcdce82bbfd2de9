#include "report/search_tally.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// Only the lines that apply: a pass run to its end without failures gives
// none, so its console is what it always was.
TEST(TallyLinesTest, SayOnlyWhatApplies) {
  const FailedSearch failed{{"sfbay", "sss", "bike"}, "HTTP 503"};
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TallyLines(c.tally), c.want);
  }
}

}  // namespace
}  // namespace trawlfeed
