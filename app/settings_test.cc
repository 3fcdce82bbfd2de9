/*
 * Tests the reading of trawlfeed.ini in three stages: ParseSettingsFile turns text into raw
 * values, each with the line it came from; LoadSettings joins a file from a scripted folder with
 * TRAWLFEED_ environment variables; ReportDays and CheckSettings then read those raw values as
 * their types. Describe flattens three settings into one string, so each case states its whole
 * expected result in one literal. Errors are compared in full, because their wording, with the
 * file name and line, is what the user sees. Each LoadSettingsTest gets its own fixture, whose
 * folder and environment a test may change between loads.
 */
#include "app/settings.h"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/scripted_folder.h"

namespace trawlfeed {
namespace {

// The three values, "-" for a setting not given, and the line of each.
std::string Describe(const Settings& settings) {
  std::string text;
  // Only feed_url, connect_to and ca_file are shown; notify, notify_failures and report_days are
  // checked field by field in their own tests.
  for (const std::optional<Setting>* setting :
       {&settings.feed_url, &settings.connect_to, &settings.ca_file}) {
    if (!text.empty()) text += " | ";
    text += setting->has_value()
                ? "[" + (*setting)->value + "]@" + std::to_string((*setting)->line)
                : std::string("-");
  }
  return text;
}

TEST(SettingsFile, ReadsNameValueLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string settings;
  };
  // The cases show the parser's rules. Blanks and tabs are trimmed around name and value. The line
  // splits at its first "=", so "ca_file=a=b.pem" gives "a=b.pem". CR LF, LF or a lone CR each end
  // a line. Lines starting with "#" or ";", and blank lines, still count toward the line numbers.
  // UTF-16 text comes out as UTF-8.
  const Case cases[] = {
      {"empty", "", "- | - | -"},
      {"all three, CR LF",
       "feed_url = http://127.0.0.1:3000/?a=1&region={city}&q=%3A\r\n"
       "connect_to=127.0.0.1:3000\r\nca_file =  my ca.pem  \r\n",
       "[http://127.0.0.1:3000/?a=1&region={city}&q=%3A]@1 | [127.0.0.1:3000]@2 | [my ca.pem]@3"},
      {"comments, blanks and tabs, LF and CR ends",
       "# mine\n; also a comment\n\n \t \n\tconnect_to\t=\thost:80\t\rfeed_url=\n",
       "[]@6 | [host:80]@5 | -"},
      {"byte-order mark, last line without its end",
       "\xEF\xBB\xBF"
       "ca_file=a=b.pem",
       "- | - | [a=b.pem]@1"},
      {"quotes and percents stay as written", "ca_file = \"%APPDATA%\\ca.pem\"",
       "- | - | [\"%APPDATA%\\ca.pem\"]@1"},
      // Notepad's "Unicode": "ca_file = é.pem" CR LF "# x".
      {"UTF-16, little end first",
       std::string("\xFF\xFE" "c\0a\0_\0f\0i\0l\0e\0 \0=\0 \0\xE9\0.\0p\0e\0m\0\r\0\n\0#\0x\0", 40),
       "- | - | [\xC3\xA9.pem]@1"},
      {"UTF-16, big end first", std::string("\xFE\xFF\0\n\0c\0a\0_\0f\0i\0l\0e\0=\0x", 22),
       "- | - | [x]@2"},
      // A byte 26 ends the data, as in the lists: an editor's end mark.
      {"a byte 26 at the end", "ca_file = a.pem\r\n\x1a", "- | - | [a.pem]@1"},
      {"nothing behind a byte 26 is read", "ca_file = a.pem\x1a\r\nno setting here",
       "- | - | [a.pem]@1"},
  };
  // ASSERT_TRUE in this loop ends the whole test at the first case that fails to parse, and
  // SCOPED_TRACE names that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<Settings> settings = ParseSettingsFile(c.text, &error);
    ASSERT_TRUE(settings.has_value()) << error;
    EXPECT_EQ(Describe(*settings), c.settings);
  }
}

