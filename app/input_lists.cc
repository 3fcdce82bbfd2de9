#include "app/input_lists.h"

#include "base/os_file.h"
#include "base/text.h"
#include "base/text_file.h"

namespace trawlfeed {

std::optional<int> LoadInputList(RunEnv& env, std::string_view file_name,
                                 std::vector<std::string>& list, std::string_view tail) {
  if (!FileExists(file_name)) return std::nullopt;
  TextFile file;
  file.OpenForReading(file_name);
  int count = 0;
  while (!file.AtEnd()) {
    std::string line = file.ReadLine();
    std::string_view trimmed = TextTrim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    list.emplace_back(trimmed);
    ++count;
  }
  file.Close();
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
