// The fake feed service as a program, for the end-to-end suites and the
// offline demo:
//
//   fakefeed [--port N | --listen ADDRESS] [--log FILE] [--closed-log FILE]
//            [--tls-cert FILE --tls-key FILE [--tls-stall]] SCRIPT_FILE
//
// It listens on 127.0.0.1 (port N; 0 or none: one the system picks), or on
// the numeric ADDRESS (such as ::1) at a port the system picks, prints
// "PORT <n>" as its first line on standard output, and serves until it is
// killed. Every request (its text up to and including the blank line) is
// appended to FILE when --log is given; a line "closed" is appended to the
// --closed-log FILE each time the service has closed a connection. With --tls-cert and --tls-key (PEM
// files: the certificate with its chain, and its key), a client that opens
// a TLS handshake gets TLS on the same port, and plain requests stay plain;
// --tls-stall answers no handshake at all. The script is read again for
// every request; when its text has changed, every section starts over.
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
//   page [TITLE]        "200 OK" with the service's search page, whose
//                       listings are the "listing" lines that follow it:
//   listing TITLE|LINK|PRICE|PLACE  e.g. listing Red bike|/view/d/1|$350|oakland
//                       (PRICE and PLACE may be empty)
//   status LINE         that status line, no header and no body
//                       (e.g. status HTTP/1.1 503 Service Unavailable)
//   redirect [CODE] URL "302 Found" (or CODE: 301, 303, 307, 308) with
//                       "Location: URL"
//   fail                closes the connection at once, nothing sent
//   silent              sends nothing, holds the connection until the
//                       client closes it
// Lines that change the response just above them:
//   header LINE         adds the header line LINE (e.g. header Retry-After: 3)
//   body TEXT           appends TEXT and an LF to the body
//                       (e.g. status HTTP/1.1 200 OK, then body <html></html>)
//   bodyhex HEX         appends the bytes that HEX spells, two digits each
//                       (e.g. bodyhex fffe3c00 for a UTF-16 document), and
//                       nothing else
//   length [+N]         adds "Content-Length:" with the body's size (plus N)
//   chunked [SIZE]      sends the body in chunks of SIZE bytes (100 when not
//                       given), with "Transfer-Encoding: chunked"
//   pause-after TEXT MS sends the bytes up to the end of the first TEXT, then
//                       waits MS ms (or until the client sends or closes)
//   close-after TEXT    sends the bytes up to the end of the first TEXT in
//                       them, then closes
//   reset-after TEXT    the same, then resets the connection
//   hold                keeps the connection open after sending, until the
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
  bool page = false;  // the service's search page instead of a feed
};

const char* ReasonPhrase(const std::string& code) {
  if (code == "301") return "Moved Permanently";
  if (code == "303") return "See Other";
  if (code == "307") return "Temporary Redirect";
  if (code == "308") return "Permanent Redirect";
  return "Found";
}

FakeResponse FakeRedirectWith(const std::string& code, const std::string& url) {
  if (code == "302") return FakeRedirect(url);
  return FakeHttp("HTTP/1.1 " + code + " " + ReasonPhrase(code),
                  {"Location: " + url, "Content-Length: 0", "Connection: close"}, "");
}

