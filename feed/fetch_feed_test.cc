#include "feed/fetch_feed.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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
      {"<rdf:RDF><channel></channel><item></item></rdf:RDF>", true},
      // A search without matches is a feed without items.
      {"<rss><channel><title>none</title></channel></rss>", true},
      {"<?xml version=\"1.0\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">", true},
      {"<feed>", true},
      {"<feed/>", true},
      {"<feed\n  xmlns=\"http://www.w3.org/2005/Atom\">", true},
      {"<feed\txmlns=\"x\">", true},
      // The service's own search page and error pages.
      {"<!DOCTYPE html><html><title>bikes</title></html>", false},
      {"<html><body>This IP has been automatically blocked.</body></html>", false},
      {"<channel>", false},
      {"<feedback>", false},
      {"<feed", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFeedDocument(c.document), c.feed) << c.document;
}

TEST(FetchOutcomeTest, OnlyARefusalOfTheRequestItselfIsFinal) {
  for (int status : {400, 401, 403, 404, 405, 410, 451, 499}) {
    EXPECT_TRUE(FetchOutcome::Refused(status).IsFinal()) << status;
  }
  for (int status : {100, 300, 304, 408, 429, 500, 502, 503, 599}) {
    EXPECT_FALSE(FetchOutcome::Refused(status).IsFinal()) << status;
  }
  EXPECT_FALSE(FetchOutcome::Failed(FailureKind::kNoAnswer).IsFinal());
  EXPECT_FALSE(FetchOutcome::Failed(FailureKind::kNotAFeed).IsFinal());
  // The service's block stands whatever its status; asking again prolongs it.
  for (int status : {200, 403, 429, 503}) {
    EXPECT_TRUE(FetchOutcome::Failed(FailureKind::kBlocked, status).IsFinal()) << status;
  }
  EXPECT_TRUE(FetchOutcome::Failed(FailureKind::kNoSuchSearch, 404).IsFinal());
}

TEST(FetchOutcomeTest, EveryFailureHasItsOwnReason) {
  EXPECT_EQ(FailureReason(FetchOutcome::Refused(403)), "HTTP 403");
  EXPECT_EQ(FailureReason(FetchOutcome::Refused(503, 5)), "HTTP 503");
  EXPECT_EQ(FailureReason(FetchOutcome::Failed(FailureKind::kNotAFeed)), "not a feed");
  EXPECT_EQ(FailureReason(FetchOutcome::Failed(FailureKind::kBridgeError)), "bridge error");
  EXPECT_EQ(FailureReason(FetchOutcome::Failed(FailureKind::kBlocked, 429)),
            "blocked by Craigslist");
  EXPECT_EQ(FailureReason(FetchOutcome::Failed(FailureKind::kNoSuchSearch, 404)),
            "HTTP 404: no such search; check the category");
  std::vector<FailureKind> failures;
  for (int kind = static_cast<int>(FailureKind::kUnknownHost);
       kind <= static_cast<int>(FailureKind::kInterrupted); ++kind) {
    failures.push_back(static_cast<FailureKind>(kind));
  }
  for (int kind = static_cast<int>(FailureKind::kNotAFeed);
       kind <= static_cast<int>(FailureKind::kNoSuchSearch); ++kind) {
    failures.push_back(static_cast<FailureKind>(kind));
  }
  std::set<std::string> reasons;
  for (const FailureKind& failure : failures) {
    const std::string reason = FailureReason(FetchOutcome::Failed(failure, 500));
    EXPECT_FALSE(reason.empty()) << reason;
    EXPECT_EQ(reason.find_first_of("()\r\n"), std::string::npos) << reason;
    EXPECT_TRUE(reasons.insert(reason).second) << reason;
  }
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
  const SearchLine line_{"bik", "bike"};
  const FeedSearch search_{"sfbay", line_};
  const SearchLine lock_{"sss", "lock"};
  const ItemDayRules days_{"2026-12-13"};
  HttpFetchOptions options_;
  std::vector<FeedItem> items_;
};

