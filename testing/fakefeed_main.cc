// The fake feed service as a program, for the end-to-end suites and the
// offline demo:
//
//   fakefeed [--port N] [--log FILE] SCRIPT_FILE
//
// It listens on 127.0.0.1 (port N; 0 or none: one the system picks), prints
// "PORT <n>" as its first line on standard output, and serves until it is
// killed. Every request (its text up to and including the blank line) is
// appended to FILE when --log is given. The script is read again for every
// request; when its text has changed, every section starts over.
//
// Script format: lines beginning with "#" and blank lines are ignored.
//   [PATH]              starts the responses for requests of exactly PATH
//                       (e.g. [/search/sss?query=bike&format=rss])
//   [*]                 starts the responses for every other path
// Each section lists responses, served in turn; the last one repeats. A
// response starts with one of these lines:
//   rss [TITLE]         "200 OK" with an RSS document whose items are the
//                       "item" lines that follow it:
//   item TITLE|LINK|DATE  e.g. item Red bike|http://x/1.html|2026-12-13T10:04:05-08:00
//   status LINE         that status line, no header and no body
//                       (e.g. status HTTP/1.1 503 Service Unavailable)
//   redirect URL        "302 Found" with "Location: URL"
//   fail                closes the connection at once, nothing sent
//   silent              sends nothing, holds the connection until the
//                       client closes it
// A path without a section and without [*] gets "404 Not Found".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

using Script = std::map<std::string, std::vector<FakeResponse>>;

constexpr const char kDefaultSection[] = "*";

struct RssBuilder {
  std::string title;
  std::vector<FeedItem> items;
};

bool ReadWholeFile(const std::string& name, std::string* text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The sections of a script text; malformed lines are skipped.
Script ParseScript(const std::string& text) {
  Script script;
  std::string section = kDefaultSection;
  RssBuilder rss;
  bool in_rss = false;
  auto finish_rss = [&] {
    if (in_rss) script[section].push_back(FakeOk(FakeRssDocument(rss.title, rss.items)));
    in_rss = false;
    rss = RssBuilder();
  };
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (word == "item" && in_rss) {
      const size_t bar1 = rest.find('|');
      const size_t bar2 = bar1 == std::string::npos ? bar1 : rest.find('|', bar1 + 1);
      if (bar2 == std::string::npos) continue;
      rss.items.push_back(
          {rest.substr(0, bar1), rest.substr(bar1 + 1, bar2 - bar1 - 1), rest.substr(bar2 + 1)});
      continue;
    }
    finish_rss();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
    } else if (word == "rss") {
      in_rss = true;
      rss.title = rest.empty() ? "classified listings" : rest;
    } else if (word == "status") {
      script[section].push_back(FakeHttp(rest, {}, ""));
    } else if (word == "redirect") {
      script[section].push_back(FakeRedirect(rest));
    } else if (word == "fail") {
      script[section].push_back(FakeFail());
    } else if (word == "silent") {
      script[section].push_back(FakeSilent());
    }
  }
  finish_rss();
  return script;
}

// Chooses responses from the script file, read again for each request.
class ScriptResponder {
 public:
  ScriptResponder(std::string script_name, std::string log_name)
      : script_name_(std::move(script_name)), log_name_(std::move(log_name)) {}

  FakeResponse Respond(const std::string& request, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!log_name_.empty()) {
      std::ofstream log(log_name_, std::ios::binary | std::ios::app);
      log << request;
    }
    std::string text;
    if (ReadWholeFile(script_name_, &text) && text != script_text_) {
      script_text_ = text;
      script_ = ParseScript(text);
      served_.clear();
    }
    auto section = script_.find(path);
    if (section == script_.end() || section->second.empty())
      section = script_.find(kDefaultSection);
    if (section == script_.end() || section->second.empty()) {
      return FakeHttp("HTTP/1.1 404 Not Found", {"Content-Type: text/html"},
                      "<html><body>Not found</body></html>\n");
    }
    const std::vector<FakeResponse>& list = section->second;
    size_t& next = served_[section->first];
    const FakeResponse& response = list[std::min(next, list.size() - 1)];
    ++next;
    return response;
  }

 private:
  std::mutex mutex_;
  const std::string script_name_;
  const std::string log_name_;
  std::string script_text_;
  Script script_;
  std::map<std::string, size_t> served_;
};

int Usage() {
  std::fputs("usage: fakefeed [--port N] [--log FILE] SCRIPT_FILE\n", stderr);
  return 2;
}

int Main(int argc, char** argv) {
  int port = 0;
  std::string log_name;
  std::string script_name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value.empty() || value.size() > 5 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        return Usage();
      }
      port = std::atoi(value.c_str());
      if (port > 65535) return Usage();
    } else if (arg == "--log" && i + 1 < argc) {
      log_name = argv[++i];
    } else if (script_name.empty() && !arg.empty() && arg[0] != '-') {
      script_name = arg;
    } else {
      return Usage();
    }
  }
  if (script_name.empty()) return Usage();

  ScriptResponder responder(script_name, log_name);
  FakeFeedService service(port);
  if (!service.ok()) {
    std::fputs("fakefeed: cannot listen on 127.0.0.1\n", stderr);
    return 1;
  }
  service.SetResponder([&responder](const std::string& request, const std::string& path) {
    return responder.Respond(request, path);
  });
  std::printf("PORT %d\n", service.port());
  std::fflush(stdout);
  // Serves on the service's thread until the process is killed.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace
}  // namespace trawlfeed

int main(int argc, char** argv) { return trawlfeed::Main(argc, argv); }
