/*
 * Checks the markup tag helpers case by case, with XML and HTML results side by side. It covers
 * where a tag name ends, matching an HTML name at an offset, walking a tag's attributes and
 * fetching one by name, finding the end of an HTML tag past quoted values, and finding the end of
 * a comment. Two local helpers turn the per-byte test and the attribute walk into strings. That
 * way each table row states both languages' expected results.
 */
#include "base/markup_tag.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

using std::string_view_literals::operator""sv;

// The name of the tag that opens `text` ("<" or "</" and the name), read
// as `language` reads it; nothing when no byte ends it.
template <Markup kLanguage>
std::optional<std::string_view> TagName(std::string_view text) {
  // "</" skips two bytes and anything else skips one, so "</item>" starts reading at 2 and
  // "<item>" at 1; the leading "<" is assumed, not checked.
  size_t begin = text.substr(0, 2) == "</" ? 2 : 1;
  for (size_t at = begin; at < text.size(); ++at) {
    // The name runs from begin up to, but not including, the first ending byte: in "<item x=1>"
    // the blank at offset 5 gives "item".
    if (EndsTagName<kLanguage>(text[at])) return text.substr(begin, at - begin);
  }
  // Reached when no byte ends the name, as in "<item", the rows' case of an unfinished tag.
  return std::nullopt;
}

TEST(MarkupTagTest, WhereANameEnds) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> xml;
    std::optional<std::string_view> html;
  };
  // Rows whose two columns differ mark the bytes on which the two languages part ways.
  const Case cases[] = {
      {"<item>", "item", "item"},
      {"<item x=1>", "item", "item"},
      {"<item/>", "item", "item"},
      {"</item>", "item", "item"},
      {"<item\tx>", "item", "item"},
      {"<item\rx>", "item", "item"},
      {"<item\nx>", "item", "item"},
      {"<ITEM>", "ITEM", "ITEM"},
      {"<dc:date>", "dc:date", "dc:date"},
      // FF is a blank of HTML only.
      {"<item\fx>", "item\fx", "item"},
      // A "<" or a quote ends no name.
      {"<it<em>", "it<em", "it<em"},
      {"<item\"x\">", "item\"x\"", "item\"x\""},
      {"<item", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The text is streamed into the failure message so that a failing row can be told apart.
    EXPECT_EQ(TagName<Markup::kXml>(c.text), c.xml) << c.text;
    EXPECT_EQ(TagName<Markup::kHtml>(c.text), c.html) << c.text;
  }
}

