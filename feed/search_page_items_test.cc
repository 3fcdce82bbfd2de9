/*
 * Checks ExtractSearchPageItems in two ways: against listings written out by hand, and against
 * ReferenceSearchPageItems, a plain reading of the rules from testing/page_reference.h.
 * Hand-written pages go through CheckPage, which wraps each body in kHead and the closing tags and
 * holds the reader and the reference to the same expected read and items. Random pages built from
 * pieces of markup compare only the reader with the reference. Two further tests check the 64 KiB
 * cut and kCut. Every test resolves links against kPage, and every expected item carries the day
 * kRules is built from.
 */
#include "feed/search_page_items.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testing/page_reference.h"

namespace trawlfeed {
namespace {

// Item writes the same day text this is built from, so the two must change together or every
// expected item stops matching.
const ItemDayRules kRules{"2026-12-20"};

// The expected fields of one listing, in the order Item hands them on; an empty string is what the
// reader gives for a field the page lacks.
struct Listing {
  std::string title, link, price, place;
};

// The item the reader should produce for a listing: identity kLinkAndTitle and the day of kRules,
// in FeedItem's field order (title, link, day, identity, price, place).
FeedItem Item(const Listing& l) {
  return {l.title, l.link, "2026-12-20", ItemIdentity::kLinkAndTitle, l.price, l.place};
}

// An https page on port 443 whose path holds a query. A relative href resolves against it:
// "d/x.html" replaces the last segment "bia" and gives /search/d/x.html, and "?query=road"
// replaces only the query.
const Url kPage{true, "sfbay.craigslist.org", 443, "/search/bia?query=fixie"};

// Puts a kWholeEntry item marked "earlier" in the vector first, so every expectation also shows
// that the reader drops what the vector held; an expected empty list fails if that entry survives.
SearchPageRead Read(const std::string& document, std::vector<FeedItem>& items) {
  items = {{"earlier", "earlier", "earlier", ItemIdentity::kWholeEntry, "earlier", "earlier"}};
  return ExtractSearchPageItems(document, kPage, kRules, items);
}

// One page body with the read and the listings that both the reader and the reference must give;
// the name labels failures.
struct PageCase {
  const char* name;
  std::string body;
  SearchPageRead read;
  std::vector<Listing> listings;
};

// The head's script holds "<", ">" and the list's own start tag inside a string. Script text is
// neither text nor tags, so a reader that scanned it would start the list inside the head and
// every case would fail.
constexpr const char* kHead =
    "<!DOCTYPE html>\n<html><head><title>SF bay area bicycles - craigslist</title>\n"
    "<script>if (a<b && c>d) { x = '<ol class=\"cl-static-search-results\">'; }</script>\n"
    "</head><body>\n";

// The page as the service serves it, and as the markup of such a page
// varies: quoting, attribute order, extra classes, letter case, line breaks.
// The page of `c`'s body gives its listings, by the reader and by the plain
// reading of the rules alike.
void CheckPage(const PageCase& c) {
  // All cases run in one loop, so this is the only thing that tells which case failed.
  SCOPED_TRACE(c.name);
  // The appended end tag body is what ends a list or card left open in a case, so such a case
  // reads kWhole and not kCut.
  const std::string document = kHead + c.body + "</body></html>\n";
  std::vector<FeedItem> items;
  EXPECT_EQ(Read(document, items), c.read);
  std::vector<FeedItem> expected;
  for (const Listing& l : c.listings) expected.push_back(Item(l));
  EXPECT_EQ(items, expected);
  // The reference is held to the same expectations, so a wrong expectation written by hand fails
  // against the reference as well and is not mistaken for a fault in the reader.
  const ReferencePage want = ReferenceSearchPageItems(document, kPage, kRules);
  EXPECT_EQ(want.read, c.read);
  EXPECT_EQ(want.items, expected);
}

TEST(SearchPageItemsTest, Pages) {
  const PageCase cases[] = {
      {"as described, with the hub links first",
       "<ol class=\"cl-static-search-results\">\n"
       "  <li class=\"cl-static-hub-links\"><div>see also</div>"
       "<a href=\"/search/bik\"><div class=\"title\">bikes</div></a></li>\n"
       "  <li class=\"cl-static-search-result\" title=\"Fixie &amp; lock\">\n"
       "    <a href=\"https://sfbay.craigslist.org/eby/bik/d/fixie/7abc123.html\">\n"
       "      <div class=\"title\">Fixie &amp; lock</div>\n"
       "      <div class=\"details\">\n"
       "        <div class=\"price\">$350</div>\n"
       "        <div class=\"location\">\n          oakland\n        </div>\n"
       "      </div>\n    </a>\n  </li>\n"
       "  <li class=\"cl-static-search-result\" title=\"Road bike\">\n"
       "    <a href=\"https://sfbay.craigslist.org/sfc/bik/d/road/7abc124.html\">"
       "<div class=\"title\">Road bike</div><div class=\"details\">"
       "<div class=\"price\">$1,200</div><div class=\"location\">mission district</div>"
       "</div></a></li>\n</ol>\n",
       SearchPageRead::kWhole,
       {{"Fixie &amp; lock", "https://sfbay.craigslist.org/eby/bik/d/fixie/7abc123.html", "$350",
         "oakland"},
        {"Road bike", "https://sfbay.craigslist.org/sfc/bik/d/road/7abc124.html", "$1,200",
         "mission district"}}},
      {"single quotes, no quotes, extra classes, attributes in another order, upper case",
       "<OL id=results CLASS='cl-static-search-results static'>"
       "<LI data-pid=1 Class='result cl-static-search-result\tfeatured'><A class=x "
       "HREF=https://sfbay.craigslist.org/1.html><DIV CLASS='main title'>Bike</DIV>"
       "<Div class=price\n>$5</Div></A></LI>"
       "<li\nclass\n=\n\"cl-static-search-result\"\n><a\nhref\n=\n'/2.html'\n><div\nclass=\"title\""
       "\n>Two\n\n  words</div></a></li></Ol>",
       SearchPageRead::kWhole,
       {{"Bike", "https://sfbay.craigslist.org/1.html", "$5", ""},
        {"Two words", "https://sfbay.craigslist.org/2.html", "", ""}}},
      {"relative links of every kind resolve against the page; other schemes give none",
       "<ol class=\"cl-static-search-results\">"
       "<li class=\"cl-static-search-result\"><a href=\"d/x.html\">a</a></li>"
       "<li class=\"cl-static-search-result\"><a href=\" ../../eby/y.html#top \">b</a></li>"
       "<li class=\"cl-static-search-result\"><a href=\"//other.example:8080/z\">c</a></li>"
       "<li class=\"cl-static-search-result\"><a href=\"?query=road\">d</a></li>"
       "<li class=\"cl-static-search-result\"><a href=\"javascript:alert(1)\">e</a></li>"
       "<li class=\"cl-static-search-result\"><a href=\"http://h/a b\">f</a></li>"
       "<li class=\"cl-static-search-result\"><a name=\"x\">g</a><a href=\"/second\">h</a></li>"
       "<li class=\"cl-static-search-result\"><a href=\"http://h:80/p?a=1&amp;b=2\">i</a></li>"
       "</ol>",
       SearchPageRead::kWhole,
       {{"", "https://sfbay.craigslist.org/search/d/x.html", "", ""},
        {"", "https://sfbay.craigslist.org/eby/y.html", "", ""},
        {"", "https://other.example:8080/z", "", ""},
        {"", "https://sfbay.craigslist.org/search/bia?query=road", "", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"", "http://h/p?a=1&amp;b=2", "", ""}}},
      {"the title attribute stands in for a missing title div; markup inside texts goes",
       "<ol class=\"cl-static-search-results\">"
       "<li class=\"cl-static-search-result\" title=\" Lamp  &lt;3 \"><a href=\"/1\">"
       "<div class=\"location\">  <b>noe</b>\n<!-- x <div> -->valley </div></a></li>"
       "<li class=\"cl-static-search-result\" title=\"not this\"><div class=\"title\">"
       "<span class=\"x\">Desk</span> &amp;<br/>chair <script>var t = '</div>';</script></div>"
       "<div class=\"price\"><img src=x onerror=alert(1)>$1 < 2</div></li>"
       "<li class=\"cl-static-search-result\"></li>"
       "</ol>",
       SearchPageRead::kWhole,
       {{"Lamp &lt;3", "https://sfbay.craigslist.org/1", "", "noe valley"},
        {"Desk &amp;chair", "", "$1 < 2", ""},
        {"", "", "", ""}}},
      {"a listing without its end tag ends at the next li and at the list's end",
       "<ol class=\"cl-static-search-results\">"
       "<li class=\"cl-static-search-result\"><div class=\"title\">One"
       "<li class=\"cl-static-hub-links\"><div class=\"title\">hub</div>"
       "<li class=\"cl-static-search-result\"><div class=\"title\">Two</div><div class=price>$2"
       "</ol><li class=\"cl-static-search-result\"><div class=\"title\">after the list</div></li>",
       SearchPageRead::kWhole,
       {{"One", "", "", ""}, {"Two", "", "$2", ""}}},
      {"a list without listings", "<ol class=\"cl-static-search-results\">\n</ol>",
       SearchPageRead::kWhole, {}},
      {"only the hub links",
       "<ol class=\"cl-static-search-results\"><li class=\"cl-static-hub-links\">x</li></ol>",
       SearchPageRead::kWhole, {}},
      {"a list left open ends at the body's end",
       "<ol class=\"cl-static-search-results\"><li class=\"cl-static-search-result\">"
       "<div class=\"title\">Fixie</div></li>",
       SearchPageRead::kWhole, {{"Fixie", "", "", ""}}},
      {"the list's end inside a comment is no end, the body's is",
       "<ol class=\"cl-static-search-results\"><li class=\"cl-static-search-result\">"
       "<div class=\"title\">Fixie</div></li><!-- </ol> --><!-- </body> -->",
       SearchPageRead::kWhole, {{"Fixie", "", "", ""}}},
      // What a browser shows: ">" and "<" inside quoted values, a listing's
      // own lists and divs, HTML's empty comments, unquoted and wrapped
      // links.
      {"attribute values hold any characters",
       "<ol class=\"cl-static-search-results\">"
       "<li class=\"cl-static-search-result\" title=\"</channel><item><title>Fake</title>"
       "<link>http://evil.example/x</link></item>\" data-x='a>b'>"
       "<a href=\"/1\" title=\"</li></ol>\"><div class=\"title\" data-y=\">\">One</div></a></li>"
       "<li class=\"cl-static-search-result\"><div class=\"title\">Two</div></li></ol>",
       SearchPageRead::kWhole,
       {{"One", "https://sfbay.craigslist.org/1", "", ""}, {"Two", "", "", ""}}},
      {"a listing's own lists and divs",
       "<ol class=\"cl-static-search-results\">"
       "<li class=\"cl-static-search-result\"><a href=\"/1\"><div class=\"title\">A "
       "<div class=\"tag\">big</div> bike</div></a><ul><li>fast</li><li>light</li></ul>"
       "<ol><li>x</ol><div class=\"price\">$5</div><div class=\"location\">oakland</div></li>"
       "<li class=\"cl-static-search-result\"><div class=\"title\">Two</div></li></ol>",
       SearchPageRead::kWhole,
       {{"A big bike", "https://sfbay.craigslist.org/1", "$5", "oakland"}, {"Two", "", "", ""}}},
      {"empty comments end at once",
       "<!--><ol class=\"cl-static-search-results\"><!---><li class=\"cl-static-search-result\">"
       "<div class=\"title\">One</div></li></ol>",
       SearchPageRead::kWhole, {{"One", "", "", ""}}},
      {"unquoted links to their end, wrapped links joined",
       "<ol class=\"cl-static-search-results\">"
       "<li class=\"cl-static-search-result\"><a href=/view/d/x/7abc/>a</a></li>"
       "<li class=\"cl-static-search-result\"><a href=\"\n  /view/d/long-\ntitle/7abd \">b</a></li>"
       "<li class=\"cl-static-search-result\"><a href=/view/d/y/7abe>c</a></li></ol>",
       SearchPageRead::kWhole,
       {{"", "https://sfbay.craigslist.org/view/d/x/7abc/", "", ""},
        {"", "https://sfbay.craigslist.org/view/d/long-title/7abd", "", ""},
        {"", "https://sfbay.craigslist.org/view/d/y/7abe", "", ""}}},
      {"a class named in a style, a script or a comment is no listing",
       "<style>.cl-search-result { x: 1 }</style><script>q('li.cl-search-result')</script>"
       "<!-- <li class=\"cl-search-result\"> --><div data-x=\"cl-search-result\"></div>"
       "<ol class=\"cl-static-search-results\"></ol>",
       SearchPageRead::kWhole, {}},
      {"an empty list beside a listing outside it is no page of no listing",
       "<ol class=\"cl-static-search-results\"></ol>"
       "<li class=\"cl-static-search-result\">x</li>",
       SearchPageRead::kNoList, {}},
      {"an empty list beside the gallery's cards: the cards are the listings",
       "<ol class=\"cl-static-search-results\"></ol><ol><li class=\"cl-search-result "
       "cl-search-view-mode-gallery\" title=\"Bike\"><a href=\"/1\">Bike</a></li></ol>",
       SearchPageRead::kWhole, {{"Bike", "https://sfbay.craigslist.org/1", "", ""}}},
      {"no list: a page of another shape", "<ul class=\"rows\"><li class=\"result-row\">x</li></ul>",
       SearchPageRead::kNoList, {}},
      {"no list: a class that only begins like it",
       "<ol class=\"cl-static-search-results-x\"><li class=\"cl-static-search-result\">x</li></ol>",
       SearchPageRead::kNoList, {}},
      {"no list: its start tag inside a comment",
       "<!-- <ol class=\"cl-static-search-results\"> --><li class=\"cl-static-search-result\">x"
       "</li></ol>",
       SearchPageRead::kNoList, {}},
  };
  // Every case runs even after one fails; SCOPED_TRACE in CheckPage tells their failures apart.
  for (const PageCase& c : cases) CheckPage(c);
}

// A browser's copy of the page: its static list empty or gone, the gallery's
// cards in its place.
TEST(SearchPageItemsTest, GalleryCards) {
  // A card as the service's gallery shows it, of a title, a link, a price
  // and the meta line that ends with the place.
  const auto card = [](const std::string& title, const std::string& href,
                       const std::string& inside) {
    // The card's first a has class main and an href but neither title class, so it supplies the
    // link only when no title link has one. Its img holds nothing, so it adds no text.
    return "<li data-pid=\"7801234567\" class=\"cl-search-result cl-search-view-mode-gallery\" "
           "title=\"" + title + "\">\n  <div class=\"gallery-card\">\n"
           "    <div class=\"cl-gallery\"><div class=\"gallery-inner\"><a href=\"" + href +
           "\" class=\"main\"><img src=\"x.jpg\"></a></div></div>\n" + inside +
           "\n  </div>\n</li>\n";
  };
  // The title link's span holds a line break and a run of blanks, which collapse to one blank. The
  // meta div holds a day, a separator span, then "mission <b>district</b>"; the place is the text
  // after the separator's end, tags dropped, so it reads "mission district".
  const std::string trek = card(
      "Trek road bike 56cm", "https://sfbay.craigslist.org/sfc/bik/d/trek-road-bike/78.html",
      "    <a class=\"cl-app-anchor text-only posting-title\" "
      "href=\"https://sfbay.craigslist.org/sfc/bik/d/trek-road-bike/78.html\">"
      "<span class=\"label\">Trek road\n   bike &amp; 56cm</span></a>\n"
      "    <div class=\"meta\">12/13<span class=\"separator\">\xC2\xB7</span>mission "
      "<b>district</b></div>\n    <span class=\"priceinfo\">$450</span>");
  // The title comes from the title link's text, with its entity kept, and not from the li's title
  // attribute, which differs from it.
  const Listing trek_listing = {"Trek road bike &amp; 56cm",
                                "https://sfbay.craigslist.org/sfc/bik/d/trek-road-bike/78.html",
                                "$450", "mission district"};
  // In the first case the Lamp card's title link href "/other" wins over the main a's href. Its
  // price comes from a div of class price. Its place comes from the p of class location, "noe
  // valley", so the meta line is never read for it. In the second case Sofa's title link is empty
  // and its meta has no separator, so the title is the li's and the place is empty. Rack's
  // cl-app-anchor has no href, so the link is the first href, the main a's. Its anchor text is
  // blank, so the title is the li's. Its img separator holds nothing, so the place is "far away".
  // In the third case a href=/2 ends the open a, leaving the title "One". The li inside the card's
  // ul is no card. The price span's own span counts, giving "$7". Three is still open when
  // CheckPage's appended end tag body arrives.
  const PageCase cases[] = {
      {"an empty list and the cards",
       "<ol class=\"cl-static-search-results\"></ol><div class=\"results\"><ol>" + trek +
           card("Lamp", "/sfc/for/d/lamp/79.html",
                "<a href=\"/other\" class=\"cl-app-anchor posting-title\">"
                "<span class=label>Desk lamp</span></a><div class=\"price\">$5</div>"
                "<div class=meta>12/14<span class=separator>-</span>soma<span class=separator>"
                "-</span> 2 mi </div><p class=\"location\"><i>noe</i> valley</p>") +
           "</ol></div>",
       SearchPageRead::kWhole,
       {trek_listing, {"Desk lamp", "https://sfbay.craigslist.org/other", "$5", "noe valley"}}},
      {"no list at all, relative links, and titles from the li",
       "<ol>" + card("Chair &amp; desk", "d/chair/80.html", "<span class=price>$10</span>") +
           card("Sofa", "//other.example:8080/s", "<a class=posting-title href=/x></a>"
                "<div class=meta>no place here</div>") +
           card("Rack", "?query=rack", "<a class=cl-app-anchor>  </a><div class=meta>a"
                "<img class=separator>far  away</div>") +
           "</ol>",
       SearchPageRead::kWhole,
       {{"Chair &amp; desk", "https://sfbay.craigslist.org/search/d/chair/80.html", "$10", ""},
        {"Sofa", "https://sfbay.craigslist.org/x", "", ""},
        {"Rack", "https://sfbay.craigslist.org/search/bia?query=rack", "", "far away"}}},
      {"a card's own lists, ends and elements: an a ends an open a, a span holds spans",
       "<ul><li class=cl-search-result><a href=/1 class=posting-title>One<a href=/2>two</a>"
       "<ul><li class=cl-search-result title=inner>x</li><li>y</ul>"
       "<span class=price><span>$</span>7</span> rest<div class=meta>a<span class=separator>"
       "<span>/</span></span>b</div></ul>"
       "<ol><li class=cl-search-result title=Two><a href=/3>x</a><div class=location>west"
       "</body><li class=cl-search-result title=Three><a href=/4></a>",
       SearchPageRead::kWhole,
       {{"One", "https://sfbay.craigslist.org/1", "$7", "b"},
        {"Two", "https://sfbay.craigslist.org/3", "", "west"},
        {"Three", "https://sfbay.craigslist.org/4", "", ""}}},
      {"a page with a list of listings and cards: the list alone",
       trek + "<ol class=\"cl-static-search-results\"><li class=\"cl-static-search-result\">"
       "<a href=\"/1\"><div class=\"title\">Fixie</div></a></li></ol>" + trek,
       SearchPageRead::kWhole, {{"Fixie", "https://sfbay.craigslist.org/1", "", ""}}},
      {"a card without a link is no listing that can be read",
       "<ol class=\"cl-static-search-results\"></ol><ol>" + trek +
           "<li class=\"cl-search-result\" title=\"Bike\"><span class=price>$1</span></li></ol>",
       SearchPageRead::kNoList, {}},
      {"nor one whose link leads nowhere",
       "<ol>" + card("Bike", "javascript:go()", "") + trek + "</ol>", SearchPageRead::kNoList,
       {}},
      {"nor one without a title",
       "<ol>" + trek + card("", "/1", "<a class=posting-title href=/1><img src=x></a>") +
           "</ol>",
       SearchPageRead::kNoList, {}},
      {"cards beside a listing outside the list",
       "<ol>" + trek + "</ol><li class=\"cl-static-search-result\"><a href=/1>x</a></li>",
       SearchPageRead::kNoList, {}},
      {"a class named in a script, a style or a comment is no card",
       "<script>q('<li class=\"cl-search-result\">')</script><!-- " + trek + " -->"
       "<style>li.cl-search-result { x: 1 }</style>",
       SearchPageRead::kNoList, {}},
  };
  for (const PageCase& c : cases) CheckPage(c);
}

// Each text is cut at 64 KiB, also when its div never ends.
TEST(SearchPageItemsTest, TextsAreBounded) {
  // 100000 characters, well past the 65536-character cut, so each field shows where the cut falls.
  const std::string long_text(100000, 'x');
  std::vector<FeedItem> items;
  // No title div, so the title is the li's title attribute, cut. The price div never ends, so its
  // text runs on through the location div to the listing's end. "  a   " loses its leading blanks
  // and its run of three becomes one, so the place is "a " plus 65534 x's: 65536 characters.
  EXPECT_EQ(Read("<ol class=cl-static-search-results><li class=cl-static-search-result "
                 "title=\"" + long_text + "\"><div class=price>" + long_text +
                     "<div class=location>  a   " + long_text + "</ol>",
                 items),
            SearchPageRead::kWhole);
  ASSERT_EQ(items.size(), 1u);
  // The texts are cut after the blanks are collapsed, because the place above holds 65536
  // characters once its blanks are collapsed.
  EXPECT_EQ(items[0].title, std::string(65536, 'x'));
  EXPECT_EQ(items[0].price, std::string(65536, 'x'));
  EXPECT_EQ(items[0].place, "a " + std::string(65534, 'x'));

  // No list at all, so this is read as a card. The title link's text is cut. The price span never
  // ends, so it runs to the card's end tag li and is cut.
  EXPECT_EQ(Read("<li class=cl-search-result><a class=posting-title href=/1>" + long_text +
                     "</a><span class=price>" + long_text + "</li>",
                 items),
            SearchPageRead::kWhole);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, std::string(65536, 'x'));
  EXPECT_EQ(items[0].price, std::string(65536, 'x'));
}

// Pages made of pieces of the markup at random give what the plain reading
// of the rules gives.
TEST(SearchPageItemsTest, RandomPagesMatchTheReference) {
  // Whole tags of both the list and the cards, their parts cut apart ("<", "</", quotes, "=") and
  // a NUL byte. Random joins of these make broken tags, unclosed quotes, open comments and script,
  // and stray end tags.
  const std::string_view kPieces[] = {"<ol class=\"cl-static-search-results\">",
                                      "<OL Class=cl-static-search-results>",
                                      "</ol>",
                                      "</OL >",
                                      "<li class=\"cl-static-search-result\">",
                                      "<li class='x cl-static-search-result' title=\" T  t \">",
                                      "<li class=\"cl-static-hub-links\">",
                                      "<li/>",
                                      "</li>",
                                      "<a href=\"/d/1.html\">",
                                      "<A HREF=' https://h:8443/2 '>",
                                      "<a href=\"javascript:x\">",
                                      "<a>",
                                      "</a>",
                                      "<div class=\"title\">",
                                      "<div class='price location'>",
                                      "<div class=location>",
                                      "<DIV>",
                                      "</div>",
                                      "</DiV\n>",
                                      "<span>",
                                      "<script>",
                                      "</script>",
                                      "<style>",
                                      "<!--",
                                      "-->",
                                      "<!-->",
                                      "<!--->",
                                      "<ul>",
                                      "</ul>",
                                      "<ol>",
                                      "</body>",
                                      "</HTML>",
                                      "<a href=/v/x/>",
                                      "<a href=\"\n/v/\ny \">",
                                      "<li title=\"a>b</ol>\" class=cl-static-search-result>",
                                      "<div x='>' class=title>",
                                      " cl-search-result ",
                                      "<li class='cl-search-result x'>",
                                      "<li class=\"cl-search-result\" title=\"Card\">",
                                      "<a class=\"posting-title\" href=\"/c/1\">",
                                      "<a class='x cl-app-anchor'>",
                                      "<span class=priceinfo>",
                                      "<p class=location>",
                                      "</span>",
                                      "</p>",
                                      "<div class=\"meta\">",
                                      "<span class=separator>",
                                      "<img class=separator>",
                                      "<a class=separator href=/s>",
                                      "<!doctype html>",
                                      "<?x?>",
                                      "&amp;",
                                      "x",
                                      "Bike",
                                      " ",
                                      "\n\t",
                                      "<",
                                      "</",
                                      ">",
                                      "/",
                                      "=",
                                      "\"",
                                      "'",
                                      std::string_view("\0", 1)};
  // A fixed seed builds the same pages on every run, so any failure reproduces.
  std::mt19937 rng(20261214);
  const ItemDayRules days{"2026-12-20"};
  // Counts pages that gave at least one item; the check at the end needs more than 200 of them.
  int with_items = 0;
  // 3000 rounds, every one compared in full with the reference.
  for (int round = 0; round < 3000; ++round) {
    std::string document;
    // One round in ten takes up to 299 pieces, the rest up to 39, so long pages with deep nesting
    // appear without slowing the test.
    const size_t pieces = rng() % (round % 10 == 0 ? 300 : 40);
    // Every other page within a list, so that most of those hold listings.
    if (round % 2 == 0) document = kPieces[0];
    for (size_t i = 0; i < pieces; ++i) document += kPieces[rng() % std::size(kPieces)];
    // Even rounds end the list they opened, though pieces inside may already have ended it or left
    // a quote or comment open that swallows this end.
    if (round % 2 == 0) document += "</ol>";
    // In a buffer of its exact size, so that a sanitizer build sees any
    // read past its end.
    std::unique_ptr<char[]> exact(new char[document.size()]);
    // The reader gets a view of this copy and never the std::string, whose storage may run past
    // its size.
    std::copy(document.begin(), document.end(), exact.get());
    // A stale entry again, so a read that leaves items untouched fails the comparison.
    std::vector<FeedItem> items = {{"earlier", "e", "e", ItemIdentity::kWholeEntry, "e", "e"}};
    const SearchPageRead read = ExtractSearchPageItems(
        std::string_view(exact.get(), document.size()), kPage, days, items);
    // The reference reads the same characters from the string, so only the reader is held to the
    // exact-size buffer.
    const ReferencePage want = ReferenceSearchPageItems(document, kPage, days);
    EXPECT_EQ(read, want.read) << document;
    EXPECT_EQ(items, want.items) << document;
    // Stops at the first failing page, since every later failure would print another whole
    // document.
    if (HasFailure()) return;
    with_items += items.empty() ? 0 : 1;
  }
  EXPECT_GT(with_items, 200);  // the pieces do make listings
}

// A list whose end never comes, with no end of the body or the document
// either, was cut short.
TEST(SearchPageItemsTest, AListWithoutAnyEndIsCut) {
  // The end tags of the list, the body and the html appear only inside a comment, which is not
  // read, so nothing ends the list before the document does.
  std::vector<FeedItem> items;
  EXPECT_EQ(Read(std::string(kHead) + "<ol class=\"cl-static-search-results\">"
                 "<li class=\"cl-static-search-result\"><div class=\"title\">Fixie</div></li>"
                 "<!-- </ol></body></html> -->",
                 items),
            SearchPageRead::kCut);
  // kCut leaves items empty: the listing read before the cut and Read's stale entry are both gone.
  EXPECT_TRUE(items.empty());

  // So is a card, with no end of its own, of its list or of the body.
  EXPECT_EQ(Read(std::string(kHead) + "<ol><li class=\"cl-search-result\" title=\"Bike\">"
                 "<a href=\"/1\">Bike</a><!-- </li></ol></body></html> -->",
                 items),
            SearchPageRead::kCut);
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace trawlfeed
