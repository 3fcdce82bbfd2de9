// The run's settings: the feed address template, the connection target and
// the trust anchor file. They come from the settings file trawlfeed.ini in
// the working folder, and each from the environment instead when its
// variable is set there: the environment overrides the file.
//
// trawlfeed.ini holds "name = value" lines; blanks and tabs around the name
// and the value are dropped; blank lines and lines starting with "#" or ";"
// are passed over. Its names are feed_url, connect_to, ca_file, notify and
// notify_failures, each at most once; their values have the forms of the
// environment's TRAWLFEED_FEED_URL, TRAWLFEED_CONNECT_TO, TRAWLFEED_CA_FILE,
// TRAWLFEED_NOTIFY and TRAWLFEED_NOTIFY_FAILURES (app/system_env.h) and are
// taken as written: no quotes, no "%" or "$" expansion. The file is UTF-8,
// with or without a byte-order mark, or UTF-16 with its byte-order mark (as
// the lists, app/input_lists.h), and a
// line ends at CR LF, CR or LF. For example, a bridge on this machine:
//
//   # trawlfeed.ini
//   feed_url = http://127.0.0.1:3000/?action=display&bridge=Craigslist&region={city}&search={search}&format=Mrss
//   connect_to = 127.0.0.1:3000
#ifndef TRAWLFEED_APP_SETTINGS_H_
#define TRAWLFEED_APP_SETTINGS_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/tls.h"
#include "base/sys/work_folder.h"
#include "feed/feed_address.h"
#include "http/http_fetch.h"
#include "notify/notify_url.h"

namespace trawlfeed {

inline constexpr std::string_view kSettingsFile = "trawlfeed.ini";

// The largest trawlfeed.ini read; a larger one is an error, never read
// whole.
inline constexpr size_t kMaxSettingsBytes = size_t{1} << 20;

// The setting that sends every connection to a local mirror or test server:
// "HOST:PORT", or "HOST:PORT,HOST:PORT" to send https hops to the second.
inline constexpr char kConnectToSetting[] = "TRAWLFEED_CONNECT_TO";

// The setting that gives the feed address as a template with the
// placeholders {city}, {category}, {query} and {search} (feed/feed_address.h);
// unset or empty: the service's own address.
inline constexpr char kFeedUrlSetting[] = "TRAWLFEED_FEED_URL";

// The setting that names a PEM file of further trust anchors for https.
inline constexpr char kCaFileSetting[] = "TRAWLFEED_CA_FILE";

// The notification addresses (notify/notify_url.h), separated by blanks.
inline constexpr char kNotifySetting[] = "TRAWLFEED_NOTIFY";

// "yes" sends a notification also when searches failed, whether or not
// anything new was found; "no", the default, does not.
inline constexpr char kNotifyFailuresSetting[] = "TRAWLFEED_NOTIFY_FAILURES";

// The setting that keeps in the report only the entries of its last days
// (report_days = N) and moves older ones to monthly archives
// (report/report_archive.h); unset: the report keeps everything.
inline constexpr char kReportDaysSetting[] = "TRAWLFEED_REPORT_DAYS";

// The largest report_days: a hundred years.
inline constexpr int kMaxReportDays = 36500;

// One setting's value and where it was found.
struct Setting {
  std::string value;
  // Its line in trawlfeed.ini, from 1; 0 when it came from the environment.
  int line = 0;
  // The variable of the environment that sets it ("TRAWLFEED_FEED_URL").
  std::string_view variable;

  // The start of an error line about this value, which names where it was
  // set: Error: trawlfeed.ini line 3: connect_to   or
  // Error: TRAWLFEED_CONNECT_TO
  std::string ErrorStart() const;
};

struct Settings {
  std::optional<Setting> feed_url;
  std::optional<Setting> connect_to;
  std::optional<Setting> ca_file;
  std::optional<Setting> report_days;
  std::optional<Setting> notify;
  std::optional<Setting> notify_failures;
};

// The settings' values, each read as its type and within its range.
struct SettingValues {
  // feed_url: an address template; none when unset or empty (the
  // service's own feeds).
  std::optional<FeedUrlTemplate> feed_url;
  // connect_to: one or two HOST:PORT end points.
  std::optional<ConnectTargets> connect_to;
  // ca_file: the trust anchors of the PEM file it names; null when unset.
  std::shared_ptr<const TrustAnchors> trust;
  // report_days: whole days from 0 to kMaxReportDays.
  std::optional<int> report_days;
  // notify: the addresses, in their order; empty when unset.
  std::vector<NotifyAddress> notify;
  // notify_failures: yes or no; no when unset.
  bool notify_failures = false;
};

// The values of `settings`, each checked as the table of settings
// (settings.cc) says. Nothing, with the error line in *error, for the first
// value that does not fit, the settings taken in the order report_days,
// connect_to, feed_url, ca_file, notify, notify_failures:
//   Error: trawlfeed.ini line 4: report_days must be a number of days from 0 to 36500, not "a month"
//   Error: TRAWLFEED_CONNECT_TO must be HOST:PORT, not "localhost"
//   Error: Could not read ca_file certs.pem (file not found)
//   Error: TRAWLFEED_NOTIFY_FAILURES must be yes or no, not "maybe"
// (an address of notify is shown with its password hidden).
// The trust anchor file is read here, as reading it is its check.
std::optional<SettingValues> CheckSettings(const Settings& settings, std::string* error);

// The days of the report_days setting of `settings`, checked as
// CheckSettings checks it: nothing when it is not set, else a whole number
// from 0 to kMaxReportDays. False, with the error line in *error, for any
// other value.
bool ReportDays(const Settings& settings, std::optional<int>* days, std::string* error);

// The settings of the text of trawlfeed.ini `text`. Nothing, with the one
// error line in *error, for a line that is not "name = value" (nor blank,
// nor a comment), an unknown name, or a name given twice:
//   Error: trawlfeed.ini line 3: unknown setting "feedurl"
//   Error: trawlfeed.ini line 2: no "=" in "feed_url"
//   Error: trawlfeed.ini line 5: feed_url was set on line 1 already
// A line holding a byte 0 is broken, as is a file in UTF-16 without its
// byte-order mark. A byte 26 ends the text, as in the lists; text shown in
// an error line has its control bytes escaped (ShownText).
std::optional<Settings> ParseSettingsFile(std::string_view text, std::string* error);

// What the environment holds for a variable: its value, or nothing when it
// is not set.
using Environment = std::function<std::optional<std::string>(const char* variable)>;

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const char* variable);

// The settings of the run: those of trawlfeed.ini in `folder` (none when
// there is no such file), each replaced by the environment's value when its
// variable is set there (TRAWLFEED_FEED_URL only when it is not empty).
// Nothing, with the one error line in *error, for a file that cannot be
// read ("Error: Could not read trawlfeed.ini (permission denied)"), one
// larger than kMaxSettingsBytes ("Error: trawlfeed.ini is larger than 1
// MiB"), or one that ParseSettingsFile refuses. The values themselves are
// checked by CheckSettings.
std::optional<Settings> LoadSettings(WorkFolder& folder, const Environment& environment,
                                     std::string* error);

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_SETTINGS_H_