TEST(SettingsFile, EachBrokenLineIsOneErrorNamingItsLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Every failure is one error naming the line. Names are matched case by case, so "FEED_URL" is
  // unknown. A second value for the same setting is refused. Control bytes appear as \xNN in
  // uppercase hex. Text with NUL bytes and no byte-order mark is refused as not text, while the
  // same bytes after a little-end mark are decoded before the name is checked.
  const Case cases[] = {
      {"# x\r\nfeedurl = http://h/{city}\r\n",
       "Error: trawlfeed.ini line 2: unknown setting \"feedurl\" (the settings are feed_url, "
       "connect_to, ca_file, report_days, notify and notify_failures)"},
      {"FEED_URL=x", "Error: trawlfeed.ini line 1: unknown setting \"FEED_URL\" (the settings are "
                     "feed_url, connect_to, ca_file, report_days, notify and notify_failures)"},
      {"\r\n\r\nfeed_url\r\n", "Error: trawlfeed.ini line 3: no \"=\" in \"feed_url\""},
      // Control bytes are shown, never sent to the terminal.
      {"feed\x1b[2J_url\x07", "Error: trawlfeed.ini line 1: no \"=\" in \"feed\\x1B[2J_url\\x07\""},
      {"x\x7f=1", "Error: trawlfeed.ini line 1: unknown setting \"x\\x7F\" (the settings are "
                  "feed_url, connect_to, ca_file, report_days, notify and notify_failures)"},
      {"= value", "Error: trawlfeed.ini line 1: unknown setting \"\" (the settings are "
                  "feed_url, connect_to, ca_file, report_days, notify and notify_failures)"},
      {"connect_to=a:1\nconnect_to=b:2\n",
       "Error: trawlfeed.ini line 2: connect_to was set on line 1 already"},
      // UTF-16 without its byte-order mark.
      {std::string("f\0e\0", 4),
       "Error: trawlfeed.ini line 1: not text (it holds NUL bytes; save the file as UTF-8)"},
      {std::string("\xFF\xFE" "x\0=\0", 6),
       "Error: trawlfeed.ini line 1: unknown setting \"x\" (the settings are feed_url, "
       "connect_to, ca_file, report_days, notify and notify_failures)"},
  };
  // With no SCOPED_TRACE here, a failing case is identified by its text streamed into the message.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSettingsFile(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

class LoadSettingsTest : public ::testing::Test {
 protected:
  // The lookup returns nothing for a variable absent from environment_, so an unset variable and
  // one set to "" stay distinct.
  std::optional<Settings> Load(std::string* error) {
    return LoadSettings(
        folder_,
        [this](const char* variable) -> std::optional<std::string> {
          auto it = environment_.find(variable);
          if (it == environment_.end()) return std::nullopt;
          return it->second;
        },
        error);
  }

  ScriptedFolder folder_;
  std::map<std::string, std::string> environment_;
};

TEST_F(LoadSettingsTest, TheEnvironmentOverridesTheFile) {
  folder_.Put(kSettingsFile, "feed_url = http://file/{city}\r\nconnect_to = file:1\r\n");
  // TRAWLFEED_CA_FILE set to "" still sets ca_file, to an empty value, as "[]@0" shows.
  environment_ = {{"TRAWLFEED_CONNECT_TO", "env:2"}, {"TRAWLFEED_CA_FILE", ""}};
  std::string error;
  std::optional<Settings> settings = Load(&error);
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_EQ(Describe(*settings), "[http://file/{city}]@1 | [env:2]@0 | []@0");
  // ErrorStart is where a value's error message begins: the variable's name for an environment
  // value, or the file, line and setting name for a file value.
  EXPECT_EQ(settings->connect_to->ErrorStart(), "Error: TRAWLFEED_CONNECT_TO");
  EXPECT_EQ(settings->feed_url->ErrorStart(), "Error: trawlfeed.ini line 1: feed_url");

  // An empty feed address in the environment is no address: the file's
  // stays.
  environment_ = {{"TRAWLFEED_FEED_URL", ""}};
  // The folder still holds the file from above. Only environment_ changed, and ca_file is no
  // longer set.
  settings = Load(&error);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(Describe(*settings), "[http://file/{city}]@1 | [file:1]@2 | -");
  environment_ = {{"TRAWLFEED_FEED_URL", "http://env/{search}"}};
  settings = Load(&error);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(Describe(*settings), "[http://env/{search}]@0 | [file:1]@2 | -");
}

TEST_F(LoadSettingsTest, NotifySettingsComeFromTheFileOrTheEnvironment) {
  folder_.Put(kSettingsFile,
              "# alerts\r\nnotify = ntfy://a/t  json://b\r\nnotify_failures = yes\r\n");
  std::string error;
  std::optional<Settings> settings = Load(&error);
  ASSERT_TRUE(settings.has_value()) << error;
  // The value is kept as written, double blank included. Splitting into addresses is left to
  // CheckSettings.
  EXPECT_EQ(settings->notify->value, "ntfy://a/t  json://b");
  EXPECT_EQ(settings->notify->ErrorStart(), "Error: trawlfeed.ini line 2: notify");
  EXPECT_EQ(settings->notify_failures->ErrorStart(),
            "Error: trawlfeed.ini line 3: notify_failures");

  // Only notify is overridden. notify_failures keeps the file's "yes", checked below.
  environment_ = {{"TRAWLFEED_NOTIFY", "mailtos://me@example.com"}};
  settings = Load(&error);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->notify->value, "mailtos://me@example.com");
  EXPECT_EQ(settings->notify->ErrorStart(), "Error: TRAWLFEED_NOTIFY");
  EXPECT_EQ(settings->notify_failures->value, "yes");
}

