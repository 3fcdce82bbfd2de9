#include "app/input_lists.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scoped_dir.h"
#include "testing/scripted_env.h"

namespace trawlfeed {
namespace {

struct ListCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> entries;
};

class InputListTest : public ::testing::TestWithParam<ListCase> {
 protected:
  ScopedWorkDir dir_;
};

TEST_P(InputListTest, ReadsTrimmedEntriesInFileOrder) {
  const ListCase& c = GetParam();
  WriteFileBytes("clcities.txt", c.bytes);
  ScriptedEnv env;
  std::vector<std::string> list;
  std::optional<int> count = LoadInputList(env, kCitiesFile, list, kCitiesTail);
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
  ScriptedEnv env;
  std::vector<std::string> list;
  EXPECT_FALSE(LoadInputList(env, kSearchFile, list, kSearchTail).has_value());
  std::filesystem::create_directory("clsearch.txt");
  EXPECT_FALSE(LoadInputList(env, kSearchFile, list, kSearchTail).has_value());
  EXPECT_EQ(env.output(), "");
}

TEST(InputListCount, CountsAreGroupedAndListsGrowPastTheirCapacity) {
  ScopedWorkDir dir;
  std::string bytes;
  for (int i = 0; i < 1600; ++i) bytes += "city" + std::to_string(i) + "\r\n";
  WriteFileBytes("clcities.txt", bytes);
  ScriptedEnv env;
  std::vector<std::string> list;
  EXPECT_EQ(LoadInputList(env, kCitiesFile, list, kCitiesTail), 1600);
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
