/*
 * Reads the command line into a ProgramOptions and supplies the texts printed for --help and
 * --version. ParseOptions scans the arguments once, only recording help and version as it goes, so
 * an unknown argument anywhere refuses the whole line, even after --help. The action is chosen
 * only after the scan. HelpLines hands out views of a fixed table, and VersionLine joins the
 * program's name with ProgramVersion().
 */
#include "app/options.h"

#include <iterator>

#include "base/version.h"

namespace trawlfeed {
namespace {

// These are literals with static storage, so the views HelpLines returns stay valid for the whole
// program. No line holds a line end; the console adds one. The test looks for the sfbay and "bia,
// road bike" example lines with their exact indentation, and for each exit status padded as "  N
// ", so changing their spacing makes it fail.
constexpr std::string_view kHelpLines[] = {
    "Usage: trawlfeed [--no-open]",
    "       trawlfeed --help | --version",
    "",
    "Watches Craigslist for new listings. For every city in clcities.txt and every",
    "search in clsearch.txt, both in the current folder, it reads the site's search",
    "feed, or the search page where the site refuses the feed, and writes every",
    "listing found to trawlfeed.html there, newest first, the new ones marked NEW.",
    "A listing in trawlfeed.html counts as seen. A run that found anything new",
    "opens the report in the browser. Escape ends the search early; what was found",
    "until then is still reported. Ctrl+C does too, but opens nothing and ends",
    "with status 130.",
    "",
    "The lists (blank lines and lines starting with \"#\" are passed over):",
    "  clcities.txt  one city a line: the first part of its address, e.g.",
    "                  sfbay",
    "                for sfbay.craigslist.org",
    "  clsearch.txt  one \"category, query\" line a search, e.g.",
    "                  bia, road bike",
    "                The category is the short code of a section of the site",
    "                (sss: all for sale, bia: bicycles, apa: apartments); the",
    "                query is what you would type in its search box.",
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
    "  notify      TRAWLFEED_NOTIFY      Apprise-style URLs told of new listings:",
    "                                    ntfys://, jsons://, mailtos://, windows://",
    "  notify_failures  TRAWLFEED_NOTIFY_FAILURES  yes: notify of failed searches too",
    "  report_days TRAWLFEED_REPORT_DAYS keep N days in trawlfeed.html, older",
    "                                    ones in monthly trawlfeed-YYYY-MM.html",
    "Values are taken as written (no quotes, no % expansion); \"#\" or \";\" starts a",
    "comment line. For example, Debian 12's rss-bridge served on this computer",
    "(XPath in its whitelist.txt) reading each search page as a feed:",
    "  feed_url = http://127.0.0.1:3000/?action=display&bridge=XPath&url=https%3A%2F%2F{city}.craigslist.org%2Fsearch%2F{search}&item=%2F%2Fli%5Bcontains(%40class%2C%22cl-static-search-result%22)%5D&title=.%2F%2Fdiv%5B%40class%3D%22title%22%5D&uri=.%2F%2Fa%2F%40href&_cache_timeout=300&format=Atom",
    "",
    "Exit status:",
    "  0  the run ended and every feed was read (Escape included)",
    "  2  the run ended, but at least one feed Failed or a notification could not",
    "     be sent; the report was saved",
    "  1  the run could not be done: a list missing, unreadable or with no usable",
    "     line, the report or an archive unreadable or unsavable, another run in",
    "     the folder, a malformed setting or option",
    "  130  Ctrl+C (or SIGTERM) ended the search; what was found was saved",
    "Lines that begin \"Error:\" go to standard error.",
};

}  // namespace

ProgramOptions ParseOptions(const std::vector<std::string_view>& arguments) {
  ProgramOptions options;
  // Recorded rather than acted on, so the order of the arguments does not matter: "--version
  // --help" gives kShowHelp, and a later unknown argument still refuses both.
  bool help = false;
  bool version = false;
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--no-open") {
      // Set in the result at once, so it also holds beside --help or --version, and stays false in
      // the refused result when an unknown argument follows, as with "--no-open -x".
      options.run.open_report = false;
    } else {
      // Comparison is exact, so a prefix, another case, an attached value or an empty argument
      // lands here: "--no", "--HELP", "--no-open=1" and "" are all refused. Returning at once
      // names only the first such argument.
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

std::vector<std::string_view> HelpLines() {
  // Copies only the views; the texts stay in kHelpLines.
  return std::vector<std::string_view>(std::begin(kHelpLines), std::end(kHelpLines));
}

std::string VersionLine() { return "trawlfeed " + std::string(ProgramVersion()); }

}  // namespace trawlfeed