TEST_F(FetchFeedTest, APageThatIsNoFeedIsAFailureAndAFeedWithoutItemsIsRead) {
  service_.Queue(FakeOk("<!DOCTYPE html><html><head><title>sfbay bikes</title></head></html>"));
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_),
            FetchOutcome::Failed(FailureKind::kNotAFeed, 200));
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
    SearchLine line;  // of the city sfbay
    std::string request;
  };
  const Case cases[] = {
      {"",
       {"bik", "red bike"},
       Request("sfbay.craigslist.org", "/search/bik?query=red+bike&format=rss")},
      {"",
       {"bia", "c++ 50%"},
       Request("sfbay.craigslist.org", "/search/bia?query=c%2B%2B+50%25&format=rss")},
      {"http://bridge.example:3000/?action=display&bridge=Craigslist&region={city}"
       "&search={search}&format=Mrss",
       {"bia", "c++ 50%"},
       Request("bridge.example:3000",
               "/?action=display&bridge=Craigslist&region=sfbay"
               "&search=bia%3Fquery%3Dc%252B%252B%2B50%2525&format=Mrss")},
      {"http://bridge.example?q={query}&c={category}",
       {"sss", "caf\xE9"},
       Request("bridge.example", "/?q=caf%E9&c=sss")},
  };
  for (const Case& c : cases) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.Queue(FakeOk(FakeRssDocument("bike", {})));
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    const FeedUrlTemplate url = c.url.empty() ? FeedUrlTemplate() : *FeedUrlTemplate::Parse(c.url);
    EXPECT_EQ(FetchFeed(url, {"sfbay", c.line}, options_, days_, items_), FetchOutcome::Read(200))
        << c.url;
    EXPECT_EQ(service.Requests(), std::vector<std::string>{c.request}) << c.url;
  }
}

TEST_F(FetchFeedTest, ARefusalIsPassedOnWithNoItems) {
  service_.Queue(FakeHttp("HTTP/1.1 403 Forbidden", {},
                          FakeRssDocument("bike", {{"t", "http://l.example/", "2026-12-13"}})));
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), FetchOutcome::Refused(403));
  EXPECT_TRUE(items_.empty());
}

// A listing of the service's search page, as ExtractSearchPageItems gives
// it: known by link and title, dated the day of the run.
FeedItem PageListing(std::string title, std::string link, std::string price, std::string place) {
  FeedItem item{std::move(title), std::move(link), "2026-12-13", ItemIdentity::kLinkAndTitle};
  item.price = std::move(price);
  item.place = std::move(place);
  return item;
}

constexpr char kBikeFeed[] = "/search/bik?query=bike&format=rss";
constexpr char kBikePage[] = "/search/bik?query=bike";
constexpr char kLockFeed[] = "/search/sss?query=lock&format=rss";
constexpr char kLockPage[] = "/search/sss?query=lock";

FakeResponse PageAnswer(const std::vector<FeedItem>& listings) {
  return FakeHttp("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                  FakeSearchPage("sfbay bikes", listings));
}

// The service refuses its feed address in each way it has been seen to: the
// same attempt reads the search page, and the run's next feed asks its page
// alone.
TEST_F(FetchFeedTest, ARefusedServiceFeedIsReadFromItsSearchPage) {
  const FakeResponse refusals[] = {
      FakeHttp("HTTP/1.1 403 Forbidden", {}, "<html>blocked</html>"),
      FakeHttp("HTTP/1.1 404 Not Found", {}, ""),
      FakeHttp("HTTP/1.1 410 Gone", {}, ""),
      FakeOk("<!DOCTYPE html><html><body>no feed here</body></html>"),
  };
  for (const FakeResponse& refusal : refusals) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    service.Route(kBikeFeed, refusal);
    service.Route(kBikePage,
                  PageAnswer({PageListing("Fixie &amp; lock", "/view/d/1", "$350", "oakland"),
                              PageListing("Cruiser", "https://x.example/2", "", "")}));
    service.Route(kLockPage, PageAnswer({PageListing("U-lock", "/view/d/3", "$20", "")}));
    // Were the refused address asked again, it would answer with a feed.
    service.Route(kLockFeed,
                  FakeOk(FakeRssDocument("lock", {{"Chain", "http://sfbay.example/4.html",
                                                   "2026-12-12"}})));
    ServiceFeeds feeds;
    EXPECT_EQ(feeds.Fetch(search_, options_, days_, items_), FetchOutcome::Read(200))
        << refusal.bytes;
    EXPECT_EQ(items_, (std::vector<FeedItem>{
                          PageListing("Fixie &amp; lock", "http://sfbay.craigslist.org/view/d/1",
                                      "$350", "oakland"),
                          PageListing("Cruiser", "https://x.example/2", "", "")}));
    EXPECT_TRUE(feeds.reads_pages());
    EXPECT_EQ(feeds.Fetch({"sfbay", lock_}, options_, days_, items_), FetchOutcome::Read(200));
    EXPECT_EQ(items_, (std::vector<FeedItem>{PageListing(
                          "U-lock", "http://sfbay.craigslist.org/view/d/3", "$20", "")}));
    EXPECT_EQ(service.Requests(),
              (std::vector<std::string>{Request("sfbay.craigslist.org", kBikeFeed),
                                        Request("sfbay.craigslist.org", kBikePage),
                                        Request("sfbay.craigslist.org", kLockPage)}));
  }
}

