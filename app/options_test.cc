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
  const std::string kUnknown = "; trawlfeed --help lists the options";
  struct Case {
    std::vector<std::string_view> arguments;
    ProgramAction action;
    bool open_report;
    std::string error;
  };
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
    for (std::string_view argument : c.arguments) trace += "[" + std::string(argument) + "]";
    SCOPED_TRACE(trace);
    const ProgramOptions options = ParseOptions(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.run.open_report, c.open_report);
    EXPECT_EQ(options.error, c.error);
  }
}

TEST(OptionsTest, HelpNamesTheFilesOptionsSettingsAndExitStatuses) {
  const std::string help = HelpText();
  for (std::string_view part :
       {"clcities.txt", "clsearch.txt", "trawlfeed.html", "--no-open", "--help", "-h", "--version",
        kConnectToSetting, kCaFileSetting, "TRAWLFEED_FEED_URL", "the feed address template",
        "trawlfeed.ini", "feed_url", "connect_to", "ca_file", "&bridge=", kReportDaysSetting,
        "report_days",
        "  0  ", "  1  ", "  2  ", "  130  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Console lines end with CR LF, as every other line the program prints.
  ASSERT_GE(help.size(), 2u);
  EXPECT_EQ(help.substr(help.size() - 2), "\r\n");
  for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(help[at - 1], '\r') << at;
  }
  EXPECT_EQ(help.find("\r\r"), std::string::npos);
}

TEST(OptionsTest, VersionLineNamesTheProgramAndItsVersion) {
  EXPECT_TRUE(std::regex_match(VersionLine(), std::regex("trawlfeed [0-9]+\\.[0-9]+\\.[0-9]+")))
      << VersionLine();
}

}  // namespace
}  // namespace trawlfeed
