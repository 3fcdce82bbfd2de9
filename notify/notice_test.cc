#include "notify/notice.h"

#include <gtest/gtest.h>

#include <string>

#include "report/readable_text.h"

namespace trawlfeed {
namespace {

const SearchLine kFixies{"bia", "fixie"};

Listing FixieListing(int n, std::string price = "$350", std::string place = "oakland") {
  return Listing{"Fixie " + std::to_string(n),
                 "https://sfbay.example/" + std::to_string(n),
                 "2026-12-13",
                 std::move(price),
                 std::move(place),
                 {"sfbay", kFixies}};
}

Notice NoticeOf(int count, int failed = 0) {
  Notice notice;
  for (int i = 1; i <= count; ++i) notice.listings.push_back(FixieListing(i));
  notice.failed_searches = failed;
  notice.report = "trawlfeed.html";
  return notice;
}

TEST(NoticeTest, Titles) {
  EXPECT_EQ(NoticeTitle(NoticeOf(1)), "1 new listing");
  EXPECT_EQ(NoticeTitle(NoticeOf(3)), "3 new listings");
  EXPECT_EQ(NoticeTitle(NoticeOf(1200, 1)), "1,200 new listings, 1 search failed");
  EXPECT_EQ(NoticeTitle(NoticeOf(0, 2)), "0 new listings, 2 searches failed");
}

TEST(NoticeTest, MessageNamesTenThenCountsTheRest) {
  Notice notice = NoticeOf(12);
  notice.listings[1].price.clear();
  notice.listings[1].place.clear();
  const std::string message = NoticeMessage(notice);
  EXPECT_EQ(message.find("Fixie 1, $350, oakland\nsfbay: fixie (bia)\nhttps://sfbay.example/1\n\n"
                         "Fixie 2\nsfbay: fixie (bia)\nhttps://sfbay.example/2\n\nFixie 3, $350,"),
            0u);
  EXPECT_NE(message.find("https://sfbay.example/10\n\nand 2 more in trawlfeed.html"),
            std::string::npos);
  EXPECT_EQ(message.find("Fixie 11"), std::string::npos);
  EXPECT_EQ(NoticeMessage(NoticeOf(2)).find("more"), std::string::npos);
}

TEST(NoticeTest, MessageKeepsWithinItsBytes) {
  Notice notice = NoticeOf(10);
  for (Listing& listing : notice.listings) listing.title = std::string(900, 'x');
  const std::string message = NoticeMessage(notice, 4096);
  EXPECT_LE(message.size(), 4096u);
  EXPECT_NE(message.find("and 6 more in trawlfeed.html"), std::string::npos) << message.size();

  // One listing longer than the limit alone is cut between characters.
  Notice one = NoticeOf(1);
  std::string title;
  for (int i = 0; i < 3000; ++i) title += "\xC3\xA9";
  one.listings[0].title = title;
  const std::string cut = NoticeMessage(one, 4096);
  EXPECT_EQ(cut.size(), 4096u);
  EXPECT_EQ(cut.substr(4094), "\xC3\xA9");
}

// A notice of `failed` failed searches, each named, sfbay's lamp search
// blocked first when `blocked`.
Notice FailuresNotice(int listings, int failed, bool blocked = false) {
  Notice notice = NoticeOf(listings, failed);
  for (int i = 1; i <= failed; ++i) {
    notice.failures.push_back("city" + std::to_string(i) + ": bike (bik): Failed (HTTP 503)");
  }
  if (blocked) {
    notice.failures[0] = "sfbay: lamp (sss): Failed (blocked by Craigslist)";
    notice.stopped = "Stopped early: blocked by Craigslist; 8 of 20 searches not run.";
  }
  return notice;
}

// A notice of failures alone names each failed search with its reason, the
// first ten, then counts the rest; it tells a block, and names the report
// only when there is one.
TEST(NoticeTest, MessageWhenOnlySearchesFailedNamesThem) {
  Notice twelve = FailuresNotice(0, 12, true);
  std::string want =
      "No new listings; 12 searches failed:\n"
      "sfbay: lamp (sss): Failed (blocked by Craigslist)\n";
  for (int i = 2; i <= 10; ++i) {
    want += "city" + std::to_string(i) + ": bike (bik): Failed (HTTP 503)\n";
  }
  want +=
      "and 2 more\n"
      "Stopped early: blocked by Craigslist; 8 of 20 searches not run.\n"
      "The listings found before are in trawlfeed.html.";
  EXPECT_EQ(NoticeMessage(twelve), want);
  EXPECT_EQ(NoticeMessage(twelve, 4096), want);

  struct Case {
    const char* name;
    Notice notice;
    std::string message;
  };
  Notice no_report = FailuresNotice(0, 1);
  no_report.report.clear();
  Notice ten = FailuresNotice(0, 10);
  ten.report.clear();
  Notice unnamed = NoticeOf(0, 2);
  unnamed.report.clear();
  Notice line_ends = FailuresNotice(0, 1);
  line_ends.failures[0] = "a\r\nb: c (d): Failed (bridge error: x\ny)";
  line_ends.report.clear();
  const Case cases[] = {
      {"no report", no_report,
       "No new listings; 1 search failed:\ncity1: bike (bik): Failed (HTTP 503)"},
      {"ten, none left out", ten,
       "No new listings; 10 searches failed:\ncity1: bike (bik): Failed (HTTP 503)\n"
       "city2: bike (bik): Failed (HTTP 503)\ncity3: bike (bik): Failed (HTTP 503)\n"
       "city4: bike (bik): Failed (HTTP 503)\ncity5: bike (bik): Failed (HTTP 503)\n"
       "city6: bike (bik): Failed (HTTP 503)\ncity7: bike (bik): Failed (HTTP 503)\n"
       "city8: bike (bik): Failed (HTTP 503)\ncity9: bike (bik): Failed (HTTP 503)\n"
       "city10: bike (bik): Failed (HTTP 503)"},
      {"the searches not named", unnamed, "No new listings; 2 searches failed."},
      // A failure's words are one line each, whatever they hold.
      {"line ends in a failure", line_ends,
       "No new listings; 1 search failed:\na  b: c (d): Failed (bridge error: x y)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoticeMessage(c.notice), c.message);
  }
}

// With listings, the failures follow them, when they fit.
TEST(NoticeTest, MessageWithListingsEndsWithTheFailures) {
  const Notice notice = FailuresNotice(1, 1, true);
  const std::string listing = "Fixie 1, $350, oakland\nsfbay: fixie (bia)\nhttps://sfbay.example/1";
  const std::string failures =
      "1 search failed:\nsfbay: lamp (sss): Failed (blocked by Craigslist)\n"
      "Stopped early: blocked by Craigslist; 8 of 20 searches not run.";
  EXPECT_EQ(NoticeMessage(notice), listing + "\n\n" + failures);
  EXPECT_EQ(NoticeMessage(notice, listing.size() + 1), listing);
  EXPECT_EQ(NoticeMessage(NoticeOf(1)), listing);
}

// The failures' words in a mail's HTML part are text, line by line.
TEST(NoticeTest, HtmlShowsTheFailuresAsText) {
  Notice notice = FailuresNotice(0, 1);
  notice.failures[0] = "sfbay: <b>lamp</b> (sss): Failed (bridge error: <script>)";
  EXPECT_NE(ComposeNotice(notice).html.find(
                "<p>No new listings; 1 search failed:<br>\n"
                "sfbay: &lt;b&gt;lamp&lt;/b&gt; (sss): Failed (bridge error: &lt;script&gt;)<br>\n"
                "The listings found before are in trawlfeed.html.</p>\n"),
            std::string::npos)
      << ComposeNotice(notice).html;
  notice = FailuresNotice(1, 1);
  EXPECT_NE(ComposeNotice(notice).html.find(
                "</ul>\n<p>1 search failed:<br>\ncity1: bike (bik): Failed (HTTP 503)</p>\n"),
            std::string::npos)
      << ComposeNotice(notice).html;
  EXPECT_EQ(ComposeNotice(NoticeOf(1)).html.find("<p>"), std::string::npos);
}

TEST(NoticeTest, JsonCarriesEveryListingEscaped) {
  Notice notice = NoticeOf(11);
  notice.listings[0].title = "A \"quoted\"\\ title\n\x01 \xFF";
  const std::string json = ComposeNotice(notice).json;
  EXPECT_EQ(json.find("{\"version\": \"1.0\", \"title\": \"11 new listings\", \"message\": \"A "),
            0u);
  EXPECT_NE(json.find("\"type\": \"info\""), std::string::npos);
  EXPECT_NE(json.find("{\"title\": \"A \\\"quoted\\\"\\\\ title\\n\\u0001 \xEF\xBF\xBD\", "
                      "\"link\": \"https://sfbay.example/1\", \"date\": \"2026-12-13\", "
                      "\"price\": \"$350\", \"place\": \"oakland\", \"city\": \"sfbay\", "
                      "\"query\": \"fixie\", \"category\": \"bia\"}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("https://sfbay.example/11"), std::string::npos);
  EXPECT_NE(ComposeNotice(NoticeOf(0, 1)).json.find("\"type\": \"warning\", \"listings\": []}"),
            std::string::npos);
}

TEST(NoticeTest, HtmlShowsListingsAsTheReport) {
  Notice notice = NoticeOf(1);
  notice.listings[0].title = "<script>";
  const std::string html = ComposeNotice(notice).html;
  EXPECT_NE(html.find("<li>2026-12-13 <a href=\"https://sfbay.example/1\">&lt;script&gt;</a> "
                      "<span class=\"price\">$350</span> <span class=\"place\">oakland</span> "
                      "<span class=\"from\">sfbay: fixie (bia)</span></li>"),
            std::string::npos)
      << html;
}

// Listings carry plain text: the message and the JSON give it as it is, the
// mail's HTML part escapes it once, as a browser reads it back.
TEST(NoticeTest, PlainTextInEveryNoticeEscapedOnceForHtml) {
  struct Case {
    std::string title, link, price, place;
    std::string message;  // the listing's first and last lines
    std::string json;     // its title, link, price and place
    std::string html;     // its entry
  };
  const Case cases[] = {
      {"Fixie & lock <3", "https://sfbay.example/1?a=1&b=2", "$350 & up", "O'Neill \"Park\" > Bay",
       "Fixie & lock <3, $350 & up, O'Neill \"Park\" > Bay\nhttps://sfbay.example/1?a=1&b=2",
       "\"title\": \"Fixie & lock <3\", \"link\": \"https://sfbay.example/1?a=1&b=2\", "
       "\"price\": \"$350 & up\", \"place\": \"O'Neill \\\"Park\\\" > Bay\"",
       "<a href=\"https://sfbay.example/1?a=1&amp;b=2\">Fixie &amp; lock &lt;3</a> "
       "<span class=\"price\">$350 &amp; up</span> "
       "<span class=\"place\">O'Neill \"Park\" &gt; Bay</span>"},
      // Text that looks like a reference is text: never decoded again.
      {"&amp;lt; &#60; \xE2\x98\xBA", "https://sfbay.example/?x=\"&copy=1", "&euro;5", "",
       "&amp;lt; &#60; \xE2\x98\xBA, &euro;5\nhttps://sfbay.example/?x=\"&copy=1",
       "\"title\": \"&amp;lt; &#60; \xE2\x98\xBA\", "
       "\"link\": \"https://sfbay.example/?x=\\\"&copy=1\", \"price\": \"&euro;5\", "
       "\"place\": \"\"",
       "<a href=\"https://sfbay.example/?x=&quot;&amp;copy=1\">&amp;amp;lt; &amp;#60; "
       "\xE2\x98\xBA</a> <span class=\"price\">&amp;euro;5</span>"},
  };
  for (const Case& c : cases) {
    Notice notice = NoticeOf(1);
    Listing& listing = notice.listings[0];
    listing.title = c.title;
    listing.link = c.link;
    listing.price = c.price;
    listing.place = c.place;
    const SearchLine kits{"bia", "r&d <kit>"};
    listing.search = {"sfbay", kits};
    const std::string message = NoticeMessage(notice);
    const size_t where = message.find("\nsfbay: r&d <kit> (bia)");
    ASSERT_NE(where, std::string::npos) << message;
    EXPECT_EQ(message.substr(0, where) + message.substr(message.rfind('\n')), c.message);
    const std::string json = ComposeNotice(notice).json;
    const std::string date = ", \"date\": \"2026-12-13\"";
    std::string fields = c.json;
    fields.insert(fields.find(", \"price\""), date);
    EXPECT_NE(json.find("{" + fields + ", \"city\": \"sfbay\", \"query\": \"r&d <kit>\""),
              std::string::npos)
        << json;
    const std::string html = ComposeNotice(notice).html;
    EXPECT_NE(html.find("<li>2026-12-13 " + c.html +
                        " <span class=\"from\">sfbay: r&amp;d &lt;kit&gt; (bia)</span></li>"),
              std::string::npos)
        << html;
    // As a browser reads it: the plain text again.
    const size_t title_at = html.find("\">", html.find("<li>")) + 2;
    EXPECT_EQ(ReadableText(html.substr(title_at, html.find("</a>") - title_at)), c.title);
    const size_t link_at = html.find("href=\"") + 6;
    EXPECT_EQ(ReadableLink(html.substr(link_at, html.find('"', link_at) - link_at)), c.link);
  }
}

// The ntfy part carries the title, the message cut to what ntfy takes,
// and a click-through only for a lone listing with a web link.
TEST(NoticeTest, ComposedNtfyFields) {
  struct Case {
    const char* name;
    Notice notice;
    const char* click;  // nullptr: none
  };
  Notice no_link = NoticeOf(1);
  no_link.listings[0].link.clear();
  Notice long_titles = NoticeOf(10);
  for (Listing& listing : long_titles.listings) listing.title = std::string(900, 'x');
  const Case cases[] = {
      {"one listing", NoticeOf(1), "https://sfbay.example/1"},
      {"one listing leading nowhere", no_link, nullptr},
      {"two listings", NoticeOf(2), nullptr},
      {"a message longer than ntfy takes", long_titles, nullptr},
      {"failures alone", NoticeOf(0, 2), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoticeTexts texts = ComposeNotice(c.notice);
    EXPECT_EQ(texts.title, NoticeTitle(c.notice));
    EXPECT_EQ(texts.message, NoticeMessage(c.notice));
    std::string want = ", \"title\": " + JsonString(texts.title) + ", \"message\": " +
                       JsonString(NoticeMessage(c.notice, kNtfyMessageBytes));
    if (c.click) want += ", \"click\": " + JsonString(c.click);
    EXPECT_EQ(texts.ntfy_fields, want + "}");
  }
  EXPECT_GT(NoticeMessage(long_titles).size(), kNtfyMessageBytes);
}

}  // namespace
}  // namespace trawlfeed