TEST_F(FetchFeedTest, WhenTheFeedAddressIsNotRefusedThePageIsNotAsked) {
  struct Case {
    FakeResponse feed_answer;
    FetchOutcome outcome;
  };
  const Case cases[] = {
      {FakeOk(FakeRssDocument("bike", {{"Bike", "http://sfbay.example/1.html", "2026-12-12"}})),
       FetchOutcome::Read(200)},
      // Busy, or failing for a while: the feed is tried again as usual.
      {FakeHttp("HTTP/1.1 503 Service Unavailable", {"Retry-After: 3"}, ""),
       FetchOutcome::Refused(503, 3)},
      {FakeHttp("HTTP/1.1 500 Internal Server Error", {}, ""), FetchOutcome::Refused(500)},
      {FakeHttp("HTTP/1.1 429 Too Many Requests", {}, ""), FetchOutcome::Refused(429)},
  };
  for (const Case& c : cases) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    service.Route(kBikeFeed, c.feed_answer);
    service.Route(kBikePage, PageAnswer({PageListing("Page bike", "/view/d/1", "", "")}));
    ServiceFeeds feeds;
    EXPECT_EQ(feeds.Fetch(search_, options_, days_, items_), c.outcome) << c.feed_answer.bytes;
    EXPECT_FALSE(feeds.reads_pages());
    EXPECT_EQ(service.Requests(),
              std::vector<std::string>{Request("sfbay.craigslist.org", kBikeFeed)});
  }
}

// The page's own failure is the feed's, and the run keeps asking the feed
// address first until a page was read.
TEST_F(FetchFeedTest, APageThatFailsTooFailsTheFeed) {
  service_.Route(kBikeFeed, FakeHttp("HTTP/1.1 403 Forbidden", {}, ""));
  service_.Route(kBikePage, FakeHttp("HTTP/1.1 403 Forbidden", {}, "<html>blocked</html>"));
  service_.Route(kBikePage, FakeHttp("HTTP/1.1 503 Service Unavailable", {}, ""));
  service_.Route(kBikePage, FakeOk("<html><body>please wait</body></html>"));
  ServiceFeeds feeds;
  EXPECT_EQ(feeds.Fetch(search_, options_, days_, items_), FetchOutcome::Refused(403));
  EXPECT_TRUE(items_.empty());
  EXPECT_EQ(feeds.Fetch(search_, options_, days_, items_), FetchOutcome::Refused(503));
  EXPECT_EQ(feeds.Fetch(search_, options_, days_, items_),
            FetchOutcome::Failed(FailureKind::kNotAFeed, 200));
  EXPECT_FALSE(feeds.reads_pages());
  EXPECT_EQ(service_.Requests().size(), 6u);
}

constexpr char kBlockPage[] =
    "<!DOCTYPE html><html><head><title>blocked</title></head><body>\n"
    "<p>This IP has been automatically blocked.\n"
    "If you have questions, please email: blocks@example.org</p></body></html>";

