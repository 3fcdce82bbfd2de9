// Speed of item extraction, in bytes of document per second, on feeds laid
// out as RSS-Bridge serves them (RSS 2.0 and Atom), read as the program reads
// any feed (the service's layout tried first), and on hostile documents of
// those layouts: items without their closing tags, and a flood of "<".
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "benchmark/benchmark.h"
#include "feed/feed_item.h"
#include "feed/feed_items.h"
#include "testing/bridge_feeds.h"

namespace trawlfeed {
namespace {

// What a bridge's item holds beside its title and link: the listing's text
// as escaped HTML (about 600 bytes), as RSS-Bridge's Craigslist bridge puts
// the result's text, price and place in it.
std::string Content(int listing) {
  std::string text = "&lt;p&gt;&lt;b&gt;$" + std::to_string(100 + listing % 900) +
                     "&lt;/b&gt; (San Francisco)&lt;/p&gt;&lt;p&gt;";
  while (text.size() < 560) text += "Well kept, ridden a few times, pick up only. ";
  return text + "&lt;/p&gt;";
}

std::string Rfc2822(int listing) {
  return "Sun, 13 Dec 2026 " + std::to_string(10 + listing % 10) + ":04:05 +0000";
}

std::string Rfc3339(int listing) {
  return "2026-12-13T" + std::to_string(10 + listing % 10) + ":04:05+00:00";
}

// A 250-item feed of `items` listings as RSS-Bridge's Mrss format.
std::string MrssFeed(int items) {
  std::string document = MrssHead();
  for (int i = 0; i < items; ++i) {
    std::string item = MrssItem({ListingTitle(i), ListingUrl(i), Rfc2822(i), "", ""});
    const std::string description = "<description>&lt;p&gt;Listing &amp;amp; more&lt;/p&gt;";
    item.replace(item.find(description), description.size(), "<description>" + Content(i));
    document += item;
  }
  return document + MrssTail();
}

std::string AtomFeed(int items) {
  std::string document = AtomHead();
  for (int i = 0; i < items; ++i) {
    std::string entry = AtomEntry({ListingTitle(i), ListingUrl(i), Rfc3339(i), "", ""});
    const std::string content = "<content type=\"html\">&lt;p&gt;Listing&lt;/p&gt;";
    entry.replace(entry.find(content), content.size(), "<content type=\"html\">" + Content(i));
    document += entry;
  }
  return document + AtomTail();
}

void RunExtraction(benchmark::State& state, const std::string& document) {
  const ItemDayRules days{"2026-12-20"};
  std::vector<FeedItem> items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtractFeedItems(document, days, items));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document.size()));
  state.counters["items"] = static_cast<double>(items.size());
  state.counters["doc_bytes"] = static_cast<double>(document.size());
}

void BM_BridgeRss2Feed(benchmark::State& state) {
  RunExtraction(state, MrssFeed(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BridgeRss2Feed)->Arg(250);

void BM_BridgeAtomFeed(benchmark::State& state) {
  RunExtraction(state, AtomFeed(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BridgeAtomFeed)->Arg(250);

// Items that open their fields and never close them or themselves: every
// item ends where the next begins. range(0): the layout (0 RSS 2.0, 1 Atom).
void BM_BridgeUnclosedItems(benchmark::State& state) {
  const bool atom = state.range(0) == 1;
  std::string document = atom ? AtomHead() : MrssHead();
  for (int i = 0; document.size() < 300000; ++i) {
    if (atom) {
      document += "\n\t<entry>\n\t\t<title type=\"html\">" + ListingTitle(i) +
                  "\n\t\t<link rel=\"alternate\" href=\"" + ListingUrl(i) + "\">\n\t\t<published>" +
                  Rfc3339(i) + "\n\t\t<content type=\"html\">" + Content(i);
    } else {
      document += "\n\t<item>\n\t\t<title>" + ListingTitle(i) + "\n\t\t<link>" + ListingUrl(i) +
                  "\n\t\t<pubDate>" + Rfc2822(i) + "\n\t\t<description>" + Content(i);
    }
  }
  RunExtraction(state, document);
}
BENCHMARK(BM_BridgeUnclosedItems)->Arg(0)->Arg(1);

// One item, then 300,000 "<" that start no tag. range(0): the layout.
void BM_BridgeBrackets(benchmark::State& state) {
  const bool atom = state.range(0) == 1;
  const BridgeItem item = {"Listing", "http://x/1", atom ? Rfc3339(1) : Rfc2822(1), "", ""};
  std::string document = atom ? AtomHead() + AtomEntry(item) : MrssHead() + MrssItem(item);
  document.append(300000, '<');
  RunExtraction(state, document + (atom ? AtomTail() : MrssTail()));
}
BENCHMARK(BM_BridgeBrackets)->Arg(0)->Arg(1);

}  // namespace
}  // namespace trawlfeed
