// The two lists the user keeps in the working folder: clcities.txt, one
// city host label a line, and clsearch.txt, one "category, query" line a
// line. Blank lines and lines starting with "#" (after trimming blanks) are
// passed over; every other line is stored trimmed, in file order.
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

// The entry of one line of a list file: the line without the blanks at its
// ends; nothing when that is empty or starts with "#".
std::optional<std::string_view> ListEntryOfLine(std::string_view line);

// Reads `file_name` from `folder` into `list` (appending) and prints
// "Loaded <count>" + `tail`. Returns the count, or nothing, without
// printing, when the file does not exist. A file that exists but cannot be
// opened gives a count of 0; one whose read fails part-way, the entries of
// the lines read until then.
std::optional<int> LoadInputList(RunEnv& env, WorkFolder& folder, std::string_view file_name,
                                 std::vector<std::string>& list, std::string_view tail);

// The category and the query of a search line: the trimmed text before the
// first comma, and the trimmed text between the first and second comma.
std::string_view SearchCategory(std::string_view search_line);
std::string_view SearchQuery(std::string_view search_line);

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_INPUT_LISTS_H_