// The service's page saying that it has blocked this address is the feed's
// block in whatever status it comes, on the feed address or on the search
// page; a block on the feed address asks no page, which it would block
// too, and the answer is not asked again.
TEST_F(FetchFeedTest, TheServicesBlockPageIsABlockInAnyStatus) {
  for (const char* status_line :
       {"HTTP/1.1 200 OK", "HTTP/1.1 403 Forbidden", "HTTP/1.1 429 Too Many Requests"}) {
    SCOPED_TRACE(status_line);
    const FakeResponse block = FakeHttp(status_line, {"Retry-After: 5"}, kBlockPage);
    const int status = std::atoi(status_line + 9);
    const FetchOutcome blocked = FetchOutcome::Failed(FailureKind::kBlocked, status);
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    service.Route(kBikeFeed, block);
    service.Route(kBikePage, PageAnswer({PageListing("Bike", "/view/d/1", "", "")}));
    ServiceFeeds feeds;
    EXPECT_EQ(feeds.Fetch(search_, options_, days_, items_), blocked);
    EXPECT_TRUE(items_.empty());
    EXPECT_EQ(service.Requests(),
              std::vector<std::string>{Request("sfbay.craigslist.org", kBikeFeed)});

    // The search page, which the run reads once the feed address is
    // refused, blocks the same way.
    FakeFeedService page_service;
    ASSERT_TRUE(page_service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", page_service.port()};
    page_service.Route(kLockFeed, FakeHttp("HTTP/1.1 404 Not Found", {}, ""));
    page_service.Route(kLockPage, PageAnswer({}));
    page_service.Route(kBikePage, block);
    ServiceFeeds pages;
    EXPECT_EQ(pages.Fetch({"sfbay", lock_}, options_, days_, items_), FetchOutcome::Read(200));
    EXPECT_EQ(pages.Fetch(search_, options_, days_, items_), blocked);
    EXPECT_TRUE(items_.empty());
  }
}

// A block or a 404 speaks for the service only from the service's own
// host; from a user's own address they are that address's answers.
TEST_F(FetchFeedTest, BlockAndNoSuchSearchComeFromTheServicesHostAlone) {
  const FeedUrlTemplate bridge =
      *FeedUrlTemplate::Parse("http://bridge.example:3000/?city={city}&search={search}");
  const FeedUrlTemplate service_own =
      *FeedUrlTemplate::Parse("http://{city}.CraigsList.org/search/{category}?query={query}");
  const FeedUrlTemplate lookalike =
      *FeedUrlTemplate::Parse("http://{city}craigslist.org.example/search/{category}");
  const FakeResponse not_found = FakeHttp("HTTP/1.1 404 Not Found", {}, "<html>no</html>");
  struct Case {
    const char* name;
    const FeedUrlTemplate& url;
    FakeResponse answer;
    FetchOutcome outcome;
    std::string reason;
  };
  const Case cases[] = {
      {"the service's 404", url_, not_found, FetchOutcome::Failed(FailureKind::kNoSuchSearch, 404),
       "HTTP 404: no such search; check the category"},
      {"a bridge's 404", bridge, not_found, FetchOutcome::Refused(404), "HTTP 404"},
      {"a look-alike host's 404", lookalike, not_found, FetchOutcome::Refused(404), "HTTP 404"},
      {"a bridge's block page", bridge, FakeHttp("HTTP/1.1 403 Forbidden", {}, kBlockPage),
       FetchOutcome::Refused(403), "HTTP 403"},
      {"a bridge's block page, 200", bridge, FakeOk(kBlockPage),
       FetchOutcome::Failed(FailureKind::kNotAFeed, 200), "not a feed"},
      {"a user's address on the service", service_own,
       FakeHttp("HTTP/1.1 403 Forbidden", {}, kBlockPage),
       FetchOutcome::Failed(FailureKind::kBlocked, 403), "blocked by Craigslist"},
      // Other refusals of the service, and other pages, are as they were.
      {"the service's 403", url_, FakeHttp("HTTP/1.1 403 Forbidden", {}, "<html>no</html>"),
       FetchOutcome::Refused(403), "HTTP 403"},
      {"the service's 410", url_, FakeHttp("HTTP/1.1 410 Gone", {}, ""), FetchOutcome::Refused(410),
       "HTTP 410"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    service.SetFallback(c.answer);
    const FetchOutcome outcome = FetchFeed(c.url, search_, options_, days_, items_);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(FailureReason(outcome), c.reason);
    EXPECT_TRUE(items_.empty());
  }
}

// A page holding the list but no listing is a search without matches; a
// list that never ends may have lost listings.
TEST_F(FetchFeedTest, APageWithAnEmptyListIsReadAndACutListIsCutShort) {
  service_.Queue(PageAnswer({}));
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), FetchOutcome::Read(200));
  EXPECT_TRUE(items_.empty());

  std::string page = FakeSearchPage("bikes", {PageListing("Bike", "/view/d/1", "$5", "")});
  page.resize(page.find("</ol>"));
  service_.Queue(FakeHttp("HTTP/1.1 200 OK", {}, page));
  items_ = {{"old", "http://x.example/1", "2026-01-01"}};
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_),
            FetchOutcome::Failed(FailureKind::kCutShort, 200));
  EXPECT_TRUE(items_.empty());
}

