/*
 * Checks ParseOptions against a table of argument lists, comparing the action, the open_report
 * flag and the error line for each. It checks that the joined help text names each file, option,
 * setting and exit status, with no line end inside a line. It also checks that the version line is
 * the program's name followed by three dotted numbers.
 */
#include "app/options.h"

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/system_env.h"

namespace trawlfeed {
namespace {

TEST(OptionsTest, EachCommandLineGivesItsAction) {
  // The tail that every refusal line shares after the quoted argument.
  const std::string kUnknown = "; trawlfeed --help lists the options";
  struct Case {
    std::vector<std::string_view> arguments;
    ProgramAction action;
    bool open_report;
    std::string error;
  };
  // open_report is checked even for help and refused lines, since --no-open takes effect as it is
  // read. For example, "--no-open -x -y" expects false and names only "-x", the first unknown
  // argument.
  const Case cases[] = {
      {{}, ProgramAction::kRun, true, ""},
      {{"--no-open"}, ProgramAction::kRun, false, ""},
      {{"--no-open", "--no-open"}, ProgramAction::kRun, false, ""},
      {{"--help"}, ProgramAction::kShowHelp, true, ""},
      {{"-h"}, ProgramAction::kShowHelp, true, ""},
      {{"--version"}, ProgramAction::kShowVersion, true, ""},
      {{"--version", "--help"}, ProgramAction::kShowHelp, true, ""},
      {{"--no-open", "--version"}, ProgramAction::kShowVersion, false, ""},
      // Anything else is refused, also beside a known option, and named.
      {{"--bogus"}, ProgramAction::kRefuse, true, "Error: unknown argument \"--bogus\"" + kUnknown},
      {{"--help", "clcities.txt"},
       ProgramAction::kRefuse,
       true,
       "Error: unknown argument \"clcities.txt\"" + kUnknown},
      {{"--no-open", "-x", "-y"},
       ProgramAction::kRefuse,
       false,
       "Error: unknown argument \"-x\"" + kUnknown},
      // Options are whole arguments: no prefix, no other case, no value.
      {{"--no"}, ProgramAction::kRefuse, true, "Error: unknown argument \"--no\"" + kUnknown},
      {{"--HELP"}, ProgramAction::kRefuse, true, "Error: unknown argument \"--HELP\"" + kUnknown},
      {{"--no-open=1"},
       ProgramAction::kRefuse,
       true,
       "Error: unknown argument \"--no-open=1\"" + kUnknown},
      {{"-help"}, ProgramAction::kRefuse, true, "Error: unknown argument \"-help\"" + kUnknown},
      {{""}, ProgramAction::kRefuse, true, "Error: unknown argument \"\"" + kUnknown},
  };
  for (const Case& c : cases) {
    std::string trace;
    // Brackets around each argument keep the failing case readable in the trace; an empty argument
    // shows as "[]".
    for (std::string_view argument : c.arguments) trace += "[" + std::string(argument) + "]";
    SCOPED_TRACE(trace);
    const ProgramOptions options = ParseOptions(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.run.open_report, c.open_report);
    EXPECT_EQ(options.error, c.error);
  }
}

TEST(OptionsTest, HelpNamesTheFilesOptionsSettingsAndExitStatuses) {
  std::string help;
  for (std::string_view line : HelpLines()) {
    // The console ends each line as its system does.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line;
    // A '\n' follows each line, so the indented example parts match only as whole lines, with
    // their exact leading spaces.
    help += line;
    help += '\n';
  }
  // The setting names come from the constants of app/system_env.h, so renaming a setting there
  // makes this fail until the help text follows.
  for (std::string_view part :
       {"clcities.txt", "clsearch.txt", "trawlfeed.html", "--no-open", "--help", "-h", "--version",
        kConnectToSetting, kCaFileSetting, "TRAWLFEED_FEED_URL", "the feed address template",
        "trawlfeed.ini", "feed_url", "connect_to", "ca_file", "&bridge=XPath&", kNotifySetting,
        kNotifyFailuresSetting, "notify_failures",
        // The lists with an example line each, what a category is, and the
        // search page read where the feed is refused.
        "\n                  sfbay\n", "\n                  bia, road bike\n", "sss", "bia",
        "category", "the search page where the site refuses the feed",
        kReportDaysSetting, "report_days",
        "  0  ", "  1  ", "  2  ", "  130  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST(OptionsTest, VersionLineNamesTheProgramAndItsVersion) {
  // regex_match must cover the whole line: exactly three dotted numbers after "trawlfeed ", with
  // nothing after them.
  EXPECT_TRUE(std::regex_match(VersionLine(), std::regex("trawlfeed [0-9]+\\.[0-9]+\\.[0-9]+")))
      << VersionLine();
}

}  // namespace
}  // namespace trawlfeed
