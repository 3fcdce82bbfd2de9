// The command line. Without arguments the program performs one run, as it
// always has; the options ask for a usage text, the version, or a run that
// does not open the report. Options are read before anything else, settings
// included, and nothing is read from the folder for --help, --version or an
// argument that is not an option.
#ifndef TRAWLFEED_APP_OPTIONS_H_
#define TRAWLFEED_APP_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/run_driver.h"

namespace trawlfeed {

// What the program does for its command line.
enum class ProgramAction {
  kRun,
  kShowHelp,     // --help or -h: print HelpLines, exit status 0
  kShowVersion,  // --version: print VersionLine, exit status 0
  kRefuse,       // an unknown argument: print the error line, exit status 1
};

struct ProgramOptions {
  ProgramAction action = ProgramAction::kRun;
  // For kRun: --no-open clears open_report.
  RunOptions run;
  // For kRefuse: the line to print, which points to --help.
  std::string error;
};

// Reads the arguments that follow the program's name, in any order; each
// may be given more than once. Any argument other than "--help", "-h",
// "--version" and "--no-open" gives kRefuse with the line
//   Error: unknown argument "ARG"; trawlfeed --help lists the options
// for the first such ARG. Otherwise --help wins over --version, which wins
// over a run.
ProgramOptions ParseOptions(const std::vector<std::string_view>& arguments);

// The usage text of --help, line by line, without line ends: what the
// program reads and writes, its options, its settings and its exit statuses.
std::vector<std::string_view> HelpLines();

// "trawlfeed " and the version of this build, e.g. "trawlfeed 1.1.0".
std::string VersionLine();

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_OPTIONS_H_
