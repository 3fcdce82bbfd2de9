#include "app/options.h"

#ifndef TRAWLFEED_VERSION
#error "TRAWLFEED_VERSION, the version of the build, comes from CMake's project version"
#endif

namespace trawlfeed {
namespace {

constexpr std::string_view kHelpLines[] = {
    "Usage: trawlfeed [--no-open]",
    "       trawlfeed --help | --version",
    "",
    "Reads the RSS search feed of every city in clcities.txt for every",
    "\"category, query\" line of clsearch.txt, both lists in the current folder,",
    "and writes every listing found to trawlfeed.html there, newest first, the",
    "new ones marked NEW. A listing in trawlfeed.html counts as seen. A run that",
    "found anything new opens the report in the browser. Escape ends the search",
    "early; what was found until then is still reported. Ctrl+C does too, but",
    "opens nothing and ends with status 130.",
    "",
    "Options:",
    "  --no-open     do not open the report after the run",
    "  -h, --help    show this text and end",
    "  --version     show the version and end",
    "",
    "Settings: \"name = value\" lines in trawlfeed.ini in the current folder, or",
    "the environment variable, which overrides the file:",
    "  feed_url    TRAWLFEED_FEED_URL    the feed address template, with {city},",
    "                                    {category}, {query} or {search}",
    "  connect_to  TRAWLFEED_CONNECT_TO  HOST:PORT, or HOST:PORT,HOST:PORT for http",
    "                                    and https: send every connection there",
    "  ca_file     TRAWLFEED_CA_FILE     a PEM file of further certificates to trust",
    "  report_days TRAWLFEED_REPORT_DAYS keep N days in trawlfeed.html, older",
    "                                    ones in monthly trawlfeed-YYYY-MM.html",
    "Values are taken as written (no quotes, no % expansion); \"#\" or \";\" starts a",
    "comment line. For example, a bridge on this computer:",
    "  feed_url = http://127.0.0.1:3000/?action=display&bridge=Craigslist&region={city}&search={search}&format=Mrss",
    "",
    "Exit status:",
    "  0  the run ended and every feed was read (Escape included)",
    "  2  the run ended, but at least one feed Failed; the report was saved",
    "  1  the run could not be done: a list missing, unreadable or with no usable",
    "     line, the report unreadable or unsavable, another run in the folder, a",
    "     malformed setting or option",
    "  130  Ctrl+C (or SIGTERM) ended the search; what was found was saved",
};

}  // namespace

ProgramOptions ParseOptions(const std::vector<std::string_view>& arguments) {
  ProgramOptions options;
  bool help = false;
  bool version = false;
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--no-open") {
      options.run.open_report = false;
    } else {
      options.action = ProgramAction::kRefuse;
      options.error = "Error: unknown argument \"" + std::string(argument) +
                      "\"; trawlfeed --help lists the options";
      return options;
    }
  }
  if (help) {
    options.action = ProgramAction::kShowHelp;
  } else if (version) {
    options.action = ProgramAction::kShowVersion;
  }
  return options;
}

std::string HelpText() {
  std::string text;
  for (std::string_view line : kHelpLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string VersionLine() { return std::string("trawlfeed ") + TRAWLFEED_VERSION; }

}  // namespace trawlfeed
