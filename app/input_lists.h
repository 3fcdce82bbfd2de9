// The two lists the user keeps in the working folder: clcities.txt, one
// city host label a line, and clsearch.txt, one "category, query" line a
// line. Blank lines and lines starting with "#" (after trimming blanks) are
// passed over; every other line is stored trimmed, in file order, when it
// can make a request, and is skipped with a console line when it cannot. A
// UTF-8 byte-order mark at the start of a file (as Windows editors save
// UTF-8) is not part of its first line.
#ifndef TRAWLFEED_APP_INPUT_LISTS_H_
#define TRAWLFEED_APP_INPUT_LISTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_env.h"
#include "base/work_folder.h"

namespace trawlfeed {

inline constexpr std::string_view kCitiesFile = "clcities.txt";
inline constexpr std::string_view kSearchFile = "clsearch.txt";
inline constexpr std::string_view kCitiesTail = " cities to search.";
inline constexpr std::string_view kSearchTail = " search terms.";

// What a list holds, which decides what a usable line is.
enum class ListKind { kCities, kSearches };

// One of the two list files: its name, the end of its count line, and what
// it holds.
struct ListFile {
  std::string_view name;
  std::string_view tail;
  ListKind kind;
};

inline constexpr ListFile kCitiesList = {kCitiesFile, kCitiesTail, ListKind::kCities};
inline constexpr ListFile kSearchList = {kSearchFile, kSearchTail, ListKind::kSearches};

// The entry of one line of a list file: the line without the blanks at its
// ends; nothing when that is empty or starts with "#".
std::optional<std::string_view> ListEntryOfLine(std::string_view line);

// The city label that the entry `entry` of clcities.txt stands for: the
// entry itself, or, when it is a full host name of the service (it ends with
// the service's domain, kFeedDomainSuffix, in any letter case), the part
// before that domain. Nothing when the label cannot name a host: it holds a
// blank, a control byte (0 to 31, 127) or "/", or is empty.
std::optional<std::string_view> CityLabelOf(std::string_view entry);

// Whether the entry `entry` of clsearch.txt can make a request: its category
// (SearchCategory) holds no blank and no control byte. A line without a
// comma is all category, so "road bike" cannot.
bool IsUsableSearchLine(std::string_view entry);

// Reads the list `file` from `folder` into `list` (appending) and prints
// "Loaded <count>" + its tail, the count being that of the entries used.
// Before the count line, each entry that cannot make a request is skipped
// with the line: Skipped <file> line <n>: "<entry>"; and each full host
// name in clcities.txt is used as its label with the line: Using city
// "<label>" for <file> line <n>: "<entry>". Line numbers count every line
// of the file, blank lines and comments too, from 1.
//
// Returns the count, or nothing, without printing, when the file does not
// exist. A file that exists but cannot be opened gives a count of 0; one
// whose read fails part-way, the entries of the lines read until then.
std::optional<int> LoadInputList(RunEnv& env, WorkFolder& folder, const ListFile& file,
                                 std::vector<std::string>& list);

// The category and the query of a search line: the trimmed text before the
// first comma, and the trimmed text between the first and second comma.
std::string_view SearchCategory(std::string_view search_line);
std::string_view SearchQuery(std::string_view search_line);

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_INPUT_LISTS_H_
