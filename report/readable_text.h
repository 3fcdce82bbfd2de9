// What a browser shows of the text that the report keeps of a listing: the
// report is HTML and keeps a feed's title, link, price and place as HTML
// text (report/report_entry.h), so a browser decodes their character
// references once. Notifications carry that decoded text, as a person
// reads it.
#ifndef TRAWLFEED_REPORT_READABLE_TEXT_H_
#define TRAWLFEED_REPORT_READABLE_TEXT_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// Where the text stands in the report: an element's text (a title, a
// price) or an attribute's value (a link's href).
enum class ReadableIn { kText, kAttribute };

// `html_text` with its character references decoded once, as HTML reads
// them:
//   - a named reference ("&amp;", "&eacute;", ...) of HTML's table becomes
//     its text; the names HTML also reads without ";" ("&amp", "&copy",
//     ...) are decoded without it too, the longest such name first, but in
//     an attribute not when "=" or a letter or digit follows the name;
//   - a numeric reference ("&#60;", "&#x3C;", ";" optional) becomes its
//     character; 0, a surrogate and anything past U+10FFFF become U+FFFD,
//     and 0x80 to 0x9F the characters of Windows-1252 that stand there;
//   - every other "&" stays as written, and so does every other byte.
std::string ReadableText(std::string_view html_text, ReadableIn where = ReadableIn::kText);

// The address that the report's entry of a listing with link `link` leads
// to, as a browser reads its href: the ReadableText of the link in an
// attribute, without tabs, CR and LF, and without control bytes and blanks
// at its end. Empty when the entry leads nowhere (a link that is no web
// link: report/report_entry.h).
std::string ReadableLink(std::string_view link);

// `text` as HTML text: each "&" as "&amp;", every other byte as it is,
// so that ReadableText gives `text` back. The report's entry markup
// (report/report_entry.h) escapes the rest.
std::string AmpersandsEscaped(std::string_view text);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_READABLE_TEXT_H_
