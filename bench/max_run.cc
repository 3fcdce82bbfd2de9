// A whole run at the full capacities, in process, without pacing: 1,500
// cities and 100 search lines (150,000 feeds), each feed a whole response of
// 25 items served from memory and cut up by the real item extraction, the
// items drawn from 15,000 distinct listings, so every listing turns up in
// many feeds, as the results of real searches overlap. Pauses, key polls and
// the viewer launch are stubbed; console text is counted, not shown.
//
//   max_run [--cities N] [--searches N] [--items N] [--listings N]
//           [--history N] [--entry-bytes N] [--report-days N]
//
// --history N first writes a previous report of N other listings (in a
// child process, so that making it leaves no trace in the figures);
// --report-days N runs with report_days = N, and the previous report is
// then written as a run of the day before left it: its older days already
// in their monthly archives, so that the run reads them all and moves one
// day;
// --entry-bytes N makes each of its entries N bytes long (shorter links and
// titles cut or padded to fit; at least 80), instead of about 175. Prints
// one line of key=value figures: the run's CPU time (user + system) and
// wall time, the process's peak resident memory (getrusage), and the peak
// before the run started, which the served documents account for; then
// the same CPU time, wall time and page faults split at the run's console
// lines: up to "Loaded old file" (the lists and reading the report), up to
// "Found" (the search pass with its detection), and the rest (merging and
// saving the report).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/input_lists.h"
#include "app/new_entries.h"
#include "app/run_driver.h"
#include "app/run_env.h"
#include "base/sys/work_folder.h"
#include "bench/bench_data.h"
#include "feed/rss1_items.h"
#include "report/history_reader.h"
#include "report/report_archive.h"
#include "report/report_writer.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

// The shortest entry --entry-bytes makes: the date, the short link and the
// anchor's markup take 78 bytes.
constexpr int kShortestEntry = 80;

struct Options {
  int cities = 1500;
  int searches = 100;
  int items = 25;
  int listings = 15000;
  int history = 0;
  int entry_bytes = 0;  // 0: the entries as the feeds give them
  int report_days = -1;  // -1: unset
};

// The day of the run.
constexpr LocalTime kRunDay{2026, 12, 13, 14, 3, 27};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The process's CPU time (user + system), wall time and minor page faults
// at one moment.
struct Moment {
  double cpu_s = 0;
  double wall_s = 0;
  long faults = 0;

  static Moment Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now().time_since_epoch();
    return Moment{Seconds(usage.ru_utime) + Seconds(usage.ru_stime), wall.count(), usage.ru_minflt};
  }
};

// Serves the fetches in turn from a fixed set of whole responses.
class MemoryFeedEnv final : public RunEnv {
 public:
  explicit MemoryFeedEnv(const std::vector<std::string>& documents) : documents_(documents) {}

  void PrintText(std::string_view text) override {
    console_bytes_ += text.size();
    if (text.substr(0, 16) == "Loaded old file ") read_ = Moment::Now();
    if (text.substr(0, 6) == "Found ") {
      summary_ = text;
      found_ = Moment::Now();
    }
  }
  void PrintLine(std::string_view text) override {
    PrintText(text);
    PrintText("\n");
  }
  void PrintErrorLine(std::string_view text) override { PrintLine(text); }
  void SleepMs(int ms) override { paused_ms_ += ms; }
  std::string PollKey() override { return {}; }
  bool StopRequested() override { return false; }
  std::string FeedHost(const FeedSearch& search) override { return std::string(search.city); }
  FetchOutcome FetchFeed(const FeedSearch&, std::vector<FeedItem>& items) override {
    const std::string& document = documents_[fetches_ % documents_.size()];
    ++fetches_;
    if (!ExtractRss1Items(document, items)) return FetchOutcome::Failed(FailureKind::kNoAnswer);
    return FetchOutcome::Read(200);
  }
  LocalTime Now() override { return kRunDay; }
  ViewerStart LaunchViewer() override {
    ++launches_;
    return {};
  }

