/*
 * Tests Atom extraction through ReadBridgeFeed, both on whole feeds built by the bridge helpers
 * and on single entries wrapped in a bare feed, and tests how MarkupAttribute parses an attribute
 * list. Each table runs case by case, with the case's name or text attached so that a failure
 * shows which input broke.
 */
#include "feed/atom_items.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/markup_items.h"
#include "testing/bridge_feeds.h"

namespace trawlfeed {

namespace {

std::vector<FeedItem> Read(const std::string& document) {
  return ReadBridgeFeed(ExtractAtomItems, document);
}

// Feeds as RSS-Bridge's Atom format serves them: the feed's own title,
// updated time and links come before the entries and are never read.
TEST(AtomItemsTest, BridgeFeeds) {
  // The expected title carries one level of escaping fewer than the written one: "&amp;amp;"
  // becomes "&amp;".
  const BridgeItem red{"Red bike &amp;amp; bell", "http://sfbay.craigslist.org/bik/1.html",
                       "2026-12-13T18:04:05+00:00", "4fd3b0aa", "http://images.example/1.jpg"};
  // Its 07:00 UTC time is expected on 2026-12-12, the day before its UTC date, so the day comes
  // from the day rules and not from the UTC date.
  const BridgeItem blue{"Blue bike", "http://sfbay.craigslist.org/bik/2.html",
                        "2026-12-13T07:00:00+00:00", "", ""};
  // Its entry has no alternate link, so the item's link is expected empty while its title and date
  // still come through.
  const BridgeItem no_link{"Lamp", "", "2026-12-13T18:04:05+00:00", "", ""};
  struct Case {
    const char* name;
    std::string document;
    std::vector<FeedItem> items;
  };
  // The two enclosure cases put the enclosure link on each side of the alternate one; in both,
  // only the alternate href may become the link.
  const Case cases[] = {
      {"enclosure after the alternate link",
       AtomHead() + AtomEntry(red) + AtomEntry(blue) + AtomTail(),
       {Bridged("2026-12-13", "http://sfbay.craigslist.org/bik/1.html", "Red bike &amp; bell"),
        Bridged("2026-12-12", "http://sfbay.craigslist.org/bik/2.html", "Blue bike")}},
      {"enclosure before the alternate link",
       AtomHead() + AtomEntry(red, true) + AtomTail(),
       {Bridged("2026-12-13", "http://sfbay.craigslist.org/bik/1.html", "Red bike &amp; bell")}},
      {"no alternate link",
       AtomHead() + AtomEntry(no_link) + AtomTail(),
       {Bridged("2026-12-13", "", "Lamp")}},
      {"no entries", AtomHead() + AtomTail(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.document), c.items);
  }
}

TEST(AtomItemsTest, Fields) {
  struct Case {
    const char* entry;
    FeedItem read;
  };
  // Every entry without a usable date is expected on 2026-12-20.
  const Case cases[] = {
      {"<entry><title type=\"html\"><![CDATA[ A & B ]]></title></entry>",
       Bridged("2026-12-20", "", "A & B")},
      {"<entry><title\ntype='text'>\n A \n</title></entry>", Bridged("2026-12-20", "", "A")},
      // The first link whose rel is "alternate" or absent.
      {"<entry><link rel=\"self\" href=\"http://x/self\"/><link href=\" http://x/a \"/>"
       "<link rel=\"alternate\" href=\"http://x/b\"/></entry>",
       Bridged("2026-12-20", "http://x/a", "")},
      {"<entry><link rel=\"related\" href=\"http://x/r\"/><link rel = 'alternate' "
       "type=\"text/html\" href='http://x/b?a=1&amp;b=2'></link></entry>",
       Bridged("2026-12-20", "http://x/b?a=1&amp;b=2", "")},
      {"<entry><link rel=\"alternate\"/></entry>", Bridged("2026-12-20", "", "")},
      // published first, then updated.
      {"<entry><updated>2026-12-11T12:00:00Z</updated><published>2026-12-13T12:00:00Z"
       "</published></entry>",
       Bridged("2026-12-13", "", "")},
      {"<entry><updated>2026-12-11T12:00:00Z</updated></entry>", Bridged("2026-12-11", "", "")},
      {"<entry><published>2026-12-11</published></entry>", Bridged("2026-12-11", "", "")},
      {"<entry><published>last week</published><updated>2026-12-11</updated></entry>",
       Bridged("2026-12-20", "", "")},
  };
  for (const Case& c : cases) {
    // The feed's own updated time, 2026-12-01, comes before each entry and must never become an
    // entry's date; the expected 2026-12-20 shows that it does not.
    EXPECT_EQ(
        Read(std::string("<feed><updated>2026-12-01T00:00:00Z</updated>") + c.entry + "</feed>"),
        std::vector<FeedItem>{c.read})
        << c.entry;
  }
}

TEST(MarkupAttributeTest, Cases) {
  struct Case {
    const char* attributes;
    const char* name;
    std::optional<std::string> value;
  };
  // Names match whole and with exact case, so "xrel", "data-rel" and "REL" do not give "rel". An
  // unquoted value ends at a blank, and an unclosed quote runs to the end. Bare names and a stray
  // "=" are skipped, and a ">" inside quotes stays in the value.
  const Case cases[] = {
      {" rel=\"alternate\" href=\"http://x\"", "href", "http://x"},
      {" rel='alternate'", "rel", "alternate"},
      {" rel = alternate href=x", "rel", "alternate"},
      {" xrel=\"a\" rel=\"b\"", "rel", "b"},
      {" data-rel=\"a\"", "rel", std::nullopt},
      {" REL=\"a\"", "rel", std::nullopt},
      {" rel=\"a", "rel", "a"},
      {" checked rel=\"a\"", "rel", "a"},
      {" = rel=\"a\"", "rel", "a"},
      {" href=\"a>b\"", "href", "a>b"},
      {"", "rel", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> value = MarkupAttribute(c.attributes, c.name);
    // Presence is compared first, and the values only when both exist, so a case whose presence
    // differs fails once and dereferences nothing.
    EXPECT_EQ(value.has_value(), c.value.has_value()) << c.attributes;
    if (value && c.value) {
      EXPECT_EQ(*value, *c.value) << c.attributes;
    }
  }
}

}  // namespace
}  // namespace trawlfeed
