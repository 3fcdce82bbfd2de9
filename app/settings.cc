#include "app/settings.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/sys/desktop_notice.h"
#include "base/text.h"
#include "base/utf8.h"

namespace trawlfeed {
namespace {

std::string LineStart(int line) {
  return "Error: " + std::string(kSettingsFile) + " line " + std::to_string(line) + ": ";
}

// The check of one set value: reads `setting` as its type, within its
// range, into *values; false, with the error line in *error, when it does
// not fit.
using SettingCheck = bool (*)(const Setting& setting, SettingValues* values, std::string* error);

bool CheckFeedUrl(const Setting& setting, SettingValues* values, std::string* error) {
  // An empty template is the service's own address.
  if (setting.value.empty()) return true;
  FeedUrlRead read = FeedUrlTemplate::Read(setting.value);
  if (!read.url) {
    *error = setting.ErrorStart() +
             " must be an http:// or https:// address with {city}, {category}, {query} or"
             " {search}, not \"" +
             ShownText(setting.value) + "\" (" + std::string(TemplateFaultText(read.fault)) + ")";
    return false;
  }
  values->feed_url = std::move(*read.url);
  return true;
}

bool CheckConnectTo(const Setting& setting, SettingValues* values, std::string* error) {
  values->connect_to = ParseConnectTo(setting.value);
  if (!values->connect_to) {
    *error = setting.ErrorStart() + " must be HOST:PORT, not \"" + ShownText(setting.value) + "\"";
    return false;
  }
  return true;
}

// The file's trust anchors: a file that cannot be read, or holds no
// certificate, is the error.
bool CheckCaFile(const Setting& setting, SettingValues* values, std::string* error) {
  std::string cause;
  std::optional<TrustAnchors> anchors = LoadTrustAnchors(setting.value, &cause);
  if (!anchors) {
    *error = "Error: Could not read ca_file " + ShownText(setting.value) + " (" + cause + ")";
    return false;
  }
  values->trust = std::make_shared<const TrustAnchors>(std::move(*anchors));
  return true;
}

bool CheckReportDays(const Setting& setting, SettingValues* values, std::string* error) {
  // The largest value has five digits: more are refused, leading zeros too.
  const std::optional<uint64_t> number = DecimalValue(setting.value, 5);
  if (!number || *number > static_cast<uint64_t>(kMaxReportDays)) {
    *error = setting.ErrorStart() + " must be a number of days from 0 to " +
             std::to_string(kMaxReportDays) + ", not \"" + ShownText(setting.value) + "\"";
    return false;
  }
  values->report_days = static_cast<int>(*number);
  return true;
}

// Every address of the value, or the line about the first that cannot be
// used (its password hidden).
bool CheckNotify(const Setting& setting, SettingValues* values, std::string* error) {
  for (std::string_view url : SplitNotifyUrls(setting.value)) {
    NotifyUrlRead read = ReadNotifyUrl(url, DesktopNoticesExist());
    if (!read.address) {
      *error = setting.ErrorStart() + " cannot use \"" + ShownText(ShownNotifyUrl(url)) + "\" (" +
               std::string(NotifyUrlFaultText(read.fault)) + ")";
      return false;
    }
    values->notify.push_back(std::move(*read.address));
  }
  return true;
}

bool CheckNotifyFailures(const Setting& setting, SettingValues* values, std::string* error) {
  const std::optional<bool> yes = YesOrNo(setting.value);
  if (!yes) {
    *error = setting.ErrorStart() + " must be yes or no, not \"" + ShownText(setting.value) + "\"";
    return false;
  }
  values->notify_failures = *yes;
  return true;
}

// Every setting: its name in trawlfeed.ini, the variable of the environment
// that overrides it, whether that variable set but empty counts as unset,
// where Settings keeps it, the check of its type and range, and when that
// check comes. The one list of the settings; its order is the order of the
// names in the error line about an unknown one.
struct SettingKind {
  std::string_view name;
  const char* variable;
  bool empty_is_unset;
  std::optional<Setting> Settings::*slot;
  SettingCheck check;
  // CheckSettings checks the settings by this rank, lowest first, so that
  // of two faulty values the same one is named as always: report_days,
  // the run's own option, before those of the connections and notices.
  int check_rank;
};
constexpr SettingKind kSettingKinds[] = {
    // An address template with {city}, {category}, {query} or {search}.
    {"feed_url", kFeedUrlSetting, true, &Settings::feed_url, CheckFeedUrl, 2},
    // HOST:PORT, or HOST:PORT,HOST:PORT.
    {"connect_to", kConnectToSetting, false, &Settings::connect_to, CheckConnectTo, 1},
    // A readable PEM file of at least one certificate.
    {"ca_file", kCaFileSetting, false, &Settings::ca_file, CheckCaFile, 3},
    // Whole days, 0 to kMaxReportDays.
    {"report_days", kReportDaysSetting, false, &Settings::report_days, CheckReportDays, 0},
    // Notification addresses, separated by blanks.
    {"notify", kNotifySetting, false, &Settings::notify, CheckNotify, 4},
    // yes or no.
    {"notify_failures", kNotifyFailuresSetting, true, &Settings::notify_failures,
     CheckNotifyFailures, 5},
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

std::optional<SettingValues> CheckSettings(const Settings& settings, std::string* error) {
  SettingValues values;
  for (int rank = 0; rank < static_cast<int>(std::size(kSettingKinds)); ++rank) {
    for (const SettingKind& kind : kSettingKinds) {
      const std::optional<Setting>& setting = settings.*kind.slot;
      if (kind.check_rank != rank || !setting) continue;
      if (!kind.check(*setting, &values, error)) return std::nullopt;
    }
  }
  return values;
}

bool ReportDays(const Settings& settings, std::optional<int>* days, std::string* error) {
  days->reset();
  if (!settings.report_days) return true;
  SettingValues values;
  if (!CheckReportDays(*settings.report_days, &values, error)) return false;
  *days = values.report_days;
  return true;
}

}  // namespace trawlfeed
