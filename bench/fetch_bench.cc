// Cost of one whole fetch of the ordinary 250-item feed (about 307 KB)
// from the in-process fake feed service on 127.0.0.1, by the route a feed
// takes: plain http; http, a redirect, http again; and http, a 301, then
// https (TCP connect, the TLS handshake with the certificate checks against
// the test CA, the request, the response decrypted). The last two differ
// only in the second hop's TLS, so their difference is the cost of TLS.
// Wall time, since the fetch waits on the service's thread.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/sys/tls.h"
#include "bench/bench_data.h"
#include "benchmark/benchmark.h"
#include "feed/feed_document.h"
#include "http/http_fetch.h"
#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

std::string CertFile(const char* name) {
  return std::string(TRAWLFEED_SOURCE_DIR) + "/testing/certs/" + name;
}

// How the fetch reaches the feed: the first hop is always plain http.
enum class Route { kHttp, kHttpToHttp, kHttpToHttps };

// range(0): the Route.
void BM_Fetch250(benchmark::State& state) {
  const Route route = static_cast<Route>(state.range(0));
  const std::string feed = FeedResponse(ListingRange(0, 250));
  const std::string body = feed.substr(HeadEnd(feed));
  FakeFeedService service;
  if (!service.ok()) {
    state.SkipWithError("the fake feed service did not start");
    return;
  }
  HttpFetchOptions options;
  options.connect_to = ConnectTarget{"127.0.0.1", service.port()};
  // As a feed is fetched: whole once its root element has ended.
  options.document_end = FeedDocumentEnd;
  if (route == Route::kHttpToHttps) {
    if (!FakeTlsSupported()) {
      state.SkipWithError("no TLS in the fake feed service");
      return;
    }
    service.SetTls(FakeTlsIdentity{CertFile("good.pem"), CertFile("server.key")});
    std::optional<TrustAnchors> anchors = LoadTrustAnchors(CertFile("ca.ca.pem"));
    if (!anchors) {
      state.SkipWithError("the test CA did not load");
      return;
    }
    options.trust = std::make_shared<const TrustAnchors>(std::move(*anchors));
  }
  FakeResponse whole;
  whole.bytes = feed;
  const FakeResponse to_http = FakeRedirect("http://sfbay.example/feed");
  const FakeResponse to_https =
      FakeHttp("HTTP/1.1 301 Moved Permanently",
               {"Location: https://localhost/feed", "Content-Length: 0", "Connection: close"}, "");
  service.SetResponder(
      [whole, to_http, to_https, route](const std::string&, const std::string& path) {
        if (path == "/feed") return whole;
        return route == Route::kHttpToHttps ? to_https : to_http;
      });
  const char* first_path = route == Route::kHttp ? "/feed" : "/search/bik?query=road+bike";

  for (auto _ : state) {
    const HttpDocument got = HttpGetDocument("sfbay.example", first_path, options);
    if (got.response.body != body) {
      state.SkipWithError("the fetch did not give the whole feed");
      break;
    }
  }
  state.counters["response_bytes"] = static_cast<double>(feed.size());
  // Per fetch: 1 over http, 2 with a redirect, one of them TLS over https.
  const double fetches = static_cast<double>(state.iterations());
  state.counters["connections"] = service.Connections() / fetches;
  state.counters["tls_connections"] = service.TlsConnections() / fetches;
}
BENCHMARK(BM_Fetch250)
    ->ArgName("route")
    ->Arg(static_cast<int>(Route::kHttp))
    ->Arg(static_cast<int>(Route::kHttpToHttp))
    ->Arg(static_cast<int>(Route::kHttpToHttps))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trawlfeed
