#include "app/settings.h"

#include <cstdlib>
#include <string>

#include "base/text.h"
#include "base/utf8.h"


namespace trawlfeed {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string LineStart(int line) {
  return "Error: " + std::string(kSettingsFile) + " line " + std::to_string(line) + ": ";
}

}  // namespace

std::string Setting::ErrorStart() const {
  if (line == 0) return "Error: " + std::string(variable);
  std::string name = "feed_url";
  if (variable == kConnectToSetting) name = "connect_to";
  if (variable == kCaFileSetting) name = "ca_file";
  if (variable == kNotifySetting) name = "notify";
  if (variable == kNotifyFailuresSetting) name = "notify_failures";
  if (variable == kReportDaysSetting) name = "report_days";
  return LineStart(line) + name;
}

std::optional<Settings> ParseSettingsFile(std::string_view text, std::string* error) {
  // Notepad's "Unicode" is UTF-16 with its byte-order mark, read as the
  // lists are.
  std::string utf8;
  if (Utf16TextOf(text, utf8)) text = utf8;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // A byte 26 ends the data, as in the lists.
  text = text.substr(0, text.find('\x1a'));
  Settings settings;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t stop = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, stop);
    if (stop == std::string_view::npos) {
      text = {};
    } else {
      const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
      text.remove_prefix(stop + (crlf ? 2 : 1));
    }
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
    std::optional<Setting>* slot = nullptr;
    const char* variable = nullptr;
    if (name == "feed_url") {
      slot = &settings.feed_url;
      variable = kFeedUrlSetting;
    } else if (name == "connect_to") {
      slot = &settings.connect_to;
      variable = kConnectToSetting;
    } else if (name == "ca_file") {
      slot = &settings.ca_file;
      variable = kCaFileSetting;
    } else if (name == "report_days") {
      slot = &settings.report_days;
      variable = kReportDaysSetting;
    } else if (name == "notify") {
      slot = &settings.notify;
      variable = kNotifySetting;
    } else if (name == "notify_failures") {
      slot = &settings.notify_failures;
      variable = kNotifyFailuresSetting;
    } else {
      *error = LineStart(line_number) + "unknown setting \"" + ShownText(name) +
               "\" (the settings are feed_url, connect_to, ca_file, report_days, notify and "
               "notify_failures)";
      return std::nullopt;
    }
    if (slot->has_value()) {
      *error = LineStart(line_number) + std::string(name) + " was set on line " +
               std::to_string((*slot)->line) + " already";
      return std::nullopt;
    }
    *slot = Setting{std::string(value), line_number, variable};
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
    case TextRead::kDataAfterEndMark: {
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
  const auto take = [&](std::optional<Setting>& slot, const char* variable, bool empty_is_unset) {
    std::optional<std::string> value = environment(variable);
    if (!value || (empty_is_unset && value->empty())) return;
    slot = Setting{std::move(*value), 0, variable};
  };
  take(settings.feed_url, kFeedUrlSetting, /*empty_is_unset=*/true);
  take(settings.connect_to, kConnectToSetting, /*empty_is_unset=*/false);
  take(settings.ca_file, kCaFileSetting, /*empty_is_unset=*/false);
  take(settings.notify, kNotifySetting, /*empty_is_unset=*/false);
  take(settings.notify_failures, kNotifyFailuresSetting, /*empty_is_unset=*/true);
  take(settings.report_days, kReportDaysSetting, /*empty_is_unset=*/false);
  return settings;
}

bool ReportDays(const Settings& settings, std::optional<int>* days, std::string* error) {
  days->reset();
  if (!settings.report_days) return true;
  const std::string& value = settings.report_days->value;
  int number = 0;
  bool valid = !value.empty() && value.size() <= 5;
  for (char c : value) {
    valid = valid && c >= '0' && c <= '9';
    if (valid) number = number * 10 + (c - '0');
  }
  if (!valid || number > kMaxReportDays) {
    *error = settings.report_days->ErrorStart() + " must be a number of days from 0 to " +
             std::to_string(kMaxReportDays) + ", not \"" + ShownText(value) + "\"";
    return false;
  }
  *days = number;
  return true;
}

}  // namespace trawlfeed