TEST_F(LoadSettingsTest, NoFileMeansTheEnvironmentAlone) {
  // No Put: a folder without the settings file is not an error, and only the environment gives
  // values.
  environment_ = {{"TRAWLFEED_FEED_URL", "http://env/{search}"}};
  std::string error;
  std::optional<Settings> settings = Load(&error);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(Describe(*settings), "[http://env/{search}]@0 | - | -");
}

TEST_F(LoadSettingsTest, AFileThatCannotBeReadOrParsedIsAnError) {
  folder_.Put(kSettingsFile, "connect_to = a:1\r\n");
  // A file that exists but fails to open stops the load, so the environment's connect_to is never
  // used.
  folder_.FailOpen(kSettingsFile, FileErrorKind::kInUse);
  // The environment would set the value, but the file's fault is told.
  environment_ = {{"TRAWLFEED_CONNECT_TO", "env:2"}};
  std::string error;
  EXPECT_FALSE(Load(&error).has_value());
  EXPECT_EQ(error, "Error: Could not read trawlfeed.ini (in use by another program)");
}

// A file past 1 MiB is no settings file: it is refused without being read
// whole.
TEST_F(LoadSettingsTest, AFileLargerThanOneMiBIsAnError) {
  // The 3 counts "# " and the line's "\n"; the 15 is the length of "ca_file = a.pem". The file is
  // then exactly kMaxSettingsBytes long and still parses.
  const std::string comment = "# " + std::string(kMaxSettingsBytes - 3 - 15, 'x') + "\n";
  folder_.Put(kSettingsFile, comment + "ca_file = a.pem");
  ASSERT_EQ(comment.size() + 15, kMaxSettingsBytes);
  std::string error;
  std::optional<Settings> settings = Load(&error);
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_EQ(Describe(*settings), "- | - | [a.pem]@2");
  // One more byte, a final "\n", makes the file one byte over the limit, and it is refused.
  folder_.Put(kSettingsFile, comment + "ca_file = a.pem\n");
  EXPECT_FALSE(Load(&error).has_value());
  EXPECT_EQ(error, "Error: trawlfeed.ini is larger than 1 MiB");
}