  const std::string& summary() const { return summary_; }
  size_t fetches() const { return fetches_; }
  size_t console_bytes() const { return console_bytes_; }
  long long paused_ms() const { return paused_ms_; }
  int launches() const { return launches_; }
  // When the report had been read, and when the pass had ended; those of
  // the start when the run printed no such line.
  const Moment& read() const { return read_; }
  const Moment& found() const { return found_; }
  // Sets both to now, the start of the run.
  void ResetMoments() { read_ = found_ = Moment::Now(); }

 private:
  const std::vector<std::string>& documents_;
  size_t fetches_ = 0;
  size_t console_bytes_ = 0;
  long long paused_ms_ = 0;
  int launches_ = 0;
  std::string summary_;
  Moment read_ = Moment::Now();
  Moment found_ = read_;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    int* target = arg == "--cities"        ? &options->cities
                  : arg == "--searches"    ? &options->searches
                  : arg == "--items"       ? &options->items
                  : arg == "--listings"    ? &options->listings
                  : arg == "--history"     ? &options->history
                  : arg == "--entry-bytes" ? &options->entry_bytes
                  : arg == "--report-days" ? &options->report_days
                                           : nullptr;
    if (target == nullptr || i + 1 >= argc) return false;
    *target = std::atoi(argv[++i]);
    if (*target < 0) return false;
  }
  return options->cities > 0 && options->searches > 0 && options->items > 0 &&
         options->listings >= options->items &&
         (options->entry_bytes == 0 || options->entry_bytes >= kShortestEntry);
}

double PeakMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// The entries of `listings` as the feeds give them, or with `entry_bytes`
// bytes each: a short link (52 bytes) and the title cut or padded to fit.
std::vector<std::string> PreviousEntries(const std::vector<int>& listings, int entry_bytes) {
  if (entry_bytes == 0) return ListingEntries(listings);
  std::vector<std::string> entries;
  entries.reserve(listings.size());
  for (FeedItem item : ListingItems(listings)) {
    item.link = "https://sfbay.craigslist.org/sfc/bik/" +
                std::to_string(7600000000LL + listings[entries.size()]) + ".html";
    const size_t frame = ComposeEntry(FeedItem("", item.link, item.date)).size();
    item.title.resize(static_cast<size_t>(entry_bytes) - frame, '.');
    entries.push_back(ComposeEntry(item));
  }
  return entries;
}

