#include "app/input_lists.h"

#include <algorithm>

#include "base/text.h"
#include "feed/feed_address.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsControlByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

bool HoldsBlankOrControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || IsControlByte(c); });
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace

std::optional<std::string_view> ListEntryOfLine(std::string_view line) {
  std::string_view trimmed = TextTrim(line);
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  return trimmed;
}

std::optional<std::string_view> CityLabelOf(std::string_view entry) {
  if (HoldsBlankOrControlByte(entry) || entry.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view label = entry;
  if (EndsWithIgnoringCase(label, kFeedDomainSuffix)) {
    label.remove_suffix(kFeedDomainSuffix.size());
  }
  if (label.empty()) return std::nullopt;
  return label;
}

bool IsUsableSearchLine(std::string_view entry) {
  return !HoldsBlankOrControlByte(SearchCategory(entry));
}

std::optional<int> LoadInputList(RunEnv& env, WorkFolder& folder, const ListFile& file,
                                 std::vector<std::string>& list) {
  int count = 0;
  int line_number = 0;
  const TextRead read =
      folder.ReadLines(file.name, HiddenFiles::kAbsent, [&](std::string_view line) {
        ++line_number;
        if (line_number == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
          line.remove_prefix(kByteOrderMark.size());
        }
        const std::optional<std::string_view> entry = ListEntryOfLine(line);
        if (!entry) return;
        const std::string where =
            std::string(file.name) + " line " + std::to_string(line_number) + ": " + Quoted(*entry);
        std::optional<std::string_view> used = entry;
        if (file.kind == ListKind::kCities) {
          used = CityLabelOf(*entry);
        } else if (!IsUsableSearchLine(*entry)) {
          used = std::nullopt;
        }
        if (!used) {
          env.PrintLine("Skipped " + where);
          return;
        }
        if (*used != *entry) env.PrintLine("Using city " + Quoted(*used) + " for " + where);
        list.emplace_back(*used);
        ++count;
      });
  if (read == TextRead::kMissing) return std::nullopt;
  env.PrintLine("Loaded " + CountText(count) + std::string(file.tail));
  return count;
}

std::string_view SearchCategory(std::string_view search_line) {
  return TextTrim(TextField(search_line, ",", 1));
}

std::string_view SearchQuery(std::string_view search_line) {
  return TextTrim(TextField(search_line, ",", 2));
}

}  // namespace trawlfeed