TEST_F(LoadSettingsTest, ABrokenFileIsAnErrorWhateverTheEnvironmentSets) {
  // "connect_to:" has no "=", so parsing fails before any environment value is considered.
  folder_.Put(kSettingsFile, "connect_to: a:1\r\n");
  environment_ = {{"TRAWLFEED_CONNECT_TO", "env:2"}};
  std::string error;
  EXPECT_FALSE(Load(&error).has_value());
  EXPECT_EQ(error, "Error: trawlfeed.ini line 1: no \"=\" in \"connect_to: a:1\"");
}

// report_days, from the file or the environment, is a whole number of
// days; anything else is an error that names where it was set.
TEST_F(LoadSettingsTest, ReportDaysIsAWholeNumberOfDays) {
  // The file or variable sets the raw text. Load always succeeds; the range 0 to 36500 is checked
  // only by ReportDays.
  const struct {
    const char* file;
    const char* variable;
    std::optional<int> days;
    const char* error;
  } cases[] = {
      {"", nullptr, std::nullopt, ""},
      {"report_days = 30\r\n", nullptr, 30, ""},
      {"report_days = 0\r\n", nullptr, 0, ""},
      {"report_days = 30\r\n", "7", 7, ""},
      {"", "36500", 36500, ""},
      {"# x\r\nreport_days = a month\r\n", nullptr, std::nullopt,
       "Error: trawlfeed.ini line 2: report_days must be a number of days from 0 to 36500, "
       "not \"a month\""},
      {"report_days = -1\r\n", nullptr, std::nullopt,
       "Error: trawlfeed.ini line 1: report_days must be a number of days from 0 to 36500, "
       "not \"-1\""},
      {"", "36501", std::nullopt,
       "Error: TRAWLFEED_REPORT_DAYS must be a number of days from 0 to 36500, not \"36501\""},
      {"", "", std::nullopt,
       "Error: TRAWLFEED_REPORT_DAYS must be a number of days from 0 to 36500, not \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + (c.variable ? c.variable : "unset"));
    // An empty text still writes the file, replacing the previous case's one.
    folder_.Put(kSettingsFile, c.file);
    environment_.clear();
    // When the variable is given, it wins over the file: 30 in the file and "7" in the environment
    // give 7.
    if (c.variable) environment_["TRAWLFEED_REPORT_DAYS"] = c.variable;
    std::string error;
    const std::optional<Settings> settings = Load(&error);
    ASSERT_TRUE(settings.has_value()) << error;
    // Starting at 99 shows that ReportDays writes `days` even when the setting is unset, since the
    // first case expects nullopt.
    std::optional<int> days = 99;
    // An empty expected error means the case should succeed, so the returned bool is compared with
    // that.
    EXPECT_EQ(ReportDays(*settings, &days, &error), *c.error == '\0');
    EXPECT_EQ(days, c.days);
    if (*c.error) {
      EXPECT_EQ(error, c.error);
    }
  }
}

// The settings of trawlfeed.ini text `text`, which must parse.
Settings Parsed(const std::string& text) {
  // On a parse failure the test is marked failed but goes on, with default Settings as the value.
  std::string error;
  std::optional<Settings> settings = ParseSettingsFile(text, &error);
  EXPECT_TRUE(settings.has_value()) << error;
  return settings.value_or(Settings());
}

// Each value is read as its type; a value outside its type or range is the
// one error line, which names where it was set.
TEST(CheckSettingsTest, EachValueOutsideItsTypeOrRangeIsItsErrorLine) {
  // A ca_file that cannot be read is named by its path with no line, unlike the other errors, and
  // the file is opened by CheckSettings itself.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"feed_url = ftp://x/{city}",
       "Error: trawlfeed.ini line 1: feed_url must be an http:// or https:// address with "
       "{city}, {category}, {query} or {search}, not \"ftp://x/{city}\" (it does not begin with "
       "http:// or https://)"},
      {"# x\nconnect_to = localhost", "Error: trawlfeed.ini line 2: connect_to must be HOST:PORT, "
                                      "not \"localhost\""},
      {"ca_file = no such file.pem",
       "Error: Could not read ca_file no such file.pem (file not found)"},
      {"report_days = 36501",
       "Error: trawlfeed.ini line 1: report_days must be a number of days from 0 to 36500, "
       "not \"36501\""},
      {"notify = bogus://x",
       "Error: trawlfeed.ini line 1: notify cannot use \"bogus://x\" (unknown kind: ntfy, "
       "ntfys, json, jsons, mailto, mailtos or windows)"},
      {"notify_failures = maybe",
       "Error: trawlfeed.ini line 1: notify_failures must be yes or no, not \"maybe\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(CheckSettings(Parsed(c.text), &error).has_value());
    EXPECT_EQ(error, c.error);
  }
}

