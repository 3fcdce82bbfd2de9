#include "app/settings.h"

#include <cstdlib>
#include <string>

#include "base/text.h"
#include "base/utf8.h"


namespace trawlfeed {
namespace {

std::string LineStart(int line) {
  return "Error: " + std::string(kSettingsFile) + " line " + std::to_string(line) + ": ";
}

// Every setting: its name in trawlfeed.ini, the variable of the environment
// that overrides it, whether that variable set but empty counts as unset,
// and where Settings keeps it. The one list of the settings.
struct SettingKind {
  std::string_view name;
  const char* variable;
  bool empty_is_unset;
  std::optional<Setting> Settings::*slot;
};
constexpr SettingKind kSettingKinds[] = {
    {"feed_url", kFeedUrlSetting, true, &Settings::feed_url},
    {"connect_to", kConnectToSetting, false, &Settings::connect_to},
    {"ca_file", kCaFileSetting, false, &Settings::ca_file},
    {"report_days", kReportDaysSetting, false, &Settings::report_days},
    {"notify", kNotifySetting, false, &Settings::notify},
    {"notify_failures", kNotifyFailuresSetting, true, &Settings::notify_failures},
};

// "feed_url, connect_to, ... and notify_failures".
std::string SettingNames() {
  std::string names;
  for (const SettingKind& kind : kSettingKinds) {
    if (!names.empty()) names += &kind == std::end(kSettingKinds) - 1 ? " and " : ", ";
    names += kind.name;
  }
  return names;
}

}  // namespace

std::string Setting::ErrorStart() const {
  if (line == 0) return "Error: " + std::string(variable);
  for (const SettingKind& kind : kSettingKinds) {
    if (variable == kind.variable) return LineStart(line) + std::string(kind.name);
  }
  return LineStart(line);
}

std::optional<Settings> ParseSettingsFile(std::string_view text, std::string* error) {
  // Notepad's "Unicode" is UTF-16 with its byte-order mark, read as the
  // lists are.
  std::string utf8;
  if (Utf16TextOf(text, utf8)) text = utf8;
  text = WithoutUtf8Mark(text);
  // A byte 26 ends the data, as in the lists.
  text = TextBeforeEndMark(text);
  Settings settings;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::string_view line = TakeLine(text);
    const std::string_view trimmed = TrimBlanksAndTabs(line);
    if (trimmed.find('\0') != std::string_view::npos) {
      *error = LineStart(line_number) + "not text (it holds NUL bytes; save the file as UTF-8)";
      return std::nullopt;
    }
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
      *error = LineStart(line_number) + "no \"=\" in \"" + ShownText(trimmed) + "\"";
      return std::nullopt;
    }
    const std::string_view name = TrimBlanksAndTabs(trimmed.substr(0, equals));
    const std::string_view value = TrimBlanksAndTabs(trimmed.substr(equals + 1));
    const SettingKind* kind = nullptr;
    for (const SettingKind& known : kSettingKinds) {
      if (name == known.name) kind = &known;
    }
    if (kind == nullptr) {
      *error = LineStart(line_number) + "unknown setting \"" + ShownText(name) +
               "\" (the settings are " + SettingNames() + ")";
      return std::nullopt;
    }
    std::optional<Setting>* slot = &(settings.*kind->slot);
    if (slot->has_value()) {
      *error = LineStart(line_number) + std::string(name) + " was set on line " +
               std::to_string((*slot)->line) + " already";
      return std::nullopt;
    }
    *slot = Setting{std::string(value), line_number, kind->variable};
  }
  return settings;
}

std::optional<std::string> ProcessEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<Settings> LoadSettings(WorkFolder& folder, const Environment& environment,
                                     std::string* error) {
  std::string bytes;
  FileError file_error;
  Settings settings;
  switch (folder.ReadBytes(kSettingsFile, HiddenFiles::kRead, &bytes, &file_error,
                           kMaxSettingsBytes)) {
    case TextRead::kMissing: break;
    case TextRead::kUnreadable:
    case TextRead::kFailedPartWay:
      *error = "Error: Could not read " + std::string(kSettingsFile) + " (" + file_error.Text() +
               ")";
      return std::nullopt;
    case TextRead::kWhole:
    case TextRead::kDataAfterEndMark:
    case TextRead::kNulByte: {  // never from ReadBytes
      if (bytes.size() > kMaxSettingsBytes) {
        *error = "Error: " + std::string(kSettingsFile) + " is larger than 1 MiB";
        return std::nullopt;
      }
      std::optional<Settings> parsed = ParseSettingsFile(bytes, error);
      if (!parsed) return std::nullopt;
      settings = std::move(*parsed);
      break;
    }
  }
  for (const SettingKind& kind : kSettingKinds) {
    std::optional<std::string> value = environment(kind.variable);
    if (!value || (kind.empty_is_unset && value->empty())) continue;
    settings.*kind.slot = Setting{std::move(*value), 0, kind.variable};
  }
  return settings;
}

bool ReportDays(const Settings& settings, std::optional<int>* days, std::string* error) {
  days->reset();
  if (!settings.report_days) return true;
  const std::string& value = settings.report_days->value;
  const std::optional<uint64_t> number = DecimalValue(value, 5);
  if (!number || *number > static_cast<uint64_t>(kMaxReportDays)) {
    *error = settings.report_days->ErrorStart() + " must be a number of days from 0 to " +
             std::to_string(kMaxReportDays) + ", not \"" + ShownText(value) + "\"";
    return false;
  }
  *days = static_cast<int>(*number);
  return true;
}

}  // namespace trawlfeed
