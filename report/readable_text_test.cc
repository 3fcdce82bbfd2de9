/*
 * Checks each public function of readable_text.h against tables of input and the text a browser
 * would show, each failing case reported by its input. The cases cover decoding once, numeric and
 * named references, text that is no reference, names read without ";", the attribute rule, how
 * links are cleaned and refused, and the round trip through AmpersandsEscaped.
 */
#include "report/readable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlfeed {
namespace {

TEST(ReadableText, DecodesReferencesOnceAsABrowserDoes) {
  struct Case {
    std::string html, text;
  };
  const Case cases[] = {
      {"Fixie &amp; lock &lt;3", "Fixie & lock <3"},
      {"Fixie & lock <3", "Fixie & lock <3"},
      {"&quot;Q&quot; &apos;A&#39; &#x27;", "\"Q\" 'A' '"},
      {"Caf&eacute; &hellip; &hearts; &check; &NotNestedLessLess;",
       "Caf\xC3\xA9 \xE2\x80\xA6 \xE2\x99\xA5 \xE2\x9C\x93 \xE2\xAA\xA1\xCC\xB8"},
      // Once only.
      {"&amp;lt; &amp;amp;", "&lt; &amp;"},
      // Numeric: ";" optional, either case of x; 0, surrogates and too
      // large become U+FFFD; 0x80 to 0x9F are Windows-1252's.
      {"&#60;&#x3c;&#X3C&#0060", "<<<<"},
      {"&#0; &#xD800; &#x110000; &#99999999999999;",
       "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"&#128;&#x85;&#x81;", "\xE2\x82\xAC\xE2\x80\xA6\xC2\x81"},
      {"&#10;&#13;", "\n\r"},
      // No reference: kept as written.
      {"& &; &# &#x; &#xyz; &nosuch; &amp", "& &; &# &#x; &#xyz; &nosuch; &"},
      // The names HTML reads without ";", the longest first.
      {"&copy 2026 &notin &notit; &ampx", "\xC2\xA9 2026 \xC2\xACin \xC2\xACit; &x"},
      {"\xC3\xA9t\xC3\xA9 &euro;", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadableText(c.html), c.text) << c.html;
}

TEST(ReadableText, InAnAttributeABareNameBeforeEqualsOrALetterStays) {
  // In an attribute, "&copy" before "=" and "&not" before "x" stay as written, while "&not;" and a
  // bare "&lt" at the very end still decode.
  EXPECT_EQ(ReadableText("?a=1&amp;b=2&copy=3&notx&not;&lt", ReadableIn::kAttribute),
            "?a=1&b=2&copy=3&notx\xC2\xAC<");
  EXPECT_EQ(ReadableText("?a=1&copy=3", ReadableIn::kText), "?a=1\xC2\xA9=3");
}

TEST(ReadableText, LinksAsTheReportLeadsTo) {
  struct Case {
    std::string link, shown;
  };
  // Trace of the third case: decoding gives "...x\r\nTitle: y\r\n\t \x01", erasing tab, CR and LF
  // leaves "...xTitle: y \x01", and trimming trailing bytes up to 0x20 ends at "y". A link that is
  // a web link only once decoded yields empty text.
  const Case cases[] = {
      {"https://sfbay.example/bik/1.html?a=1&amp;b=2", "https://sfbay.example/bik/1.html?a=1&b=2"},
      {"https://sfbay.example/?q=a&b=2&reg=3", "https://sfbay.example/?q=a&b=2&reg=3"},
      {"http://a.example/x&#13;&#10;Title: y\r\n&#9; &#1;", "http://a.example/xTitle: y"},
      {"javascript:alert(1)", ""},
      {"&#104;ttp://a.example/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadableLink(c.link), c.shown) << c.link;
}

TEST(ReadableText, AmpersandsEscapedRoundTrips) {
  // Inputs that already look like references show that escaping each "&" keeps every one of them
  // from being decoded.
  for (const std::string text : {"Fixie & lock <3", "&amp;lt; &copy &#60;", "", "&"}) {
    EXPECT_EQ(ReadableText(AmpersandsEscaped(text)), text);
  }
  EXPECT_EQ(AmpersandsEscaped("a&b <c>"), "a&amp;b <c>");
}

}  // namespace
}  // namespace trawlfeed
