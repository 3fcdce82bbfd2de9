#include "feed/document_encoding.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(DocumentEncodingTest, TheDeclarationThatCountsNamesTheEncoding) {
  struct Case {
    const char* body;
    const char* content_type;
    TextEncoding encoding;
  };
  const Case cases[] = {
      // The XML declaration first, whatever the answer says.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<rdf:RDF>", "text/xml; charset=utf-8",
       TextEncoding::kWindows1252},
      {"\xEF\xBB\xBF  <?xml version='1.0' encoding='utf-8'?><rss>", "text/xml; charset=latin1",
       TextEncoding::kUtf8},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><rss>", "", TextEncoding::kOther},
      // A declaration without encoding: the answer's charset.
      {"<?xml version=\"1.0\"?><rss>", "application/rss+xml; charset=ISO-8859-1",
       TextEncoding::kWindows1252},
      {"<rss>", "text/xml;charset=\"windows-1252\"", TextEncoding::kWindows1252},
      {"<rss>", "text/xml; format=x; CHARSET=utf-8", TextEncoding::kUtf8},
      // A page's meta element.
      {"<!DOCTYPE html><html><head><meta charset=\"iso-8859-1\"><title>x</title>", "text/html",
       TextEncoding::kWindows1252},
      {"<html><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
       "", TextEncoding::kWindows1252},
      {"<html><head><meta name=\"viewport\" content=\"width=device-width\"><meta charset=utf-8>",
       "", TextEncoding::kUtf8},
      // A byte-order mark before any declaration.
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss>",
       "text/xml; charset=ISO-8859-1", TextEncoding::kUtf8},
      {"\xEF\xBB\xBF<html><meta charset=\"windows-1252\">", "", TextEncoding::kUtf8},
      // A meta element inside a comment declares nothing; HTML's empty
      // comment ends at once.
      {"<html><!-- <meta charset=\"iso-8859-1\"> --><meta charset=\"utf-8\">", "",
       TextEncoding::kUtf8},
      {"<html><!-- <meta charset=\"iso-8859-1\">", "", TextEncoding::kUtf8},
      {"<html><!--><meta charset=\"iso-8859-1\">", "", TextEncoding::kWindows1252},
      {"<html><metadata charset=\"iso-8859-1\"><meta charset=\"utf-8\">", "",
       TextEncoding::kUtf8},
      // Nothing declared: UTF-8.
      {"<rss><channel>", "", TextEncoding::kUtf8},
      {"<?xml version=\"1.0\"", "", TextEncoding::kUtf8},
      {"", "text/xml", TextEncoding::kUtf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeclaredEncoding(c.body, c.content_type), c.encoding) << c.body;
  }
}

// A document in UTF-16, with its mark or declared without one, is read as
// its text; any other is not UTF-16.
TEST(DocumentEncodingTest, Utf16DocumentsAreReadAsTheirText) {
  using namespace std::string_view_literals;
  EXPECT_EQ(Utf16DocumentText("\xFF\xFE<\0r\0\xE9\0"sv), "<r\xC3\xA9");
  EXPECT_EQ(Utf16DocumentText("\xFE\xFF\0<\0r\x01\x1A"sv), "<r\xC4\x9A");
  EXPECT_EQ(Utf16DocumentText("<\0?\0x\0"sv), "<?x");
  EXPECT_EQ(Utf16DocumentText("\0<\0?"sv), "<?");
  EXPECT_EQ(Utf16DocumentText("<?xml version=\"1.0\"?>"), std::nullopt);
  EXPECT_EQ(Utf16DocumentText("\xEF\xBB\xBF<rss>"), std::nullopt);
  EXPECT_EQ(Utf16DocumentText(""), std::nullopt);
}

TEST(DocumentEncodingTest, CharsetParameter) {
  EXPECT_EQ(CharsetParameter("text/html; charset=UTF-8"), "UTF-8");
  EXPECT_EQ(CharsetParameter("text/html;charset=\"latin1\" ; x=y"), "latin1");
  EXPECT_EQ(CharsetParameter("text/html"), "");
  EXPECT_EQ(CharsetParameter("text/html; xcharset=utf-8"), "");
  EXPECT_EQ(CharsetParameter("charset=utf-8"), "");
}

}  // namespace
}  // namespace trawlfeed
