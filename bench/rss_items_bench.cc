// Speed of item extraction, in bytes of response per second: on a feed
// shaped like the service's RSS 1.0 answer, and on documents built so that
// a plain search from the reading point for every field would go over the
// rest of the document once per item.
#include <string>

#include "benchmark/benchmark.h"
#include "feed/feed_batch.h"
#include "feed/rss_items.h"

namespace trawlfeed {
namespace {

const char kHeaders[] =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: application/rss+xml; charset=utf-8\r\n"
    "Cache-Control: max-age=900, public\r\n"
    "Last-Modified: Sun, 13 Dec 2026 18:04:05 GMT\r\n"
    "Date: Sun, 13 Dec 2026 18:05:00 GMT\r\n"
    "Connection: close\r\n"
    "\r\n";

std::string ListingUrl(int i) {
  return "https://sfbay.craigslist.org/sfc/bik/d/san-francisco-road-bike/" +
         std::to_string(7600000000LL + i) + ".html";
}

// A search feed with `items` listings; with `date_end` false, the dates
// lack their "</dc:date>".
std::string Feed(int items, bool date_end) {
  std::string feed = kHeaders;
  feed +=
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<rdf:RDF xmlns=\"http://purl.org/rss/1.0/\" "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:enc=\"http://purl.oclc.org/net/rss_2.0/enc#\" "
      "xmlns:syn=\"http://purl.org/rss/1.0/modules/syndication/\">\n"
      "<channel rdf:about=\"https://sfbay.craigslist.org/search/bia?"
      "query=road+bike&amp;format=rss\">\n"
      "<title>craigslist sfbay | bicycles search \"road bike\"</title>\n"
      "<link>https://sfbay.craigslist.org/search/bia?query=road+bike</link>\n"
      "<description></description>\n"
      "<dc:language>en-us</dc:language>\n"
      "<dc:rights>copyright 2026 craigslist</dc:rights>\n"
      "<dc:publisher>robot@craigslist.org</dc:publisher>\n"
      "<dc:creator>robot@craigslist.org</dc:creator>\n"
      "<dc:source>https://sfbay.craigslist.org/search/bia</dc:source>\n"
      "<dc:title>craigslist sfbay | bicycles search</dc:title>\n"
      "<dc:type>Collection</dc:type>\n"
      "<syn:updateBase>2026-12-13T10:04:05-08:00</syn:updateBase>\n"
      "<syn:updateFrequency>1</syn:updateFrequency>\n"
      "<syn:updatePeriod>hourly</syn:updatePeriod>\n"
      "<items>\n<rdf:Seq>\n";
  for (int i = 0; i < items; ++i) {
    feed += "<rdf:li rdf:resource=\"" + ListingUrl(i) + "\" />\n";
  }
  feed += "</rdf:Seq>\n</items>\n</channel>\n";
  for (int i = 0; i < items; ++i) {
    std::string url = ListingUrl(i);
    std::string title = "Road bike 56cm, carbon fork, " + std::to_string(i) +
                        " - $450 (mission district)";
    feed += "<item rdf:about=\"" + url + "\">\n";
    feed += "<title><![CDATA[" + title + "]]></title>\n";
    feed += "<link>" + url + "</link>\n";
    feed +=
        "<description><![CDATA[Selling my road bike, 56cm aluminium frame "
        "with a carbon fork, 2x11 speed groupset, new tyres and brake pads "
        "this spring. Rides great, a few scratches on the top tube. Pedals "
        "not included. Cash only, pick up in the Mission, I can meet near "
        "the 16th St BART station on weekday evenings after 6pm.]]>"
        "</description>\n";
    feed += "<dc:date>2026-12-13T10:04:05-08:00";
    feed += date_end ? "</dc:date>\n" : "\n";
    feed +=
        "<dc:language>en-us</dc:language>\n"
        "<dc:rights>&amp;copy; 2026 &lt;span class=\"desktop\"&gt;"
        "craigslist&lt;/span&gt;</dc:rights>\n";
    feed += "<dc:source>" + url + "</dc:source>\n";
    feed += "<dc:title><![CDATA[" + title + "]]></dc:title>\n";
    feed += "<dc:type>text</dc:type>\n";
    feed +=
        "<enc:enclosure resource=\"https://images.craigslist.org/"
        "00a0a_1Bcd2eFgHiJ_0CI0t2_300x300.jpg\" type=\"image/jpeg\"/>\n";
    feed += "</item>\n";
  }
  feed += "</rdf:RDF>\n";
  return feed;
}

void RunExtraction(benchmark::State& state, const std::string& document) {
  FeedBatch batch;
  int items = 0;
  for (auto _ : state) {
    items = ExtractItems(document, batch);
    benchmark::DoNotOptimize(items);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document.size()));
  state.counters["items"] = items;
  state.counters["doc_bytes"] = static_cast<double>(document.size());
}

void BM_OrdinaryFeed(benchmark::State& state) {
  RunExtraction(state, Feed(static_cast<int>(state.range(0)), true));
}
BENCHMARK(BM_OrdinaryFeed)->Arg(250)->Arg(10000);

// Items without "</dc:date>": each date search has to find that the
// closing marker is missing from the rest of the document.
void BM_NoDateEnd(benchmark::State& state) {
  RunExtraction(state, Feed(static_cast<int>(state.range(0)), false));
}
BENCHMARK(BM_NoDateEnd)->Arg(250)->Arg(10000);

// Many short titles and nothing else: no "</item>" (the reading point
// moves 6 bytes per item), no "<dc:date>" and no "<link>".
void BM_TitlesOnly(benchmark::State& state) {
  std::string document = kHeaders;
  document += "<rdf:RDF><channel></channel>\n";
  for (int64_t i = 0; i < state.range(0); ++i) {
    document += "<title>Listing " + std::to_string(i) + "</title>\n";
  }
  RunExtraction(state, document);
}
BENCHMARK(BM_TitlesOnly)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace trawlfeed
