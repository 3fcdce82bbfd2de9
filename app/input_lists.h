// The two lists the user keeps in the working folder: clcities.txt, one
// city host label a line, and clsearch.txt, one "category, query" line a
// line. Blank lines and lines starting with "#" (after trimming blanks) are
// passed over; every other line is stored trimmed (a search line as its
// category and query), in file order, when it can make a request, and is
// skipped with a console line when it cannot.
// A list is UTF-8 (or any ASCII-compatible single-byte text), with or
// without a byte-order mark, or UTF-16 with a byte-order mark in either
// byte order, as Notepad's "Unicode" and PowerShell 5 save it; a list that
// holds a byte 0 and is not UTF-16 is not text and is refused.
#ifndef TRAWLFEED_APP_INPUT_LISTS_H_
#define TRAWLFEED_APP_INPUT_LISTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_env.h"
#include "base/listing.h"
#include "base/sys/work_folder.h"

namespace trawlfeed {

inline constexpr std::string_view kCitiesFile = "clcities.txt";
inline constexpr std::string_view kSearchFile = "clsearch.txt";
inline constexpr std::string_view kCitiesTail = " cities to search.";
inline constexpr std::string_view kSearchTail = " search terms.";

// What a list holds, which decides what a usable line is.
enum class ListKind { kCities, kSearches };

// One of the two list files: its name, the end of its count line, the end
// of the error line of a list with no usable line, and what it holds.
struct ListFile {
  std::string_view name;
  std::string_view tail;
  std::string_view none_tail;
  ListKind kind;
};

inline constexpr ListFile kCitiesList = {kCitiesFile, kCitiesTail, " names no city",
                                         ListKind::kCities};
inline constexpr ListFile kSearchList = {kSearchFile, kSearchTail, " holds no search",
                                         ListKind::kSearches};

// How the load of a list ended.
enum class ListStatus {
  kLoaded,      // at least one usable line; the count line was printed
  kMissing,     // no such file
  kUnreadable,  // the file exists but could not be read whole (a folder too)
  kNotText,     // it holds a byte 0 and no UTF-16 byte-order mark
  kNoEntry,     // it was read, but no line of it can make a request
};

struct ListLoad {
  ListStatus status = ListStatus::kMissing;
  // The entries stored, for kLoaded.
  int count = 0;
  // Why the file could not be read, for kUnreadable.
  FileError error;
};

// The text of the list file `bytes` as UTF-8: a UTF-8 byte-order mark is
// dropped; UTF-16 with its byte-order mark (little or big end first) is
// converted, a lone surrogate or a last odd byte becoming U+FFFD; anything
// else stays as it is; the text ends before its first byte 26. Nothing when
// the text holds a byte 0 before that end (UTF-16 without its mark, or a
// binary file).
std::optional<std::string> ListTextOf(std::string_view bytes);

// The entry of one line of a list file: the line without the blanks at its
// ends; nothing when that is empty or starts with "#".
std::optional<std::string_view> ListEntryOfLine(std::string_view line);

// The city label that the entry `entry` of clcities.txt stands for: the
// entry itself, or, when it is a full host name of the service (it ends with
// the service's domain, kFeedDomainSuffix, in any letter case), the part
// before that domain. Nothing unless the label is one host label: ASCII
// letters, digits and "-", at least one.
std::optional<std::string_view> CityLabelOf(std::string_view entry);

// Whether the entry `entry` of clsearch.txt can make a request: its category
// (SearchCategory) holds only ASCII letters, digits, "-" and "_" (or is
// empty). A line without a comma is all category, so "road bike" cannot.
bool IsUsableSearchLine(std::string_view entry);

// The search line (base/listing.h) of the entry `entry` of clsearch.txt:
// its category (SearchCategory) and its query (SearchQuery); what follows a
// second comma is not used.
SearchLine SearchLineOf(std::string_view entry);

// The entries of the two lists, in file order: the city labels of
// clcities.txt and the search lines of clsearch.txt.
struct InputLists {
  std::vector<std::string> cities;
  std::vector<SearchLine> searches;
};

// Reads the list `file` from `folder` into its part of `lists` (appending:
// the cities or the searches) and, when it holds a usable line, prints
// "Loaded <count>" + its tail, the count being that of the entries used.
// Before the count line, each entry that cannot make a request is skipped
// with the line: Skipped <file> line <n>: "<entry>" (<why>), where <why> is
// "a city label holds letters, digits and - only", "no comma between
// category and query" (a search line without a comma whose whole text is no
// category) or "the category holds letters, digits, - and _ only"; each
// full host name in clcities.txt is used as its label with the line: Using
// city "<label>" for <file> line <n>: "<entry>". Line numbers count every
// line of the file, blank lines and comments too, from 1.
//
// Returns kLoaded with the count, or the failure; only lines of kLoaded
// and kNoEntry lists are printed (the Skipped and Using lines), the caller
// prints the error lines (ListErrorLines).
ListLoad LoadInputList(RunEnv& env, WorkFolder& folder, const ListFile& file,
                       InputLists& lists);

// The error lines of a list that failed to load with `load`, for the folder
// `folder_path`:
//   kMissing:    Error: Could not load <file> / Looked in: <folder_path>
//   kUnreadable: Error: Could not load <file> / Reason: <cause>
//   kNotText:    Error: <file> is not a text file (it holds NUL bytes)
//   kNoEntry:    Error: <file> names no city / ... holds no search
// None for kLoaded.
std::vector<std::string> ListErrorLines(const ListFile& file, const ListLoad& load,
                                        std::string_view folder_path);

// The category and the query of a search line: the trimmed text before the
// first comma, and the trimmed text between the first and second comma.
std::string_view SearchCategory(std::string_view search_line);
std::string_view SearchQuery(std::string_view search_line);

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_INPUT_LISTS_H_
