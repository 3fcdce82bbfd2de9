#include "feed/title_text.h"

#include <string>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// What the report keeps of a title's raw element text. Each kept title,
// shown by a browser, reads as a feed reader shows the title; a title
// without markup keeps its bytes, so that an entry an earlier version wrote
// stays known.
TEST(TitleTextTest, Cases) {
  struct Case {
    TitleKind kind;
    const char* raw;
    const char* kept;
  };
  const Case cases[] = {
      // Plain titles, as ever: their bytes as written.
      {TitleKind::kGuess, " Fixie &amp; lock ", "Fixie &amp; lock"},
      {TitleKind::kGuess, "a &lt; b", "a &lt; b"},
      {TitleKind::kGuess, "a &lt;b&gt; c", "a &lt;b&gt; c"},  // a start tag alone is text
      {TitleKind::kGuess, "1 &lt; 2 &amp;&amp; 3 &gt; 2", "1 &lt; 2 &amp;&amp; 3 &gt; 2"},
      {TitleKind::kGuess, "AT&amp;T;", "AT&amp;T;"},  // "&T;" is no HTML reference
      {TitleKind::kGuess, "<![CDATA[ A & B ]]>", "A & B"},
      {TitleKind::kGuess, "&lt;script&gt;x&lt;/script&gt;y", "&lt;script&gt;x&lt;/script&gt;y"},
      {TitleKind::kGuess, "&lt;foo&gt;x&lt;/foo&gt;", "&lt;foo&gt;x&lt;/foo&gt;"},
      {TitleKind::kGuess, "&lt;\xC3\xA9&lt;/p&gt;", "&lt;\xC3\xA9&lt;/p&gt;"},
      {TitleKind::kText, "Fixie &amp;amp; lock", "Fixie &amp;amp; lock"},
      {TitleKind::kHtml, "Fixie &amp; lock", "Fixie &amp; lock"},
      {TitleKind::kHtml, "a &lt; b", "a &lt; b"},
      {TitleKind::kHtml, "<![CDATA[ A & B ]]>", "A & B"},
      {TitleKind::kXhtml, "Fixie &amp; lock", "Fixie &amp; lock"},
      // Titles that hold markup: decoded once, their text kept.
      {TitleKind::kGuess, "&lt;b&gt;Bike&lt;/b&gt;", "Bike"},
      {TitleKind::kGuess, "Fixie &amp;amp; lock", "Fixie &amp; lock"},
      {TitleKind::kGuess, "&lt;i&gt;Bike&lt;/I&gt; &amp;amp; bell", "Bike &amp; bell"},
      {TitleKind::kGuess, "&lt;B&gt;a &lt; b&lt;/b&gt;", "a < b"},
      {TitleKind::kGuess, "&#60;b&#x3E;M&amp;M&lt;/b&gt;", "M&M"},
      {TitleKind::kGuess, "&amp;#233;t&amp;eacute;", "&#233;t&eacute;"},
      {TitleKind::kGuess, "<![CDATA[Bike <b>&</b> bell]]>", "Bike & bell"},
      {TitleKind::kGuess, "&lt;p&gt; A &lt;!-- x --&gt;&lt;/p&gt; ", "A"},
      {TitleKind::kHtml, "Fixie &amp;amp; lock", "Fixie &amp; lock"},
      {TitleKind::kHtml, "&lt;b&gt;Bike&lt;/b&gt;", "Bike"},
      {TitleKind::kHtml, "&lt;foo&gt;x&lt;/foo&gt;", "x"},
      {TitleKind::kHtml, "&lt;script&gt;x&lt;/script&gt;y &lt;style&gt;", "y"},
      {TitleKind::kHtml, "a&lt;br/&gt;b &amp;lt; c", "ab &lt; c"},
      {TitleKind::kHtml, "&lt;a href=\"x\"&gt;unclosed", "unclosed"},
      {TitleKind::kHtml, "&lt;b title='&gt;", ""},
      {TitleKind::kHtml, "&lt;b&gt;x&lt;/b&gt; &lt;Bike", "x <Bike"},
      {TitleKind::kHtml, "&amp;#0; &#0;", "&#0; &#0;"},
      {TitleKind::kXhtml, "<div xmlns=\"http://www.w3.org/1999/xhtml\">Fixie &amp; <b>lock</b></div>",
       "Fixie &amp; lock"},
  };
  for (const Case& c : cases) {
    std::string title = "earlier";
    AssignTitle(c.raw, c.kind, 1 << 16, title);
    EXPECT_EQ(title, c.kept) << c.raw << " (kind " << static_cast<int>(c.kind) << ")";
  }
}

TEST(TitleTextTest, Bounded) {
  std::string title;
  AssignTitle("&lt;b&gt;" + std::string(100, 'x'), TitleKind::kHtml, 10, title);
  EXPECT_EQ(title, std::string(10, 'x'));
  AssignTitle(std::string(100, 'y'), TitleKind::kGuess, 10, title);
  EXPECT_EQ(title, std::string(10, 'y'));
}

TEST(TitleTextTest, AtomKinds) {
  EXPECT_EQ(AtomTitleKind(" type=\"html\""), TitleKind::kHtml);
  EXPECT_EQ(AtomTitleKind(" type='text/html'"), TitleKind::kHtml);
  EXPECT_EQ(AtomTitleKind(" type=\"xhtml\""), TitleKind::kXhtml);
  EXPECT_EQ(AtomTitleKind(" type=\"text\""), TitleKind::kText);
  EXPECT_EQ(AtomTitleKind(""), TitleKind::kText);
}

}  // namespace
}  // namespace trawlfeed