TEST(MarkupTagTest, HtmlTagNameAt) {
  struct Case {
    std::string_view text;
    size_t at;
    std::string_view name;
    bool want;
  };
  // `at` is the offset of the name's first byte, just after the "<".
  const Case cases[] = {
      {"<li>", 1, "li", true},
      {"<LI class=x>", 1, "li", true},
      {"<li/>", 1, "li", true},
      {"<li\f>", 1, "li", true},
      {"<li\t>", 1, "li", true},
      {"<li", 1, "li", true},  // the end of the text ends the name
      {"<link>", 1, "li", false},
      {"<l>", 1, "li", false},
      {"x<h3>", 2, "h3", true},
      {"<h3>", 5, "h3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlTagNameAt(c.text, c.at, c.name), c.want) << c.text;
  }
}

// "name=value;" for each attribute, as `language` reads them.
template <Markup kLanguage>
std::string Attributes(std::string_view attributes) {
  std::string all;
  // Returning false lets the walk carry on, so every attribute is appended; the rows with several
  // pairs rely on this.
  ForEachTagAttribute<kLanguage>(attributes, [&](std::string_view name, std::string_view value) {
    all += std::string(name) + "=" + std::string(value) + ";";
    return false;
  });
  return all;
}

TEST(MarkupTagTest, Attributes) {
  struct Case {
    std::string_view attributes;
    std::string_view xml;
    std::string_view html;
  };
  // A name without "=" gives an empty value, an unclosed quote keeps the rest of the text as the
  // value, and a stray leading "=" is passed over, so " =x a=1" reads x as a name with no value.
  const Case cases[] = {
      {R"( a="1" b='2' c=3)", "a=1;b=2;c=3;", "a=1;b=2;c=3;"},
      {R"( a = "x y" )", "a=x y;", "a=x y;"},
      {R"( a='say "hi"')", R"(a=say "hi";)", R"(a=say "hi";)"},
      {R"( a="it's")", "a=it's;", "a=it's;"},
      {" a=\"open", "a=open;", "a=open;"},
      {" checked a=1", "checked=;a=1;", "checked=;a=1;"},
      {" =x a=1", "x=;a=1;", "x=;a=1;"},
      {" title=\"<b>\" a=1", "title=<b>;a=1;", "title=<b>;a=1;"},
      {" a=<b>", "a=<b>;", "a=<b>;"},
      {" a=1\tb=2\r\nc=3", "a=1;b=2;c=3;", "a=1;b=2;c=3;"},
      {" A=1", "A=1;", "A=1;"},
      // FF parts attributes in HTML only.
      {" a=1\fb=2", "a=1\fb=2;", "a=1;b=2;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Attributes<Markup::kXml>(c.attributes), c.xml) << c.attributes;
    EXPECT_EQ(Attributes<Markup::kHtml>(c.attributes), c.html) << c.attributes;
  }
}

TEST(MarkupTagTest, AttributeValues) {
  // XML names match case by case, so HREF misses href; a repeated name gives its first value.
  EXPECT_EQ(XmlTagAttribute(R"( rel="alternate" href='x')", "href"), "x");
  EXPECT_EQ(XmlTagAttribute(R"( HREF="x")", "href"), std::nullopt);
  EXPECT_EQ(XmlTagAttribute(R"( a="1" a="2")", "a"), "1");
  // HTML names match without regard to case, and a name standing alone gives an empty value, not
  // nothing.
  EXPECT_EQ(HtmlTagAttribute(R"( HREF="x")", "href"), "x");
  EXPECT_EQ(HtmlTagAttribute(R"( class=a)", "href"), std::nullopt);
  EXPECT_EQ(HtmlTagAttribute(R"( href)", "href"), "");
}

TEST(MarkupTagTest, HtmlTagEnd) {
  struct Case {
    std::string_view text;  // from the name's end
    size_t want;
  };
  constexpr size_t kNone = std::string_view::npos;
  // Each result is the offset of the closing ">" counted from the name's end, so in " a=1>" it is
  // 4; a ">" inside quotes is passed over, and npos means no closing ">".
  const Case cases[] = {
      {">", 0},
      {" a=1>", 4},
      {R"( a="x>y">)", 8},
      {R"( a='x>y'>)", 8},
      {R"( a="<b>" b=2>)", 12},
      {R"( a=x>y>)", 4},  // unquoted: ">" ends it
      {R"( a= >)", 4},    // a value may be empty
      {R"( a="x>)", kNone},
      {" a=1", kNone},
      {R"( x"y>)", 4},  // a quote in a name quotes nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlTagEnd(c.text, 0), c.want) << c.text;
  }
}

TEST(MarkupTagTest, CommentEnd) {
  struct Case {
    std::string_view text;
    size_t xml;
    size_t html;
  };
  // Each result is the offset just past "-->", or the text's size when the comment never closes.
  // HTML also ends "<!-->" and "<!--->" at their first ">" (5 and 6), while XML reads on to the
  // later "-->" (9 and 10).
  const Case cases[] = {
      {"<!-- a -->b", 10, 10},
      {"<!-- <item> -->b", 15, 15},
      {"<!---->b", 7, 7},
      {"<!-->b-->", 9, 5},
      {"<!--->b-->", 10, 6},
      {"<!-- open", 9, 9},
      {"<!--", 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommentEnd<Markup::kXml>(c.text, 0), c.xml) << c.text;
    EXPECT_EQ(CommentEnd<Markup::kHtml>(c.text, 0), c.html) << c.text;
  }
  // The result counts from the start of the whole text: "<!-- c -->" spans offsets 2 to 11, so the
  // end is 12.
  EXPECT_EQ(CommentEnd<Markup::kHtml>("ab<!-- c -->d"sv, 2), 12u);
}

}  // namespace
}  // namespace trawlfeed
