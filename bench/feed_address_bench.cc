// Cost of the form encoding of search queries and of a whole feed address,
// for queries a user writes: plain words, words with symbols, non-ASCII
// text, and a long query.
#include <string>
#include <string_view>

#include "benchmark/benchmark.h"
#include "feed/feed_address.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kQueries[] = {
    "road bike",
    "mid-century teak dresser & nightstand (set of 2) $200",
    "caf\xc3\xa9 b\xc3\xa4r stools \xe2\x80\x93 \xc3\xa9t\xc3\xa9 2026",
    "vintage schwinn paramount campagnolo super record 1975 lugged steel "
    "road bike frame 56cm reynolds 531 tubing original paint decals "
    "excellent condition no rust pick up only oakland berkeley alameda",
};

// range(0): which query of kQueries.
void BM_EncodeQuery(benchmark::State& state) {
  const std::string_view query = kQueries[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeQuery(query));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(query.size()));
  state.counters["query_bytes"] = static_cast<double>(query.size());
}
BENCHMARK(BM_EncodeQuery)->DenseRange(0, 3);

void BM_FeedAddress(benchmark::State& state) {
  const SearchLine line{"bia", std::string(kQueries[0])};
  const FeedSearch search{"sfbay", line};
  for (auto _ : state) {
    benchmark::DoNotOptimize(FeedAddress(search));
  }
}
BENCHMARK(BM_FeedAddress);

// The same feed's address from the service's template, and from a bridge's
// template with the search as one encoded parameter.
void BM_FeedUrlTemplate(benchmark::State& state) {
  const SearchLine line{"bia", std::string(kQueries[0])};
  const FeedSearch search{"sfbay", line};
  const FeedUrlTemplate url =
      state.range(0) == 0
          ? FeedUrlTemplate()
          : *FeedUrlTemplate::Parse(
                "http://127.0.0.1:3000/?action=display&bridge=Craigslist&region={city}"
                "&search={search}&format=Atom");
  for (auto _ : state) {
    benchmark::DoNotOptimize(url.Fill(search));
  }
}
BENCHMARK(BM_FeedUrlTemplate)->Arg(0)->Arg(1);

}  // namespace
}  // namespace trawlfeed
