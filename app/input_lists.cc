/*
 * Turns the bytes of a list file into trimmed entries. ListTextOf decodes the bytes to UTF-8 text
 * cut at byte 26, ListEntryOfLine drops blank and comment lines, and CityLabelOf or
 * IsUsableSearchLine decides whether an entry can make a request. LoadInputList drives this line
 * by line: it appends usable entries to InputLists, prints a Skipped or Using line as it goes, and
 * ends with a count line. ListErrorLines turns a failed ListLoad into the lines the caller prints.
 * SearchCategory and SearchQuery split a line on commas; both the check and SearchLineOf use them.
 */
#include "app/input_lists.h"

#include <algorithm>
#include <functional>

#include "base/text.h"
#include "base/sys/text_file.h"
#include "base/utf8.h"
#include "feed/feed_address.h"

namespace trawlfeed {
namespace {

// std::all_of is true on an empty range, so a line such as ", query" has an empty category and
// still counts as usable.
bool IsCategory(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsAsciiNameChar);
}

// Why a line of a list cannot make a request, as its Skipped line says.
constexpr std::string_view kCityLabelRule = "a city label holds letters, digits and - only";
constexpr std::string_view kNoComma = "no comma between category and query";
constexpr std::string_view kCategoryRule = "the category holds letters, digits, - and _ only";

// The text is wrapped as it is; a quote inside it is not escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace

// The order of steps matters. The end mark is searched after decoding, so a UTF-16 unit of 26 ends
// the text too. The NUL check comes after the cut, so "a\x1a\0" gives "a" rather than nothing.
std::optional<std::string> ListTextOf(std::string_view bytes) {
  std::string text;
  if (!Utf16TextOf(bytes, text)) text.assign(WithoutUtf8Mark(bytes));
  // A byte 26 ends the data: what lies behind it is never read.
  text.resize(TextBeforeEndMark(text).size());
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

std::optional<std::string_view> ListEntryOfLine(std::string_view line) {
  std::string_view trimmed = TextTrim(line);
  // Trimming comes first, so an indented "# x" is a comment too. A line whose trimmed text starts
  // with a tab is not a comment, since only blanks are trimmed.
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  return trimmed;
}

std::optional<std::string_view> CityLabelOf(std::string_view entry) {
  std::string_view label = entry;
  // Only one domain ending is removed, so a name holding it twice keeps a dot and fails the label
  // check. The label keeps its own letter case, as in "Boston".
  if (EndsWithIgnoringCase(label, kFeedDomainSuffix)) {
    label.remove_suffix(kFeedDomainSuffix.size());
  }
  if (!IsHostLabel(label)) return std::nullopt;
  return label;
}

bool IsUsableSearchLine(std::string_view entry) { return IsCategory(SearchCategory(entry)); }

SearchLine SearchLineOf(std::string_view entry) {
  return SearchLine{std::string(SearchCategory(entry)), std::string(SearchQuery(entry))};
}

ListLoad LoadInputList(RunEnv& env, WorkFolder& folder, const ListFile& file,
                       InputLists& lists) {
  ListLoad load;
  std::string bytes;
  // Data after the end mark and NUL bytes are left to ListTextOf, so only a missing or unreadable
  // file stops here. ReadBytes reports the cause of an unreadable file through load.error.
  switch (folder.ReadBytes(file.name, HiddenFiles::kAbsent, &bytes, &load.error)) {
    case TextRead::kWhole:
    case TextRead::kDataAfterEndMark:
    case TextRead::kNulByte:  // never from ReadBytes
      break;
    case TextRead::kMissing: load.status = ListStatus::kMissing; return load;
    case TextRead::kUnreadable:
    case TextRead::kFailedPartWay: load.status = ListStatus::kUnreadable; return load;
  }
  const std::optional<std::string> text = ListTextOf(bytes);
  if (!text) {
    load.status = ListStatus::kNotText;
    return load;
  }
  int line_number = 0;
  EachTextLine(*text, [&](std::string_view line) {
    ++line_number;
    const std::optional<std::string_view> entry = ListEntryOfLine(line);
    if (!entry) return;
    const std::string where =
        std::string(file.name) + " line " + std::to_string(line_number) + ": " + Quoted(*entry);
    std::optional<std::string_view> used = entry;
    // kCityLabelRule is only ever the reason for a city entry. A search entry either passes or
    // gets one of the two search reasons, chosen by whether it holds a comma at all.
    std::string_view reason = kCityLabelRule;
    if (file.kind == ListKind::kCities) {
      used = CityLabelOf(*entry);
    } else if (!IsUsableSearchLine(*entry)) {
      used = std::nullopt;
      reason = entry->find(',') == std::string_view::npos ? kNoComma : kCategoryRule;
    }
    if (!used) {
      env.PrintLine("Skipped " + where + " (" + std::string(reason) + ")");
      return;
    }
    // Only a city entry whose domain was removed can differ here, since a search entry is used as
    // it stands.
    if (*used != *entry) env.PrintLine("Using city " + Quoted(*used) + " for " + where);
    if (file.kind == ListKind::kCities) {
      lists.cities.emplace_back(*used);
    } else {
      lists.searches.push_back(SearchLineOf(*used));
    }
    ++load.count;
  });
  // A list with no usable entry has printed only its Skipped lines; its error lines come from
  // ListErrorLines.
  if (load.count == 0) {
    load.status = ListStatus::kNoEntry;
    return load;
  }
  load.status = ListStatus::kLoaded;
  // CountText groups digits, so 1600 entries print as "Loaded 1,600 cities to search."
  env.PrintLine("Loaded " + CountText(load.count) + std::string(file.tail));
  return load;
}

std::vector<std::string> ListErrorLines(const ListFile& file, const ListLoad& load,
                                        std::string_view folder_path) {
  const std::string name(file.name);
  switch (load.status) {
    case ListStatus::kLoaded: return {};
    case ListStatus::kMissing:
      return {"Error: Could not load " + name, "Looked in: " + std::string(folder_path)};
    case ListStatus::kUnreadable:
      return {"Error: Could not load " + name, "Reason: " + load.error.Text()};
    case ListStatus::kNotText:
      return {"Error: " + name + " is not a text file (it holds NUL bytes)"};
    case ListStatus::kNoEntry: return {"Error: " + name + std::string(file.none_tail)};
  }
  // Reached only for a status value outside the listed ones.
  return {};
}

std::string_view SearchCategory(std::string_view search_line) {
  // TextField splits at every comma with no regard for quotes. So bik,red,ignored gives the
  // category bik and the query red, and a line without a comma is all category.
  return TextTrim(TextField(search_line, ",", 1));
}

std::string_view SearchQuery(std::string_view search_line) {
  return TextTrim(TextField(search_line, ",", 2));
}

}  // namespace trawlfeed