// A user's address is read as it is: a refusal there is the feed's failure,
// and a template naming the page reads the page.
TEST_F(FetchFeedTest, AUsersAddressHasNoFallback) {
  service_.Route("/search/bik?query=bike&format=rss", FakeHttp("HTTP/1.1 403 Forbidden", {}, ""));
  service_.Route(kBikePage, PageAnswer({PageListing("Bike", "/view/d/1", "$5", "")}));
  const FeedUrlTemplate feed = *FeedUrlTemplate::Parse(
      "http://{city}.craigslist.org/search/{category}?query={query}&format=rss");
  EXPECT_EQ(FetchFeed(feed, search_, options_, days_, items_), FetchOutcome::Refused(403));
  const FeedUrlTemplate page =
      *FeedUrlTemplate::Parse("http://{city}.craigslist.org/search/{category}?query={query}");
  EXPECT_EQ(FetchFeed(page, search_, options_, days_, items_), FetchOutcome::Read(200));
  EXPECT_EQ(items_, (std::vector<FeedItem>{
                        PageListing("Bike", "http://sfbay.craigslist.org/view/d/1", "$5", "")}));
  EXPECT_EQ(service_.Requests().size(), 2u);
}

// Every feed's text reaches the report in UTF-8, whatever the feed's
// declared encoding; one the tool does not convert is kept as it came.
TEST_F(FetchFeedTest, ItemTextIsTurnedIntoUtf8FromTheDeclaredEncoding) {
  const std::string latin1_feed =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
      FakeRssDocument("bike", {{"Caf\xE9 racer", "http://sfbay.example/1.html", "2026-12-13"}})
          .substr(std::string_view("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n").size());
  struct Case {
    FakeResponse answer;
    std::string title;
  };
  const Case cases[] = {
      {FakeHttp("HTTP/1.1 200 OK", {"Content-Type: application/rss+xml"}, latin1_feed),
       "Caf\xC3\xA9 racer"},
      {FakeHttp("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                FakeSearchPage("x", {PageListing("Caf\xC3\xA9 racer", "/1", "", "")})),
       "Caf\xC3\xA9 racer"},
      {FakeHttp("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=iso-8859-1"},
                FakeSearchPage("x", {PageListing("Caf\xE9 racer", "/1", "", "")})),
       "Caf\xC3\xA9 racer"},
      // Invalid bytes in a UTF-8 document.
      {FakeOk(FakeRssDocument("bike", {{"Caf\xE9 racer", "http://x.example/1", "2026-12-13"}})),
       "Caf\xEF\xBF\xBD racer"},
      {FakeHttp("HTTP/1.1 200 OK", {"Content-Type: text/xml; charset=Shift_JIS"},
                "<rss><channel><item><title>\x83\x4E</title><link>http://x.example/1</link>"
                "</item></channel></rss>"),
       "\x83\x4E"},
  };
  for (const Case& c : cases) {
    service_.Queue(c.answer);
    EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), FetchOutcome::Read(200));
    ASSERT_EQ(items_.size(), 1u) << c.answer.bytes;
    EXPECT_EQ(items_[0].title, c.title) << c.answer.bytes;
  }
}

