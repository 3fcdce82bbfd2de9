#include "app/input_lists.h"

#include "base/text.h"

namespace trawlfeed {

std::optional<std::string_view> ListEntryOfLine(std::string_view line) {
  std::string_view trimmed = TextTrim(line);
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  return trimmed;
}

std::optional<int> LoadInputList(RunEnv& env, WorkFolder& folder, std::string_view file_name,
                                 std::vector<std::string>& list, std::string_view tail) {
  int count = 0;
  const TextRead read =
      folder.ReadLines(file_name, HiddenFiles::kAbsent, [&](std::string_view line) {
        if (std::optional<std::string_view> entry = ListEntryOfLine(line)) {
          list.emplace_back(*entry);
          ++count;
        }
      });
  if (read == TextRead::kMissing) return std::nullopt;
  env.PrintLine("Loaded " + CountText(count) + std::string(tail));
  return count;
}

std::string_view SearchCategory(std::string_view search_line) {
  return TextTrim(TextField(search_line, ",", 1));
}

std::string_view SearchQuery(std::string_view search_line) {
  return TextTrim(TextField(search_line, ",", 2));
}

}  // namespace trawlfeed
