/*
 * Checks list loading end to end. A parameterized suite writes real files into a scoped folder and
 * reads them through SystemWorkFolder. Table tests put bytes into ScriptedEnv's folder, may inject
 * an open or read failure, and compare the status, count, stored entries, console output and
 * ListErrorLines. Further tables check ListTextOf's decoding alone, the grouped count line of a
 * long list, the Skipped and Using lines with their line numbers, and the comma split of search
 * lines. Console output is compared whole, each line ending in "\r\n".
 */
#include "app/input_lists.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/work_folder.h"
#include "testing/scoped_dir.h"
#include "testing/scripted_env.h"
#include "testing/scripted_folder.h"

namespace trawlfeed {
namespace {

// The ends of the Skipped lines: why the line was skipped.
const std::string kCityRule = " (a city label holds letters, digits and - only)\r\n";
// These repeat the reason texts of input_lists.cc, so a change to a Skipped line's wording has to
// be made in both places.
const std::string kNoComma = " (no comma between category and query)\r\n";
const std::string kCategoryRule = " (the category holds letters, digits, - and _ only)\r\n";

// The number of entries that `lists` holds, of both lists.
size_t EntryCount(const InputLists& lists) {
  return lists.cities.size() + lists.searches.size();
}

// Real files in a temporary folder: the line rules of text files and those
// of the lists together. `notes` are the console lines before the count.
// A case of clcities.txt gives `entries`; one of clsearch.txt `searches`.
struct ListCase {
  // name becomes the gtest parameter name, so it may hold only letters, digits and underscores.
  const char* name;
  std::string bytes;
  std::vector<std::string> entries;
  // notes and searches default to empty and kind to the cities list, so a city case gives just its
  // name, bytes and entries.
  std::string notes = {};
  ListKind kind = ListKind::kCities;
  std::vector<SearchLine> searches = {};
};

class InputListTest : public ::testing::TestWithParam<ListCase> {
 protected:
  ScopedWorkDir dir_;
  SystemWorkFolder folder_;
};

TEST_P(InputListTest, ReadsTrimmedEntriesInFileOrder) {
  const ListCase& c = GetParam();
  // Each case picks its list by kind: a city case fills entries and leaves searches empty, and a
  // search case does the reverse.
  const ListFile& file = c.kind == ListKind::kCities ? kCitiesList : kSearchList;
  WriteFileBytes(std::string(file.name), c.bytes);
  ScriptedEnv env;
  InputLists lists;
  const ListLoad load = LoadInputList(env, folder_, file, lists);
  ASSERT_EQ(load.status, ListStatus::kLoaded);
  // One of the two vectors is always empty, so their sum is the number of entries the list should
  // give.
  const size_t count = c.entries.size() + c.searches.size();
  EXPECT_EQ(load.count, static_cast<int>(count));
  EXPECT_EQ(lists.cities, c.entries);
  EXPECT_EQ(lists.searches, c.searches);
  // The notes come first, since every Skipped or Using line is printed before the count line.
  EXPECT_EQ(env.output(), c.notes + "Loaded " + std::to_string(count) +
                              std::string(file.tail) + "\r\n");
}

// The UTF-16 bytes hold NULs, so their length is passed to std::string; without it the literal
// would stop at the first 0. In the little-end-first case the second line is "#" and one non-ASCII
// letter, a comment, leaving sf and bos. In the big-end-first case the surrogate pair becomes four
// UTF-8 bytes, and sss without a comma is all category with an empty query. In DataEndsAtCtrlZ the
// byte 26 ends its literal, because c is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputListTest,
    ::testing::Values(
        ListCase{"CommentsAndBlanks",
                 "# cities\r\n\r\n   \r\n#\r\n   # indented comment\r\nsfbay\r\n",
                 {"sfbay"}},
        // A tab stays, so these lines hold a control byte: no city.
        ListCase{"TrimsBlanksOnly",
                 "  town  \r\n\ttab\r\n\t# not a comment\r\n",
                 {"town"},
                 "Skipped clcities.txt line 2: \"\ttab\"" + kCityRule +
                 "Skipped clcities.txt line 3: \"\t# not a comment\"" + kCityRule},
        ListCase{"DuplicatesKept", "a\r\na\r\n", {"a", "a"}},
        ListCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
        ListCase{"CrOnlyLineEnds", "a\rb\r", {"a", "b"}},
        ListCase{"LfOnly", "sss, a\nbia, b\n", {}, "", ListKind::kSearches,
                 {{"sss", "a"}, {"bia", "b"}}},
        ListCase{"CrLfOnly", "sss, a\r\nbia, b\r\n", {}, "", ListKind::kSearches,
                 {{"sss", "a"}, {"bia", "b"}}},
        ListCase{"CrOnlyNoEnd", "sss, a\rbia, b", {}, "", ListKind::kSearches,
                 {{"sss", "a"}, {"bia", "b"}}},
        ListCase{"LfAfterAComment", "# c\nsss, a\nbia, b\n", {}, "", ListKind::kSearches,
                 {{"sss", "a"}, {"bia", "b"}}},
        ListCase{"AllThreeMixed", "# c\r\nsss, a\nbia, b\r\n\n\r# d\r", {}, "",
                 ListKind::kSearches, {{"sss", "a"}, {"bia", "b"}}},
        ListCase{"Utf16LittleEndFirst",
                 std::string("\xFF\xFE" "s\0f\0\r\0\n\0#\0\xE9\0\r\0\n\0b\0o\0s\0", 24),
                 {"sf", "bos"}},
        ListCase{"Utf16BigEndFirstWithAPair",
                 std::string("\xFE\xFF" "\0b\0i\0a\0,\0 \xD8\x3D\xDE\x00\0\n\0s\0s\0s", 24),
                 {}, "", ListKind::kSearches, {{"bia", "\xF0\x9F\x98\x80"}, {"sss", ""}}},
        ListCase{"DataEndsAtCtrlZ",
                 "a\r\nb\x1a"
                 "c\r\n",
                 {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// No file is written, so the list reads as missing. LoadInputList prints nothing for a missing
// list and leaves the error lines to the caller.
TEST(InputListMissing, MissingFileOrDirectoryGivesNothingAndPrintsNothing) {
  ScopedWorkDir dir;
  SystemWorkFolder folder;
  ScriptedEnv env;
  InputLists lists;
  EXPECT_EQ(LoadInputList(env, folder, kSearchList, lists).status, ListStatus::kMissing);
  EXPECT_EQ(env.output(), "");
}

// A folder under the list's name reads as unreadable, not missing. Its FileError text is what
// ListErrorLines shows after "Reason:".
TEST(InputListMissing, AFolderInItsPlaceIsUnreadable) {
  ScopedWorkDir dir;
  SystemWorkFolder folder;
  ScriptedEnv env;
  InputLists lists;
  std::filesystem::create_directory("clsearch.txt");
  const ListLoad load = LoadInputList(env, folder, kSearchList, lists);
  EXPECT_EQ(load.status, ListStatus::kUnreadable);
  EXPECT_EQ(load.error.Text(), "is a folder");
  EXPECT_EQ(env.output(), "");
}

// A list that exists but gives no usable entry fails the run with its
// own error lines, whatever the reason; nothing of it is kept.
TEST(InputListFaults, ListsThatGiveNoEntryFailWithTheirLines) {
  // fault is a plain function pointer, to which each captureless lambda converts. It sets up a
  // failure on the scripted folder after the bytes are put there.
  struct Case {
    const char* name;
    const ListFile& file;
    std::string bytes;
    void (*fault)(ScriptedFolder&);
    ListStatus status;
    std::string output;
    std::vector<std::string> lines;
  };
  auto none = [](ScriptedFolder&) {};
  // Every case ends with nothing stored and a count of 0, whether the read failed or the text gave
  // no entry. Only the "no usable line" case prints a Skipped line first. The "UTF-16 holding
  // U+0000" case has its mark, so it is decoded, and the NUL is found in the decoded text.
  const Case cases[] = {
      {"cannot be opened", kCitiesList, "town\r\n",
       [](ScriptedFolder& f) { f.FailOpen(kCitiesFile); }, ListStatus::kUnreadable, "",
       {"Error: Could not load clcities.txt", "Reason: permission denied"}},
      {"held by another program", kSearchList, "sss, a\r\n",
       [](ScriptedFolder& f) { f.FailOpen(kSearchFile, FileErrorKind::kInUse); },
       ListStatus::kUnreadable, "",
       {"Error: Could not load clsearch.txt", "Reason: in use by another program"}},
      {"fails part-way", kCitiesList, "town\r\ncity2\r\n",
       [](ScriptedFolder& f) { f.FailReadAfter(kCitiesFile, 6); }, ListStatus::kUnreadable, "",
       {"Error: Could not load clcities.txt", "Reason: unknown cause"}},
      {"empty", kCitiesList, "", none, ListStatus::kNoEntry, "",
       {"Error: clcities.txt names no city"}},
      {"comments only", kSearchList, "# category, query\r\n  \r\n#sss, bike\r\n", none,
       ListStatus::kNoEntry, "", {"Error: clsearch.txt holds no search"}},
      {"no usable line", kCitiesList, "san francisco\r\n", none, ListStatus::kNoEntry,
       "Skipped clcities.txt line 1: \"san francisco\"" + kCityRule,
       {"Error: clcities.txt names no city"}},
      {"UTF-16 without its mark", kCitiesList, std::string("s\0f\0\r\0\n\0", 8), none,
       ListStatus::kNotText, "", {"Error: clcities.txt is not a text file (it holds NUL bytes)"}},
      {"a byte 0 in a line", kSearchList, std::string("sss, a\0b\r\n", 10), none,
       ListStatus::kNotText, "", {"Error: clsearch.txt is not a text file (it holds NUL bytes)"}},
      {"UTF-16 holding U+0000", kCitiesList, std::string("\xFF\xFEs\0\0\0", 6), none,
       ListStatus::kNotText, "", {"Error: clcities.txt is not a text file (it holds NUL bytes)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put(c.file.name, c.bytes);
    c.fault(env.folder());
    InputLists lists;
    const ListLoad load = LoadInputList(env, env.folder(), c.file, lists);
    EXPECT_EQ(load.status, c.status);
    EXPECT_EQ(load.count, 0);
    EXPECT_EQ(EntryCount(lists), 0u);
    EXPECT_EQ(env.output(), c.output);
    // No case here is kMissing, so the folder path "/lists" never appears in the expected lines.
    EXPECT_EQ(ListErrorLines(c.file, load, "/lists"), c.lines);
  }
}

// The load is built by hand, since ListErrorLines reads only the status and, for kMissing, names
// the folder it is given.
TEST(InputListFaults, MissingListNamesTheFolder) {
  ListLoad load;
  load.status = ListStatus::kMissing;
  EXPECT_EQ(ListErrorLines(kSearchList, load, "/home/me/lists"),
            (std::vector<std::string>{"Error: Could not load clsearch.txt",
                                      "Looked in: /home/me/lists"}));
}

// Decoding, the cut at byte 26 and the NUL check are tested here apart from any file.
TEST(ListText, DecodesUtf16AndRefusesNulBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string> text;
  };
  // In the third case, two little-endian units become two and three UTF-8 bytes. A NUL after the
  // end mark is never seen, in plain text or in UTF-16. A UTF-8 mark followed by a NUL is still
  // refused, because dropping the mark leaves the NUL in the text. A lone or misordered surrogate
  // and an odd last byte each become U+FFFD, which is EF BF BD in UTF-8.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBFmarked", "marked"},
      {std::string("\xFF\xFE\xE9\0\xAC\x20", 6), "\xC3\xA9\xE2\x82\xAC"},
      {std::string("\xFE\xFF\0a", 4), "a"},
      // A lone surrogate, a pair in the wrong order, a last odd byte.
      {std::string("\xFF\xFE\x00\xD8z\0", 6), "\xEF\xBF\xBDz"},
      {std::string("\xFF\xFE\x00\xDC\x00\xD8", 6), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("\xFF\xFE" "a\0b", 5), "a\xEF\xBF\xBD"},
      {std::string("a\0", 2), std::nullopt},
      {std::string("a\x1a\0", 3), "a"},
      {std::string("\xFF\xFE" "a\0\x1a\0\0\0", 8), "a"},
      {std::string("\xEF\xBB\xBF\0", 4), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ListTextOf(c.bytes), c.text) << c.bytes;
}

// 1600 lines of cityN. The count line groups its thousands with a comma, and the last entry shows
// that file order holds to the end.
TEST(InputListCount, CountsAreGroupedAndListsGrowPastTheirCapacity) {
  std::string bytes;
  for (int i = 0; i < 1600; ++i) bytes += "city" + std::to_string(i) + "\r\n";
  ScriptedEnv env;
  env.folder().Put(kCitiesFile, bytes);
  InputLists lists;
  EXPECT_EQ(LoadInputList(env, env.folder(), kCitiesList, lists).count, 1600);
  EXPECT_EQ(lists.cities.back(), "city1599");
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
    std::vector<SearchLine> searches = {};
  };
  const std::string kBom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"a byte-order mark starts no line", kCitiesList, kBom + "sfbay\r\nboston\r\n",
       {"sfbay", "boston"}, ""},
      {"a byte-order mark before blanks", kCitiesList, kBom + "  sfbay  \r\n", {"sfbay"}, ""},
      {"a byte-order mark before a comment", kCitiesList, kBom + "# mine\r\nsfbay\r\n",
       {"sfbay"}, ""},
      {"a byte-order mark alone on the first line", kSearchList, kBom + "\r\nsss, bike\r\n",
       {}, "", {{"sss", "bike"}}},
      // Only the file's first bytes can be its mark; later ones are text.
      {"the mark's bytes on a later line", kCitiesList, "sfbay\r\n" + kBom + "boston\r\n",
       {"sfbay"}, "Skipped clcities.txt line 2: \"" + kBom + "boston\"" + kCityRule},
      {"blanks, control bytes and slashes in a city", kCitiesList,
       "# cities\r\n\r\nsan francisco\r\nsf\tbay\r\nsf\x01"
       "bay\r\nsf\x7f"
       "bay\nsfbay/\r\nhttps://sfbay.craigslist.org/\r\nboston\r\n",
       {"boston"},
       "Skipped clcities.txt line 3: \"san francisco\"" + kCityRule +
       "Skipped clcities.txt line 4: \"sf\tbay\"" + kCityRule +
       "Skipped clcities.txt line 5: \"sf\x01"
       "bay\"" + kCityRule +
       "Skipped clcities.txt line 6: \"sf\x7f"
       "bay\"" + kCityRule +
       "Skipped clcities.txt line 7: \"sfbay/\"" + kCityRule +
       "Skipped clcities.txt line 8: \"https://sfbay.craigslist.org/\"" + kCityRule},
      {"bytes outside a host label", kCitiesList,
       "sf@bay\r\nsf#bay\r\nsf:80\r\nsf?x\r\nsf\\bay\r\nsf.bay\r\nsf_bay\r\n"
       "caf\xC3\xA9\r\nSF-bay2\r\n",
       {"SF-bay2"},
       "Skipped clcities.txt line 1: \"sf@bay\"" + kCityRule +
       "Skipped clcities.txt line 2: \"sf#bay\"" + kCityRule +
       "Skipped clcities.txt line 3: \"sf:80\"" + kCityRule +
       "Skipped clcities.txt line 4: \"sf?x\"" + kCityRule +
       "Skipped clcities.txt line 5: \"sf\\bay\"" + kCityRule +
       "Skipped clcities.txt line 6: \"sf.bay\"" + kCityRule +
       "Skipped clcities.txt line 7: \"sf_bay\"" + kCityRule +
       "Skipped clcities.txt line 8: \"caf\xC3\xA9\"" + kCityRule},
      {"full host names", kCitiesList,
       "sfbay.craigslist.org\r\nBoston.CraigsList.ORG\r\n.craigslist.org\r\n"
       "craigslist.org\r\nx.craigslist.org.craigslist.org\r\n",
       {"sfbay", "Boston"},
       "Using city \"sfbay\" for clcities.txt line 1: \"sfbay.craigslist.org\"\r\n"
       "Using city \"Boston\" for clcities.txt line 2: \"Boston.CraigsList.ORG\"\r\n"
       "Skipped clcities.txt line 3: \".craigslist.org\"" + kCityRule +
       "Skipped clcities.txt line 4: \"craigslist.org\"" + kCityRule +
       "Skipped clcities.txt line 5: \"x.craigslist.org.craigslist.org\"" + kCityRule},
      {"search lines", kSearchList,
       "# category, query\r\nbia, road bike\r\nroad bike\r\nbia\troad bike\r\n"
       "b ia, x\r\n  sss  \r\n, empty category\r\nbia,road\tbike\r\n\x01, x\r\n"
       "../bia, x\r\nbia#top, x\r\nbia?q=1, x\r\nfor_sale-2, x\r\n",
       {},
       "Skipped clsearch.txt line 3: \"road bike\"" + kNoComma +
       "Skipped clsearch.txt line 4: \"bia\troad bike\"" + kNoComma +
       "Skipped clsearch.txt line 5: \"b ia, x\"" + kCategoryRule +
       "Skipped clsearch.txt line 9: \"\x01, x\"" + kCategoryRule +
       "Skipped clsearch.txt line 10: \"../bia, x\"" + kCategoryRule +
       "Skipped clsearch.txt line 11: \"bia#top, x\"" + kCategoryRule +
       "Skipped clsearch.txt line 12: \"bia?q=1, x\"" + kCategoryRule,
       {{"bia", "road bike"},
        {"sss", ""},
        {"", "empty category"},
        {"bia", "road\tbike"},
        {"for_sale-2", "x"}}},
      {"every line end counts a line", kSearchList, "sss, a\nroad bike\rsss, b\r\n\nx y",
       {},
       "Skipped clsearch.txt line 2: \"road bike\"" + kNoComma +
       "Skipped clsearch.txt line 5: \"x y\"" + kNoComma,
       {{"sss", "a"}, {"sss", "b"}}},
  };
  // Every case here loads, so the count line always ends the output. Among the full host names,
  // only one ending is removed, so the doubled name keeps a dot and is skipped. The domain with
  // nothing before it is skipped too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put(c.file.name, c.bytes);
    InputLists lists;
    const size_t count = c.entries.size() + c.searches.size();
    EXPECT_EQ(LoadInputList(env, env.folder(), c.file, lists).count, static_cast<int>(count));
    EXPECT_EQ(lists.cities, c.entries);
    EXPECT_EQ(lists.searches, c.searches);
    EXPECT_EQ(env.output(), c.notes + "Loaded " + std::to_string(count) +
                                std::string(c.file.tail) + "\r\n");
  }
}

struct SearchCase {
  std::string line;
  std::string category;
  std::string query;
};

// Commas split with no regard for quotes, and what follows a second comma is dropped. Blanks
// inside the query are kept, even when doubled.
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
    EXPECT_EQ(SearchLineOf(c.line), (SearchLine{c.category, c.query})) << c.line;
  }
}

}  // namespace
}  // namespace trawlfeed
