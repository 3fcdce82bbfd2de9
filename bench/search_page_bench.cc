// Speed of reading the service's search page, in bytes of page per second:
// a page of 360 listings of about 500 KB as the service serves it (a head
// with its style and scripts, the hub links, then the listings), and
// hostile pages: a flood of listings that never end, a flood of "<li
// class=" with no ">", and 10 MB of one div that never ends.
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "benchmark/benchmark.h"
#include "feed/feed_item.h"
#include "http/http_response.h"
#include "feed/search_page_items.h"

namespace trawlfeed {
namespace {

constexpr char kListStart[] = "<ol class=\"cl-static-search-results\">\n";

// The head of the page: its style sheet and its scripts, about 90 KB.
std::string PageHead() {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\"><head>\n<meta charset=\"UTF-8\">\n"
      "<title>SF bay area bicycles - craigslist</title>\n"
      "<link rel=\"canonical\" href=\"https://sfbay.craigslist.org/search/bia\">\n<style>\n";
  for (int i = 0; head.size() < 40000; ++i) {
    head += ".cl-search-result-" + std::to_string(i) +
            " { display: flex; margin: 0 4px; color: #333; font-size: 14px; }\n";
  }
  head += "</style>\n<script type=\"application/ld+json\" id=\"ld_searchpage_results\">{";
  for (int i = 0; head.size() < 90000; ++i) {
    head += "{\"@type\":\"ListItem\",\"position\":\"" + std::to_string(i) +
            "\",\"item\":{\"@type\":\"Product\",\"name\":\"" + ListingTitle(i) + "\"}},";
  }
  head += "}</script>\n</head>\n<body class=\"no-js\">\n<div class=\"cl-content\">\n";
  return head;
}

// One listing as the service writes it, about 1.1 KB.
std::string Listing(int i) {
  const std::string title = ListingTitle(i);
  std::string li = "  <li class=\"cl-static-search-result\" title=\"" + title +
                   "\" data-pid=\"" + std::to_string(7700000000 + i) + "\">\n"
                   "    <a href=\"" + ListingUrl(i) + "\">\n"
                   "      <div class=\"title\">" + title + "</div>\n"
                   "      <div class=\"details\">\n"
                   "        <div class=\"price\">$" + std::to_string(100 + i % 900) + "</div>\n"
                   "        <div class=\"location\">\n          oakland lake merritt\n"
                   "        </div>\n      </div>\n    </a>\n";
  // The gallery and the posting's meta data that the page holds beside.
  li += "    <div class=\"gallery\" data-ids=\"";
  while (li.size() < 900) li += "3:00" + std::to_string(i) + "_abcDEF1234_0t20ci,";
  li += "\"><span class=\"dot\">&#x2022;</span><span class=\"meta\">1 pic</span></div>\n"
        "    <div class=\"meta\"><span class=\"posted\">12/13</span><span class=\"sep\">"
        "&middot;</span><span class=\"housing\">bike</span></div>\n  </li>\n";
  return li;
}

std::string OrdinaryPage(int listings) {
  std::string page = PageHead() + kListStart +
                     "  <li class=\"cl-static-hub-links\"><div>see also</div>"
                     "<a href=\"/search/bik\">bicycles</a><a href=\"/search/bop\">parts</a></li>\n";
  for (int i = 0; i < listings; ++i) page += Listing(i);
  return page + "</ol>\n</div>\n</body>\n</html>\n";
}

void RunPage(benchmark::State& state, const std::string& page) {
  const ItemDayRules days{"2026-12-20"};
  const Url hop{true, "sfbay.craigslist.org", 443, "/search/bia?query=bike"};
  std::vector<FeedItem> items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtractSearchPageItems(page, hop, days, items));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
  state.counters["items"] = static_cast<double>(items.size());
  state.counters["doc_bytes"] = static_cast<double>(page.size());
}

void BM_SearchPage(benchmark::State& state) {
  RunPage(state, OrdinaryPage(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SearchPage)->Arg(360);

// 500 KB of "<li class=" without ends: with no ">", so that the first tag
// runs to the end (range(0) 0); as listings that never end, each a fresh one
// (1), and each with a link to resolve (2).
void BM_SearchPageLiFlood(benchmark::State& state) {
  const char* const pieces[] = {"<li class=", "<li class=\"cl-static-search-result\">",
                                "<li class=\"cl-static-search-result\"><a href=\"/x\">"};
  const std::string piece = pieces[state.range(0)];
  std::string page = PageHead() + kListStart;
  while (page.size() < 500000) page += piece;
  RunPage(state, page + "</ol>");
}
BENCHMARK(BM_SearchPageLiFlood)->Arg(0)->Arg(1)->Arg(2);

// One listing whose title div never ends: 10 MB of words, with a tag every
// 100 bytes or so.
void BM_SearchPageUnclosedDiv(benchmark::State& state) {
  std::string page = PageHead() + kListStart +
                     "<li class=\"cl-static-search-result\"><div class=\"title\">";
  while (page.size() < (size_t{10} << 20)) {
    page += "Well kept, ridden a few times, <b>pick up only</b>. Cash, no trades, no holds.\n";
  }
  RunPage(state, page);
}
BENCHMARK(BM_SearchPageUnclosedDiv);

}  // namespace
}  // namespace trawlfeed