// Applies a modifier line to `response`; false when `word` is none.
bool ApplyModifier(const std::string& word, const std::string& rest, FakeResponse& response) {
  if (word == "header") {
    const size_t first_end = response.bytes.find("\r\n");
    if (first_end == std::string::npos) return true;
    response.bytes.insert(first_end + 2, rest + "\r\n");
    return true;
  }
  if (word == "chunked") {
    const size_t blank = response.bytes.find("\r\n\r\n");
    if (blank == std::string::npos) return true;
    const size_t size = rest.empty() ? 100 : std::max(1L, std::atol(rest.c_str()));
    const std::string body = response.bytes.substr(blank + 4);
    std::string chunks;
    for (size_t at = 0; at < body.size(); at += size) {
      const std::string piece = body.substr(at, size);
      char line[32];
      std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
      chunks += line + piece + "\r\n";
    }
    chunks += "0\r\n\r\n";
    response.bytes =
        response.bytes.substr(0, blank + 2) + "Transfer-Encoding: chunked\r\n\r\n" + chunks;
    return true;
  }
  if (word == "pause-after") {
    const size_t blank = rest.rfind(' ');
    if (blank == std::string::npos) return true;
    const std::string text = rest.substr(0, blank);
    const size_t at = response.bytes.find(text);
    if (at == std::string::npos || text.empty()) return true;
    response.pause_at = static_cast<int>(at + text.size());
    response.pause_ms = std::atoi(rest.c_str() + blank + 1);
    return true;
  }
  if (word == "body") {
    if (response.bytes.find("\r\n\r\n") == std::string::npos) return true;
    response.bytes += rest + "\n";
    return true;
  }
  if (word == "bodyhex") {
    if (response.bytes.find("\r\n\r\n") == std::string::npos) return true;
    for (size_t at = 0; at + 1 < rest.size(); at += 2) {
      response.bytes += static_cast<char>(std::stoi(rest.substr(at, 2), nullptr, 16));
    }
    return true;
  }
  if (word == "length") {
    const size_t blank = response.bytes.find("\r\n\r\n");
    if (blank == std::string::npos) return true;
    long extra = rest.empty() ? 0 : std::atol(rest.c_str());
    const size_t body = response.bytes.size() - blank - 4;
    response.bytes.insert(blank + 2, "Content-Length: " + std::to_string(body + extra) + "\r\n");
    return true;
  }
  if (word == "close-after" || word == "reset-after") {
    const size_t at = response.bytes.find(rest);
    if (at == std::string::npos || rest.empty()) return true;
    const size_t end = at + rest.size();
    if (word == "close-after") {
      response.bytes.resize(end);
    } else {
      response.reset_after = static_cast<int>(end);
    }
    return true;
  }
  if (word == "hold") {
    response.hold_ms = kHoldUntilClosed;
    return true;
  }
  return false;
}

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
    if (in_rss) {
      script[section].push_back(rss.page ? FakeHttp("HTTP/1.1 200 OK",
                                                    {"Content-Type: text/html; charset=utf-8"},
                                                    FakeSearchPage(rss.title, rss.items))
                                         : FakeOk(FakeRssDocument(rss.title, rss.items)));
    }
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
    if (word == "listing" && in_rss && rss.page) {
      std::vector<std::string> parts;
      for (size_t at = 0;;) {
        const size_t bar = rest.find('|', at);
        parts.push_back(rest.substr(at, bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
      }
      if (parts.size() != 4) continue;
      FeedItem item{parts[0], parts[1], ""};
      item.price = parts[2];
      item.place = parts[3];
      rss.items.push_back(std::move(item));
      continue;
    }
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
    } else if (word == "rss" || word == "page") {
      in_rss = true;
      rss.page = word == "page";
      rss.title = rest.empty() ? "classified listings" : rest;
    } else if (word == "status") {
      script[section].push_back(FakeHttp(rest, {}, ""));
    } else if (word == "redirect") {
      const size_t blank = rest.find(' ');
      const std::string code = blank == 3 ? rest.substr(0, 3) : "302";
      const std::string url = blank == 3 ? rest.substr(4) : rest;
      script[section].push_back(FakeRedirectWith(code, url));
    } else if (!script[section].empty() && ApplyModifier(word, rest, script[section].back())) {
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
  std::fputs(
      "usage: fakefeed [--port N | --listen ADDRESS] [--log FILE] [--closed-log FILE]"
      " [--tls-cert FILE --tls-key FILE"
      " [--tls-stall]] SCRIPT_FILE\n",
      stderr);
  return 2;
}

int Main(int argc, char** argv) {
  int port = 0;
  std::string log_name;
  std::string closed_log_name;
  std::string listen_address;
  std::string script_name;
  FakeTlsIdentity tls;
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
    } else if (arg == "--listen" && i + 1 < argc) {
      listen_address = argv[++i];
    } else if (arg == "--log" && i + 1 < argc) {
      log_name = argv[++i];
    } else if (arg == "--closed-log" && i + 1 < argc) {
      closed_log_name = argv[++i];
    } else if (arg == "--tls-cert" && i + 1 < argc) {
      tls.certificate_file = argv[++i];
    } else if (arg == "--tls-key" && i + 1 < argc) {
      tls.key_file = argv[++i];
    } else if (arg == "--tls-stall") {
      tls.stall_handshake = true;
    } else if (script_name.empty() && !arg.empty() && arg[0] != '-') {
      script_name = arg;
    } else {
      return Usage();
    }
  }
  if (script_name.empty()) return Usage();
  const bool serve_tls = !tls.certificate_file.empty() || !tls.key_file.empty();
  if (serve_tls) {
    if (tls.certificate_file.empty() || tls.key_file.empty()) return Usage();
    if (!FakeTlsSupported() || FakeTlsSession(tls).Failed()) {
      std::fputs("fakefeed: cannot serve TLS with the given certificate and key\n", stderr);
      return 1;
    }
  }

  ScriptResponder responder(script_name, log_name);
  if (port != 0 && !listen_address.empty()) return Usage();
  FakeFeedService service(port, listen_address);
  if (!service.ok()) {
    std::fprintf(stderr, "fakefeed: cannot listen on %s\n",
                 listen_address.empty() ? "127.0.0.1" : listen_address.c_str());
    return 1;
  }
  if (serve_tls) service.SetTls(tls);
  service.SetResponder([&responder](const std::string& request, const std::string& path) {
    return responder.Respond(request, path);
  });
  if (!closed_log_name.empty()) {
    service.SetOnClosed([&closed_log_name] {
      std::ofstream log(closed_log_name, std::ios::binary | std::ios::app);
      log << "closed\n";
    });
  }
  std::printf("PORT %d\n", service.port());
  std::fflush(stdout);
  // Serves on the service's thread until the process is killed.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace
}  // namespace trawlfeed

int main(int argc, char** argv) { return trawlfeed::Main(argc, argv); }
