// Speed of item extraction, in bytes of document per second: on a feed
// shaped like the service's RSS 1.0 answer, and on documents built so that
// a plain search from the reading point for every field would go over the
// rest of the document once per item.
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "benchmark/benchmark.h"
#include "feed/feed_item.h"
#include "feed/rss1_items.h"

namespace trawlfeed {
namespace {

// A search feed with `items` listings; with `date_end` false, the dates
// lack their "</dc:date>".
std::string Feed(int items, bool date_end) {
  return FeedDocument(ListingRange(0, items), date_end);
}

// The vector of items is kept from one extraction to the next, as the run
// keeps it from feed to feed.
void RunExtraction(benchmark::State& state, const std::string& document) {
  std::vector<FeedItem> items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtractRss1Items(document, items));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document.size()));
  state.counters["items"] = static_cast<double>(items.size());
  state.counters["doc_bytes"] = static_cast<double>(document.size());
}

void BM_OrdinaryFeed(benchmark::State& state) {
  RunExtraction(state, Feed(static_cast<int>(state.range(0)), true));
}
BENCHMARK(BM_OrdinaryFeed)->Arg(25)->Arg(250)->Arg(10000);

// Items without "</dc:date>": each date search has to find that the
// closing marker is missing from the rest of the document.
void BM_NoDateEnd(benchmark::State& state) {
  RunExtraction(state, Feed(static_cast<int>(state.range(0)), false));
}
BENCHMARK(BM_NoDateEnd)->Arg(250)->Arg(10000);

// Many short titles and nothing else: no "</item>" (the reading point
// moves 6 bytes per item), no "<dc:date>" and no "<link>".
void BM_TitlesOnly(benchmark::State& state) {
  std::string document = "<rdf:RDF><channel></channel>\n";
  for (int64_t i = 0; i < state.range(0); ++i) {
    document += "<title>Listing " + std::to_string(i) + "</title>\n";
  }
  RunExtraction(state, document);
}
BENCHMARK(BM_TitlesOnly)->Arg(1000)->Arg(100000);

// One item in a sea of "<" that start no marker: every byte is a
// candidate for a marker and has to be looked at as one.
void BM_BracketsOnly(benchmark::State& state) {
  std::string document = "<rdf:RDF><channel></channel>\n";
  document += "<title>Listing</title>";
  document.append(static_cast<size_t>(state.range(0)), '<');
  RunExtraction(state, document);
}
BENCHMARK(BM_BracketsOnly)->Arg(300000);

}  // namespace
}  // namespace trawlfeed
