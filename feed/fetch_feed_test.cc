#include "feed/fetch_feed.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

TEST(IsFeedDocumentTest, OnlyRssAndAtomDocumentsAreFeeds) {
  struct Case {
    const char* document;
    bool feed;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n<rdf:RDF><channel></channel><item></item></rdf:RDF>", true},
      // A search without matches is a feed without items.
      {"<rss><channel><title>none</title></channel></rss>", true},
      {"<?xml version=\"1.0\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">", true},
      {"<feed>", true},
      {"<feed/>", true},
      {"<feed\n  xmlns=\"http://www.w3.org/2005/Atom\">", true},
      {"<feed\txmlns=\"x\">", true},
      // The service's own search page and error pages.
      {"HTTP/1.1 200 OK\r\n\r\n<!DOCTYPE html><html><title>bikes</title></html>", false},
      {"<html><body>This IP has been automatically blocked.</body></html>", false},
      {"<channel>", false},
      {"<feedback>", false},
      {"<feed", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFeedDocument(c.document), c.feed) << c.document;
}

class FetchFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service_.port()};
    options_.timeout_ms = 300;
    // Stale items that a failed fetch must not leave behind.
    items_ = {{"old", "http://x.example/1", "2026-01-01"}};
  }

  FakeFeedService service_;
  FeedUrlTemplate url_;
  const FeedSearch search_{"sfbay", "bik", "bike"};
  const ItemDayRules days_{"2026-12-13"};
  HttpFetchOptions options_;
  std::vector<FeedItem> items_;
};

TEST_F(FetchFeedTest, APageThatIsNoFeedIsAFailureAndAFeedWithoutItemsIsRead) {
  service_.Queue(FakeOk("<!DOCTYPE html><html><head><title>sfbay bikes</title></head></html>"));
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_),
            FetchOutcome::Failed(FetchFailure::kNotAFeed, 200));
  EXPECT_TRUE(items_.empty());

  service_.Queue(FakeOk(FakeRssDocument("bike", {})));
  items_ = {{"old", "http://x.example/1", "2026-01-01"}};
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), FetchOutcome::Read(200));
  EXPECT_TRUE(items_.empty());

  service_.Queue(
      FakeOk(FakeRssDocument("bike", {{"Bike", "http://sfbay.example/1.html", "2026-12-13"}})));
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), FetchOutcome::Read(200));
  EXPECT_EQ(items_, (std::vector<FeedItem>{{"Bike", "http://sfbay.example/1.html", "2026-12-13"}}));
}

std::string Request(std::string_view host_line, std::string_view path) {
  return "GET " + std::string(path) + " HTTP/1.0\r\nHost: " + std::string(host_line) +
         "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)\r\n"
         "Accept-Language: en-us\r\n\r\n";
}

// The request of a feed: today's bytes from the service's template, and the
// template's own address, port in the Host line, otherwise.
TEST_F(FetchFeedTest, TheRequestComesFromTheTemplate) {
  struct Case {
    std::string url;  // empty: the service's own
    FeedSearch search;
    std::string request;
  };
  const Case cases[] = {
      {"",
       {"sfbay", "bik", "red bike"},
       Request("sfbay.craigslist.org", "/search/bik?query=red+bike&format=rss")},
      {"",
       {"sfbay", "bia", "c++ 50%"},
       Request("sfbay.craigslist.org", "/search/bia?query=c%2B%2B+50%25&format=rss")},
      {"http://bridge.example:3000/?action=display&bridge=Craigslist&region={city}"
       "&search={search}&format=Mrss",
       {"sfbay", "bia", "c++ 50%"},
       Request("bridge.example:3000",
               "/?action=display&bridge=Craigslist&region=sfbay"
               "&search=bia%3Fquery%3Dc%252B%252B%2B50%2525&format=Mrss")},
      {"http://bridge.example?q={query}&c={category}",
       {"sfbay", "sss", "caf\xE9"},
       Request("bridge.example", "/?q=caf%E9&c=sss")},
  };
  for (const Case& c : cases) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.Queue(FakeOk(FakeRssDocument("bike", {})));
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    const FeedUrlTemplate url = c.url.empty() ? FeedUrlTemplate() : *FeedUrlTemplate::Parse(c.url);
    EXPECT_EQ(FetchFeed(url, c.search, options_, days_, items_), FetchOutcome::Read(200)) << c.url;
    EXPECT_EQ(service.Requests(), std::vector<std::string>{c.request}) << c.url;
  }
}

TEST_F(FetchFeedTest, ARefusalIsPassedOnWithNoItems) {
  service_.Queue(FakeHttp("HTTP/1.1 403 Forbidden", {},
                          FakeRssDocument("bike", {{"t", "http://l.example/", "2026-12-13"}})));
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), FetchOutcome::Refused(403));
  EXPECT_TRUE(items_.empty());
}

}  // namespace
}  // namespace trawlfeed
