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
// of the lists together. `notes` are the console lines before the count.
struct ListCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> entries;
  std::string notes = {};
  ListKind kind = ListKind::kCities;
};

class InputListTest : public ::testing::TestWithParam<ListCase> {
 protected:
  ScopedWorkDir dir_;
  SystemWorkFolder folder_;
};

TEST_P(InputListTest, ReadsTrimmedEntriesInFileOrder) {
  const ListCase& c = GetParam();
  const ListFile& file = c.kind == ListKind::kCities ? kCitiesList : kSearchList;
  WriteFileBytes(std::string(file.name), c.bytes);
  ScriptedEnv env;
  std::vector<std::string> list;
  std::optional<int> count = LoadInputList(env, folder_, file, list);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, static_cast<int>(c.entries.size()));
  EXPECT_EQ(list, c.entries);
  EXPECT_EQ(env.output(), c.notes + "Loaded " + std::to_string(c.entries.size()) +
                              std::string(file.tail) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputListTest,
    ::testing::Values(
        ListCase{"Empty", "", {}},
        ListCase{"CommentsAndBlanks",
                 "# cities\r\n\r\n   \r\n#\r\n   # indented comment\r\nsfbay\r\n",
                 {"sfbay"}},
        // A tab stays, so these lines hold a control byte: no city.
        ListCase{"TrimsBlanksOnly",
                 "  town  \r\n\ttab\r\n\t# not a comment\r\n",
                 {"town"},
                 "Skipped clcities.txt line 2: \"\ttab\"\r\n"
                 "Skipped clcities.txt line 3: \"\t# not a comment\"\r\n"},
        ListCase{"DuplicatesKept", "a\r\na\r\n", {"a", "a"}},
        ListCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
        ListCase{"CrOnlyLineEnds", "a\rb\r", {"a", "b"}},
        ListCase{"LfOnly", "sss, a\nbia, b\n", {"sss, a", "bia, b"}, "", ListKind::kSearches},
        ListCase{"CrLfOnly", "sss, a\r\nbia, b\r\n", {"sss, a", "bia, b"}, "", ListKind::kSearches},
        ListCase{"CrOnlyNoEnd", "sss, a\rbia, b", {"sss, a", "bia, b"}, "", ListKind::kSearches},
        ListCase{"LfAfterAComment", "# c\nsss, a\nbia, b\n", {"sss, a", "bia, b"}, "",
                 ListKind::kSearches},
        ListCase{"AllThreeMixed", "# c\r\nsss, a\nbia, b\r\n\n\r# d\r", {"sss, a", "bia, b"},
                 "", ListKind::kSearches},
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
  EXPECT_FALSE(LoadInputList(env, folder, kSearchList, list).has_value());
  std::filesystem::create_directory("clsearch.txt");
  EXPECT_FALSE(LoadInputList(env, folder, kSearchList, list).has_value());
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
    EXPECT_EQ(LoadInputList(env, env.folder(), kCitiesList, list),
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
  EXPECT_EQ(LoadInputList(env, env.folder(), kCitiesList, list), 1600);
  EXPECT_EQ(list.back(), "city1599");
  EXPECT_EQ(env.output(), "Loaded 1,600 cities to search.\r\n");
}

// Which lines can make a request, what is used of them, and the console
// lines that say so; line numbers count every line of the file.
TEST(InputListCheck, LinesThatCannotMakeARequestAreSkippedAndSaidSo) {
  struct Case {
    const char* name;
    const ListFile& file;
    std::string bytes;
    std::vector<std::string> entries;
    std::string notes;
  };
  const std::string kBom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"a byte-order mark starts no line", kCitiesList, kBom + "sfbay\r\nboston\r\n",
       {"sfbay", "boston"}, ""},
      {"a byte-order mark before blanks", kCitiesList, kBom + "  sfbay  \r\n", {"sfbay"}, ""},
      {"a byte-order mark before a comment", kCitiesList, kBom + "# mine\r\nsfbay\r\n",
       {"sfbay"}, ""},
      {"a byte-order mark alone on the first line", kSearchList, kBom + "\r\nsss, bike\r\n",
       {"sss, bike"}, ""},
      // Only the file's first bytes can be its mark; later ones are text.
      {"the mark's bytes on a later line", kCitiesList, "sfbay\r\n" + kBom + "boston\r\n",
       {"sfbay", kBom + "boston"}, ""},
      {"blanks, control bytes and slashes in a city", kCitiesList,
       "# cities\r\n\r\nsan francisco\r\nsf\tbay\r\nsf\x01"
       "bay\r\nsf\x7f"
       "bay\nsfbay/\r\nhttps://sfbay.craigslist.org/\r\nboston\r\n",
       {"boston"},
       "Skipped clcities.txt line 3: \"san francisco\"\r\n"
       "Skipped clcities.txt line 4: \"sf\tbay\"\r\n"
       "Skipped clcities.txt line 5: \"sf\x01"
       "bay\"\r\n"
       "Skipped clcities.txt line 6: \"sf\x7f"
       "bay\"\r\n"
       "Skipped clcities.txt line 7: \"sfbay/\"\r\n"
       "Skipped clcities.txt line 8: \"https://sfbay.craigslist.org/\"\r\n"},
      {"a byte 0 in a city", kCitiesList, std::string("sf") + '\0' + "bay\r\n", {},
       std::string("Skipped clcities.txt line 1: \"sf") + '\0' + "bay\"\r\n"},
      {"full host names", kCitiesList,
       "sfbay.craigslist.org\r\nBoston.CraigsList.ORG\r\n.craigslist.org\r\n"
       "craigslist.org\r\nx.craigslist.org.craigslist.org\r\n",
       {"sfbay", "Boston", "craigslist.org", "x.craigslist.org"},
       "Using city \"sfbay\" for clcities.txt line 1: \"sfbay.craigslist.org\"\r\n"
       "Using city \"Boston\" for clcities.txt line 2: \"Boston.CraigsList.ORG\"\r\n"
       "Skipped clcities.txt line 3: \".craigslist.org\"\r\n"
       "Using city \"x.craigslist.org\" for clcities.txt line 5: "
       "\"x.craigslist.org.craigslist.org\"\r\n"},
      {"search lines", kSearchList,
       "# category, query\r\nbia, road bike\r\nroad bike\r\nbia\troad bike\r\n"
       "b ia, x\r\n  sss  \r\n, empty category\r\nbia,road\tbike\r\n\x01, x\r\n",
       {"bia, road bike", "sss", ", empty category", "bia,road\tbike"},
       "Skipped clsearch.txt line 3: \"road bike\"\r\n"
       "Skipped clsearch.txt line 4: \"bia\troad bike\"\r\n"
       "Skipped clsearch.txt line 5: \"b ia, x\"\r\n"
       "Skipped clsearch.txt line 9: \"\x01, x\"\r\n"},
      {"every line end counts a line", kSearchList, "sss, a\nroad bike\rsss, b\r\n\nx y",
       {"sss, a", "sss, b"},
       "Skipped clsearch.txt line 2: \"road bike\"\r\n"
       "Skipped clsearch.txt line 5: \"x y\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put(c.file.name, c.bytes);
    std::vector<std::string> list;
    EXPECT_EQ(LoadInputList(env, env.folder(), c.file, list), static_cast<int>(c.entries.size()));
    EXPECT_EQ(list, c.entries);
    EXPECT_EQ(env.output(), c.notes + "Loaded " + std::to_string(c.entries.size()) +
                                std::string(c.file.tail) + "\r\n");
  }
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
