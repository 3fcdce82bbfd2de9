#include "app/input_lists.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/work_folder.h"
#include "testing/scoped_dir.h"
#include "testing/scripted_env.h"
#include "testing/scripted_folder.h"

namespace trawlfeed {
namespace {

// Real files in a temporary folder: the line rules of text files and those
// of the lists together.
struct ListCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> entries;
};

class InputListTest : public ::testing::TestWithParam<ListCase> {
 protected:
  ScopedWorkDir dir_;
  SystemWorkFolder folder_;
};

TEST_P(InputListTest, ReadsTrimmedEntriesInFileOrder) {
  const ListCase& c = GetParam();
  WriteFileBytes("clcities.txt", c.bytes);
  ScriptedEnv env;
  std::vector<std::string> list;
  std::optional<int> count = LoadInputList(env, folder_, kCitiesFile, list, kCitiesTail);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, static_cast<int>(c.entries.size()));
  EXPECT_EQ(list, c.entries);
  EXPECT_EQ(env.output(), "Loaded " + std::to_string(c.entries.size()) + " cities to search.\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputListTest,
    ::testing::Values(
        ListCase{"Empty", "", {}},
        ListCase{"CommentsAndBlanks",
                 "# cities\r\n\r\n   \r\n#\r\n   # indented comment\r\nsfbay\r\n",
                 {"sfbay"}},
        ListCase{"TrimsBlanksOnly",
                 "  town  \r\n\ttab\r\n\t# not a comment\r\n",
                 {"town", "\ttab", "\t# not a comment"}},
        ListCase{"DuplicatesKept", "a\r\na\r\n", {"a", "a"}},
        ListCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
        ListCase{"CrOnlyLineEnds", "a\rb\r", {"a", "b"}},
        ListCase{"LfOnly", "sss, a\nbia, b\n", {"sss, a", "bia, b"}},
        ListCase{"CrLfOnly", "sss, a\r\nbia, b\r\n", {"sss, a", "bia, b"}},
        ListCase{"CrOnlyNoEnd", "sss, a\rbia, b", {"sss, a", "bia, b"}},
        ListCase{"LfAfterAComment", "# c\nsss, a\nbia, b\n", {"sss, a", "bia, b"}},
        ListCase{"AllThreeMixed", "# c\r\nsss, a\nbia, b\r\n\n\r# d\r", {"sss, a", "bia, b"}},
        ListCase{"DataEndsAtCtrlZ",
                 "a\r\nb\x1a"
                 "c\r\n",
                 {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputListMissing, MissingFileOrDirectoryGivesNothingAndPrintsNothing) {
  ScopedWorkDir dir;
  SystemWorkFolder folder;
  ScriptedEnv env;
  std::vector<std::string> list;
  EXPECT_FALSE(LoadInputList(env, folder, kSearchFile, list, kSearchTail).has_value());
  std::filesystem::create_directory("clsearch.txt");
  EXPECT_FALSE(LoadInputList(env, folder, kSearchFile, list, kSearchTail).has_value());
  EXPECT_EQ(env.output(), "");
}

// A list that cannot be opened is an empty list; one whose read fails
// part-way keeps the entries read until then. Either way the run goes on.
TEST(InputListFaults, ReadFailuresKeepWhatWasRead) {
  struct Case {
    const char* name;
    void (*fault)(ScriptedFolder&);
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"cannot be opened", [](ScriptedFolder& f) { f.FailOpen(kCitiesFile); }, {}},
      {"fails after 12 bytes",
       [](ScriptedFolder& f) { f.FailReadAfter(kCitiesFile, 12); },
       {"town", "city2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put(kCitiesFile, "town\r\ncity2\r\ncity3\r\n");
    c.fault(env.folder());
    std::vector<std::string> list;
    EXPECT_EQ(LoadInputList(env, env.folder(), kCitiesFile, list, kCitiesTail),
              static_cast<int>(c.entries.size()));
    EXPECT_EQ(list, c.entries);
    EXPECT_EQ(env.output(),
              "Loaded " + std::to_string(c.entries.size()) + " cities to search.\r\n");
  }
}

TEST(InputListCount, CountsAreGroupedAndListsGrowPastTheirCapacity) {
  std::string bytes;
  for (int i = 0; i < 1600; ++i) bytes += "city" + std::to_string(i) + "\r\n";
  ScriptedEnv env;
  env.folder().Put(kCitiesFile, bytes);
  std::vector<std::string> list;
  EXPECT_EQ(LoadInputList(env, env.folder(), kCitiesFile, list, kCitiesTail), 1600);
  EXPECT_EQ(list.back(), "city1599");
  EXPECT_EQ(env.output(), "Loaded 1,600 cities to search.\r\n");
}

struct SearchCase {
  std::string line;
  std::string category;
  std::string query;
};

TEST(SearchLine, CategoryAndQuery) {
  const SearchCase cases[] = {
      {"bik, red bike", "bik", "red bike"},
      {"bik  ,  red  bike  ", "bik", "red  bike"},
      {"bik,red,ignored", "bik", "red"},
      {"bik", "bik", ""},
      {",query", "", "query"},
      {"\"a,b\",c", "\"a", "b\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SearchCategory(c.line), c.category) << c.line;
    EXPECT_EQ(SearchQuery(c.line), c.query) << c.line;
  }
}

}  // namespace
}  // namespace trawlfeed