// Of two faulty values, the same one is named whatever their lines' order:
// report_days, connect_to, feed_url, ca_file, notify, notify_failures.
TEST(CheckSettingsTest, OfTwoFaultyValuesTheEarlierInTheCheckOrderIsNamed) {
  // The check order is fixed: report_days, connect_to, feed_url, ca_file, notify, notify_failures.
  // The first faulty one is named, whatever the lines' order.
  const struct {
    const char* text;
    const char* named;
  } cases[] = {
      {"connect_to = x\nreport_days = x", "report_days"},
      {"feed_url = x\nconnect_to = x", "connect_to"},
      {"ca_file = no such file.pem\nfeed_url = x", "feed_url"},
      {"notify = x\nca_file = no such file.pem", "ca_file"},
      {"notify_failures = x\nnotify = x", "notify "},
      {"notify_failures = x\nreport_days = x", "report_days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(CheckSettings(Parsed(c.text), &error).has_value());
    // "notify " with its trailing blank is searched for, because plain "notify" would also match
    // inside "notify_failures".
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

TEST(CheckSettingsTest, ReadsEachValueAsItsType) {
  std::string error;
  // connect_to takes two targets split at the comma: first the plain one, then the TLS one. An
  // IPv6 host keeps its brackets.
  std::optional<SettingValues> values =
      CheckSettings(Parsed("feed_url = http://127.0.0.1:3000/?r={city}\n"
                           "connect_to = 127.0.0.1:8080,[::1]:8443\nreport_days = 30\n"
                           "notify = ntfy://h/a json://h/b\nnotify_failures = yes\n"),
                    &error);
  ASSERT_TRUE(values.has_value()) << error;
  ASSERT_TRUE(values->feed_url.has_value());
  ASSERT_TRUE(values->connect_to.has_value());
  EXPECT_EQ(values->connect_to->plain, (ConnectTarget{"127.0.0.1", 8080}));
  EXPECT_EQ(values->connect_to->tls, (ConnectTarget{"[::1]", 8443}));
  // Without ca_file, no trust anchors are set.
  EXPECT_EQ(values->trust, nullptr);
  EXPECT_EQ(values->report_days, 30);
  ASSERT_EQ(values->notify.size(), 2u);
  // notify splits at blanks into one address per entry; the second gives the path "/b".
  EXPECT_EQ(values->notify[1].path, "/b");
  EXPECT_TRUE(values->notify_failures);

  // Unset, and an empty feed_url: the service's own address.
  values = CheckSettings(Parsed("feed_url =\n"), &error);
  ASSERT_TRUE(values.has_value()) << error;
  EXPECT_FALSE(values->feed_url.has_value());
  EXPECT_FALSE(values->connect_to.has_value());
  EXPECT_FALSE(values->report_days.has_value());
  EXPECT_TRUE(values->notify.empty());
  EXPECT_FALSE(values->notify_failures);
}

}  // namespace
}  // namespace trawlfeed
