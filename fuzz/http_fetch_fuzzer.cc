// The response handling of one fetch, redirects included, against the fake
// feed service on 127.0.0.1. The input is the list of responses the service
// gives, one per connection in turn, cut at each "\n--8<--\n"; its first
// byte chooses the response size limit (the usual 32 MiB, or a small one).
// Whatever the responses, the fetch must end; its result must be empty or
// the whole response of its last connection; every connection after the
// first must ask for the host and path that the response before it named
// in a "Location: http://" line; and there are at most 11 connections.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "feed/http_fetch.h"
#include "fuzz/fuzz_support.h"
#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kCut = "\n--8<--\n";

std::vector<std::string> Responses(std::string_view input) {
  std::vector<std::string> responses;
  for (;;) {
    const size_t cut = input.find(kCut);
    responses.emplace_back(input.substr(0, cut));
    if (cut == std::string_view::npos) return responses;
    input.remove_prefix(cut + kCut.size());
  }
}

// The host and path of a request the fetch sent.
struct Asked {
  std::string host;
  std::string path;
};

Asked AskedBy(const std::string& request) {
  Asked asked;
  asked.path = FakeRequestPath(request);
  const std::string_view host_line = "\r\nHost: ";
  const size_t at = request.find(host_line);
  if (at != std::string::npos) {
    const size_t start = at + host_line.size();
    asked.host = request.substr(start, request.find("\r\n", start) - start);
  }
  return asked;
}

// What the service answers and what it was asked, for the current input.
struct Exchange {
  std::mutex mutex;
  std::vector<std::string> responses;
  std::vector<std::string> requests;
};

Exchange& TheExchange() {
  static Exchange exchange;
  return exchange;
}

// The service, made afresh every kInputsPerService inputs. One per input
// would leave a listening port and the closed ends of its connections
// behind every time, and the system would run out of ports within minutes;
// one for the whole run would keep every request it ever received.
constexpr int kInputsPerService = 10000;

FakeFeedService& TheService() {
  static std::unique_ptr<FakeFeedService> service;
  static int inputs = 0;
  if (!service || ++inputs == kInputsPerService) {
    inputs = 0;
    service.reset();
    service = std::make_unique<FakeFeedService>();
    Check(service->ok(), "the fake feed service did not start");
    service->SetResponder([](const std::string& request, const std::string&) {
      Exchange& exchange = TheExchange();
      std::lock_guard<std::mutex> lock(exchange.mutex);
      FakeResponse response;  // past the list: closed with nothing sent
      if (exchange.requests.size() < exchange.responses.size()) {
        response.bytes = exchange.responses[exchange.requests.size()];
      }
      exchange.requests.push_back(request);
      return response;
    });
  }
  return *service;
}

void FuzzOne(std::string_view input) {
  HttpFetchOptions options;
  if (!input.empty()) {
    options.max_response_bytes = input[0] % 2 == 0 ? int64_t{32} << 20 : 64;
    input.remove_prefix(1);
  }
  const std::vector<std::string> responses = Responses(input);
  Exchange& exchange = TheExchange();
  {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    exchange.responses = responses;
    exchange.requests.clear();
  }
  options.connect_to = ConnectTarget{"127.0.0.1", TheService().port()};
  // The service sends and closes at once; a wait this long means a hang.
  options.timeout_ms = 10000;

  const std::string result =
      HttpGetDocument("city.example", "/search/sss?query=bike&format=rss", options);

  std::vector<std::string> requests;
  {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    requests = exchange.requests;
  }
  Check(!requests.empty() && requests.size() <= 1 + kMaxRedirects,
        "the fetch made too many or no requests");
  const auto nth = [&](size_t i) { return i < responses.size() ? responses[i] : std::string(); };
  if (!result.empty()) {
    Check(result == nth(requests.size() - 1), "the result is not the last response whole", result);
    Check(static_cast<int64_t>(result.size()) <= options.max_response_bytes,
          "a response past the limit was returned");
  }
  for (size_t i = 1; i < requests.size(); ++i) {
    const Asked asked = AskedBy(requests[i]);
    const std::string& before = nth(i - 1);
    const std::string location = "\r\nLocation: http://" + asked.host + asked.path;
    Check(before.find("302 Found") != std::string::npos &&
              before.find(location) != std::string::npos && asked.path.substr(0, 1) == "/",
          "a connection that no redirect asked for", requests[i]);
  }
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
