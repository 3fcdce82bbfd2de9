/*
 * Checks the entry functions against exact expected text: composing escapes feed text and keeps
 * only web links, composing into a reused string gives the key that reading the entry back gives,
 * fields follow the identity escaped as titles are, a stored key ends at the entry's last "</a>",
 * and the new mark comes off once. The table tests stream the input with each failure, so the
 * failing case is named.
 */
#include "report/report_entry.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// The title's "&amp;" is kept as it is: '&' is not among the replaced bytes, so a reference the
// feed already wrote passes through rather than becoming "&amp;amp;".
TEST(ComposeEntry, JoinsDateLinkAndTitle) {
  EXPECT_EQ(ComposeEntry("2009-01-02", "http://town.example/1.html", "Bike &amp; helmet"),
            "2009-01-02 <a href=\"http://town.example/1.html\">Bike &amp; helmet</a>");
}

TEST(ComposeEntry, FeedTextCannotAddMarkup) {
  struct Case {
    std::string date, link, title, entry;
  };
  // In order: a script tag in the title; markup in the date, and a '"' in a kept link that would
  // end the href early (upper-case "HTTPS" still counts as a web link); links that are not web
  // links in many spellings, each becoming "#"; CR, LF and byte 26; byte 0 in every part, built
  // with explicit lengths because a literal would end at the 0; and bytes kept as given, '"' in a
  // title included.
  const Case cases[] = {
      {"2009-01-02", "http://a.example/x", "<script>alert(1)</script>",
       "2009-01-02 <a href=\"http://a.example/x\">&lt;script&gt;alert(1)&lt;/script&gt;</a>"},
      {"<b>", "HTTPS://a.example/\"onmouseover=\"x", "t",
       "&lt;b&gt; <a href=\"HTTPS://a.example/&quot;onmouseover=&quot;x\">t</a>"},
      {"d", "javascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "JavaScript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", " javascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "\x01javascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "java\tscript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "&#106;avascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "data:text/html,<script>x</script>", "t", "d <a href=\"#\">t</a>"},
      {"d", "/relative/link.html", "t", "d <a href=\"#\">t</a>"},
      {"d", "http:/one-slash", "t", "d <a href=\"#\">t</a>"},
      {"d", "http://a.example/\r\n<li>", "two\r\nlines\x1a",
       "d <a href=\"http://a.example/&#13;&#10;&lt;li&gt;\">two&#13;&#10;lines&#26;</a>"},
      // A byte 0 would make the report no text.
      {std::string("d\0", 2), std::string("http://a.example/\0x", 19),
       std::string("nul\0title", 9), "d&#0; <a href=\"http://a.example/&#0;x\">nul&#0;title</a>"},
      {"d", "http://a.example/?a=1&amp;b=2", "caf\xe9 &lt;ok&gt; \"q\"",
       "d <a href=\"http://a.example/?a=1&amp;b=2\">caf\xe9 &lt;ok&gt; \"q\"</a>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeEntry(c.date, c.link, c.title), c.entry) << c.link;
  }
}

// The key of a composed entry: the whole identity, and from the link on,
// whatever the date; the same key as that entry read back from a report.
TEST(ComposeEntryInto, GivesTheListingsKey) {
  // The string starts out holding other text, so the test also shows that composing replaces what
  // it held instead of appending to it.
  std::string entry = "left from before";
  // Dates holding " <a href=\"" show that the link part starts after the escaped date: escaping
  // turns their '<' into "&lt;", so the first kEntryLinkStart, both here and in StoredEntryKey, is
  // the link's own. With the empty date, link_and_title is the whole identity.
  for (const char* date : {"2026-12-13", "", "<a href=\"", " <a href=\"x\">"}) {
    const EntryKey key = ComposeEntryInto(date, "http://h/1", "Title <a href=\"x\">", entry);
    EXPECT_EQ(key.identity, ComposeEntry(date, "http://h/1", "Title <a href=\"x\">")) << date;
    // An empty date adds nothing, so this spells out exactly the part from kEntryLinkStart on.
    EXPECT_EQ(key.link_and_title, ComposeEntry("", "http://h/1", "Title <a href=\"x\">")) << date;
    const EntryKey stored = StoredEntryKey(entry);
    EXPECT_EQ(stored.identity, key.identity) << date;
    EXPECT_EQ(stored.link_and_title, key.link_and_title) << date;
  }
}

TEST(AppendEntryFields, FollowTheIdentityEscapedAsTitlesAre) {
  struct Case {
    EntryFields fields;
    std::string_view want;
  };
  // The last case puts markup, CR LF and byte 26 into the fields; '"' in the city is kept, as in a
  // title, and the escaped "<b>NEW</b>" in the query can no longer read as the new mark.
  const Case cases[] = {
      {{"$350", "oakland", "sfbay", "road bike", "bia"},
       " <span class=\"price\">$350</span> <span class=\"place\">oakland</span>"
       " <span class=\"from\">sfbay: road bike (bia)</span>"},
      // A feed's items have neither price nor place.
      {{"", "", "sfbay", "bike", "sss"}, " <span class=\"from\">sfbay: bike (sss)</span>"},
      {{"", "SF &amp; co", "sfbay", "bike", "sss"},
       " <span class=\"place\">SF &amp; co</span> <span class=\"from\">sfbay: bike (sss)</span>"},
      {{"<b>1</b>", "a</li>\r\nb", "c\"d", "x <b>NEW</b>", "\x1a"},
       " <span class=\"price\">&lt;b&gt;1&lt;/b&gt;</span>"
       " <span class=\"place\">a&lt;/li&gt;&#13;&#10;b</span>"
       " <span class=\"from\">c\"d: x &lt;b&gt;NEW&lt;/b&gt; (&#26;)</span>"},
  };
  for (const Case& c : cases) {
    std::string entry = "identity";
    AppendEntryFields(c.fields, entry);
    EXPECT_EQ(entry, "identity" + std::string(c.want)) << c.want;
  }
}

// Only the part up to the end of the link identifies a listing: the same
// listing shown with other fields, or by an earlier version without any, has
// the same key.
TEST(StoredEntryKey, IsTheEntryUpToItsLastLinkEnd) {
  // The title holds "</a>" and a from span, but composing escapes their '<', so the link's own
  // "</a>" stays the last one even after the fields are appended.
  const std::string identity =
      ComposeEntry("2026-12-13", "http://h/1", "Bike </a> <span class=\"from\">x</span>");
  std::string with_fields = identity;
  AppendEntryFields({"$5", "there", "sfbay", "bike", "bia"}, with_fields);
  struct Case {
    std::string_view entry;
    std::string_view identity;
    std::string_view link_and_title;
  };
  // substr(10) skips the ten bytes of the date "2026-12-13". An old entry with two "</a>" keeps
  // both in its identity; one whose only "</a>" comes before its link has that prefix as identity
  // and no link part.
  const Case cases[] = {
      {with_fields, identity, std::string_view(identity).substr(10)},
      {identity, identity, std::string_view(identity).substr(10)},
      {"2026-12-13 <a href=\"#\">t</a>", "2026-12-13 <a href=\"#\">t</a>", " <a href=\"#\">t</a>"},
      // Earlier reports: whole entries, however they were written.
      {"2009-05-11 <a href=\"u\">x </a> y</a>", "2009-05-11 <a href=\"u\">x </a> y</a>",
       " <a href=\"u\">x </a> y</a>"},
      // Known by the whole entry only.
      {"an entry edited by hand", "an entry edited by hand", ""},
      {"x</a> <a href=\"u\">y", "x</a>", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const EntryKey key = StoredEntryKey(c.entry);
    EXPECT_EQ(key.identity, c.identity) << c.entry;
    EXPECT_EQ(key.link_and_title, c.link_and_title) << c.entry;
    EXPECT_EQ(StoredEntryIdentity(c.entry), c.identity) << c.entry;
  }
}

TEST(WithoutNewMark, RemovesTheMarkOnceFromTheEnd) {
  // The mark comes off only when the entry ends in it exactly, leading blank and letter case
  // included, and only once.
  EXPECT_EQ(WithoutNewMark("x <b>NEW</b>"), "x");
  EXPECT_EQ(WithoutNewMark("x <b>NEW</b> <b>NEW</b>"), "x <b>NEW</b>");
  EXPECT_EQ(WithoutNewMark(" <b>NEW</b>"), "");
  EXPECT_EQ(WithoutNewMark("x<b>NEW</b>"), "x<b>NEW</b>");
  EXPECT_EQ(WithoutNewMark("x <b>new</b>"), "x <b>new</b>");
  EXPECT_EQ(WithoutNewMark("NEW</b>"), "NEW</b>");
}

}  // namespace
}  // namespace trawlfeed