// Writes a previous report of options.history listings the feeds never
// serve (so all of them stay old), in a child process: the memory it takes
// is not this process's.
bool WritePreviousReport(const Options& options) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const ReportHistory history(
        PreviousEntries(ListingRange(options.listings, options.history), options.entry_bytes));
    SystemWorkFolder folder;
    ReportArchives archives;
    archives.report_size = history.size();
    if (options.report_days >= 0) {
      archives.first_day_kept = FirstDayKept(kRunDay, options.report_days + 1);
    }
    const bool written = WriteReport(folder, history, {}, SearchTally(),
                                     "<h3>Trawlfeed build for 12-12-2026 at 09:00:00</h3>",
                                     "Trawlfeed report, 12-12-2026 at 09:00:00, 0 new",
                                     options.report_days >= 0 ? &archives : nullptr)
                             .ok();
    _exit(written ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(
        "usage: max_run [--cities N] [--searches N] [--items N] "
        "[--listings N] [--history N] [--entry-bytes N] [--report-days N]\n",
        stderr);
    return 2;
  }

  // Document d holds listings d, d + D, d + 2D, ... (D documents in all):
  // each feed spans many days, and together the documents hold every
  // listing once.
  const int document_count = options.listings / options.items;
  std::vector<std::string> documents;
  size_t document_bytes = 0;
  for (int d = 0; d < document_count; ++d) {
    std::vector<int> listings;
    for (int i = 0; i < options.items; ++i) listings.push_back(d + i * document_count);
    documents.push_back(FeedResponse(listings));
    document_bytes += documents.back().size();
  }

  ScopedWorkDir work_dir;
  std::string cities;
  for (int c = 0; c < options.cities; ++c) cities += "city" + std::to_string(c) + "\r\n";
  WriteFileBytes(std::string(kCitiesFile), cities);
  static constexpr const char* kCategories[] = {"bia", "sss", "fua", "cta", "ela"};
  std::string searches;
  for (int s = 0; s < options.searches; ++s) {
    searches += std::string(kCategories[s % 5]) + ", road bike " + std::to_string(s) + "\r\n";
  }
  WriteFileBytes(std::string(kSearchFile), searches);
  if (options.history > 0 && !WritePreviousReport(options)) {
    std::fputs("max_run: cannot write the previous report\n", stderr);
    return 1;
  }

  // The report's files (it and its archives) and when each was written, to
  // tell which the run rewrote.
  const auto report_files = [&work_dir] {
    std::map<std::string, std::filesystem::file_time_type> files;
    for (const auto& file : std::filesystem::directory_iterator(work_dir.path())) {
      const std::string name = file.path().filename().string();
      if (name.rfind("trawlfeed", 0) == 0 && name.size() > 5 &&
          name.substr(name.size() - 5) == ".html") {
        files[name] = file.last_write_time();
      }
    }
    return files;
  };
  const auto files_before = report_files();

  MemoryFeedEnv env(documents);
  SystemWorkFolder folder;
  const double peak_before = PeakMib();
  const Moment start = Moment::Now();
  env.ResetMoments();
  RunOptions run_options;
  run_options.open_report = true;
  if (options.report_days >= 0) run_options.report_days = options.report_days;
  const int status = RunDriver(env, folder, run_options);
  const Moment end = Moment::Now();
  const double peak = PeakMib();
  const Moment& read = env.read();
  const Moment& found = env.found();
  const size_t report_bytes = ReadFileBytes(work_dir.path() / kReportFile).size();
  size_t all_bytes = 0;
  size_t rewritten_bytes = 0;
  int archives = 0;
  for (const auto& [name, time] : report_files()) {
    const size_t bytes = std::filesystem::file_size(work_dir.path() / name);
    all_bytes += bytes;
    archives += name != kReportFile;
    const auto before = files_before.find(name);
    if (before == files_before.end() || before->second != time) rewritten_bytes += bytes;
  }

  std::printf(
      "feeds=%zu status=%d summary=\"%s\" report_bytes=%zu archives=%d all_bytes=%zu "
      "rewritten_bytes=%zu launches=%d "
      "console_bytes=%zu paused_s=%lld documents=%d document_mib=%.1f "
      "cpu_s=%.3f wall_s=%.3f peak_rss_mib=%.1f peak_rss_before_run_mib=%.1f "
      "read_cpu_s=%.3f read_wall_s=%.3f read_faults=%ld "
      "pass_cpu_s=%.3f pass_wall_s=%.3f pass_faults=%ld "
      "write_cpu_s=%.3f write_wall_s=%.3f write_faults=%ld\n",
      env.fetches(), status, env.summary().c_str(), report_bytes, archives, all_bytes,
      rewritten_bytes, env.launches(),
      env.console_bytes(), env.paused_ms() / 1000, document_count,
      static_cast<double>(document_bytes) / (1024.0 * 1024.0), end.cpu_s - start.cpu_s,
      end.wall_s - start.wall_s, peak, peak_before, read.cpu_s - start.cpu_s,
      read.wall_s - start.wall_s, read.faults - start.faults, found.cpu_s - read.cpu_s,
      found.wall_s - read.wall_s, found.faults - read.faults, end.cpu_s - found.cpu_s,
      end.wall_s - found.wall_s, end.faults - found.faults);
  return status;
}

}  // namespace
}  // namespace trawlfeed

int main(int argc, char** argv) { return trawlfeed::Main(argc, argv); }