// A feed in UTF-16, with its mark or declared without one, is read as its
// text, whatever its answer's charset says.
TEST_F(FetchFeedTest, AFeedInUtf16IsRead) {
  const std::string feed = FakeRssDocument(
      "bike", {{"Caf\xC3\xA9 \xE2\x82\xAC" "5", "http://sfbay.example/1.html", "2026-12-13"}});
  const auto utf16 = [&](bool big_end_first, bool mark) {
    std::string text = feed;
    const size_t declared = text.find("utf-8");
    text.replace(declared, 5, "UTF-16");
    std::string bytes = mark ? (big_end_first ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (size_t i = 0; i < text.size(); ++i) {
      // The few non-ASCII characters of the title, by their code units.
      uint32_t unit = static_cast<unsigned char>(text[i]);
      if (text.compare(i, 2, "\xC3\xA9") == 0) unit = 0xE9, ++i;
      if (text.compare(i, 3, "\xE2\x82\xAC") == 0) unit = 0x20AC, i += 2;
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += big_end_first ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  for (const auto& [big_end_first, mark] : {std::pair{false, true}, std::pair{true, true},
                                           std::pair{false, false}, std::pair{true, false}}) {
    service_.Queue(FakeHttp("HTTP/1.1 200 OK", {"Content-Type: text/xml; charset=ISO-8859-1"},
                            utf16(big_end_first, mark)));
    EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), FetchOutcome::Read(200));
    EXPECT_EQ(items_, (std::vector<FeedItem>{{"Caf\xC3\xA9 \xE2\x82\xAC" "5",
                                              "http://sfbay.example/1.html", "2026-12-13"}}))
        << big_end_first << mark;
  }
}

// The bytes of ASCII `text` in UTF-16, `big_end_first` or the other, after
// its byte-order mark when `mark`.
std::string AsciiInUtf16(std::string_view text, bool big_end_first, bool mark) {
  std::string bytes = mark ? (big_end_first ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : text) bytes += big_end_first ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

// A feed or a page in UTF-16 ends where its document ends, as one in UTF-8
// does: one cut short, whatever its framing says, is cut short, never a
// feed of fewer listings and never an empty one.
TEST_F(FetchFeedTest, AUtf16DocumentCutShortIsCutShort) {
  std::string feed = FakeRssDocument("bike", {{"Bike", "http://sfbay.example/1.html", "2026-12-13"},
                                              {"Lock", "http://sfbay.example/2.html", "2026-12-13"}});
  feed.replace(feed.find("utf-8"), 5, "UTF-16");
  const std::string page = FakeSearchPage(
      "bikes", {PageListing("Bike", "/view/d/1", "$5", ""), PageListing("Lock", "/view/d/2", "", "")});
  struct Case {
    std::string name;
    std::string text;
    bool whole;
  };
  const Case cases[] = {
      {"whole feed", feed, true},
      {"feed cut inside its last item", feed.substr(0, feed.rfind("</item>")), false},
      {"feed cut right after <channel>", feed.substr(0, feed.find('>', feed.find("<channel")) + 1),
       false},
      {"feed cut before its root's end", feed.substr(0, feed.rfind("</")), false},
      {"whole page", page, true},
      {"page cut inside its last listing", page.substr(0, page.rfind("</li>")), false},
  };
  for (const Case& c : cases) {
    for (const auto& [big_end_first, mark] : {std::pair{false, true}, std::pair{true, true},
                                             std::pair{false, false}, std::pair{true, false}}) {
      SCOPED_TRACE(c.name + (big_end_first ? ", big end first" : ", little end first") +
                   (mark ? ", marked" : ""));
      service_.Queue(FakeHttp("HTTP/1.1 200 OK", {"Content-Type: text/xml"},
                              AsciiInUtf16(c.text, big_end_first, mark)));
      items_ = {{"old", "http://x.example/1", "2026-01-01"}};
      const FetchOutcome outcome = FetchFeed(url_, search_, options_, days_, items_);
      if (c.whole) {
        EXPECT_EQ(outcome, FetchOutcome::Read(200));
        ASSERT_EQ(items_.size(), 2u);
        EXPECT_EQ(items_[1].title, "Lock");
      } else {
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(FailureReason(outcome), "cut short");
        EXPECT_TRUE(items_.empty());
      }
    }
  }
}

// Header lines are never read as the document: an error page whose head
// happens to hold a feed's tag is no feed.
TEST_F(FetchFeedTest, HeaderLinesAreNoFeedText) {
  service_.Queue(FakeHttp("HTTP/1.1 200 OK",
                          {"X-Trace: </channel>", "X-Item: <title>Service unavailable</title>"},
                          "<html><body>Service unavailable</body></html>"));
  EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_),
            FetchOutcome::Failed(FailureKind::kNotAFeed, 200));
  EXPECT_TRUE(items_.empty());
}

// A feed or a page may hold kMaxFeedItems listings and no more: a bigger
// one fails, so that no answer's shape can cost more memory than a bound.
TEST_F(FetchFeedTest, MoreItemsThanAFeedMayHoldFail) {
  for (size_t count : {kMaxFeedItems, kMaxFeedItems + 1}) {
    std::vector<FeedItem> listings;
    for (size_t i = 0; i < count; ++i) {
      listings.emplace_back("t" + std::to_string(i), "http://x.example/" + std::to_string(i),
                            "2026-12-13", ItemIdentity::kLinkAndTitle);
    }
    const FetchOutcome want = count > kMaxFeedItems
                                  ? FetchOutcome::Failed(FailureKind::kTooManyItems, 200)
                                  : FetchOutcome::Read(200);
    service_.Queue(FakeOk(FakeRssDocument("many", listings)));
    EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), want) << count;
    EXPECT_EQ(items_.size(), want.ok() ? count : 0u);
    service_.Queue(PageAnswer(listings));
    EXPECT_EQ(FetchFeed(url_, search_, options_, days_, items_), want) << count;
    EXPECT_EQ(items_.size(), want.ok() ? count : 0u);
  }
}

}  // namespace
}  // namespace trawlfeed
