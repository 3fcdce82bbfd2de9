// Which character encoding a fetched document's text is in, as the document
// and its answer declare it, so that its items' text can be turned into the
// report's UTF-8 (base/utf8.h).
#ifndef TRAWLFEED_FEED_DOCUMENT_ENCODING_H_
#define TRAWLFEED_FEED_DOCUMENT_ENCODING_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace trawlfeed {

// The encoding of `body` (the document, without the answer's head) whose
// answer had the Content-Type value `content_type` (empty when it had none):
//   - UTF-8 when it begins with UTF-8's byte-order mark, whatever it or its
//     answer declares, as browsers and feed readers read it;
//   - the `encoding` of an XML declaration at its start ("<?xml ...?>",
//     after a byte-order mark and blanks);
//   - else the `charset` parameter of `content_type`;
//   - else the charset of the first <meta> element in its first 64 KiB that
//     names one (`charset="..."`, or `content="text/html; charset=..."`),
//     outside comments;
//   - else UTF-8.
// A label the tool does not convert gives TextEncoding::kOther
// (EncodingOfLabel).
TextEncoding DeclaredEncoding(std::string_view body, std::string_view content_type);

// The text of `body` in UTF-8 when it is in UTF-16: it begins with UTF-16's
// byte-order mark (either order), or, without one, with "<" as a UTF-16
// code unit, as an XML document that declares UTF-16 does. Nothing for a
// body in any other encoding.
std::optional<std::string> Utf16DocumentText(std::string_view body);

// The `charset` parameter of a Content-Type value ("text/xml;
// charset=ISO-8859-1" gives "ISO-8859-1"; quotes removed; the name in any
// letter case); empty when there is none.
std::string_view CharsetParameter(std::string_view content_type);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_DOCUMENT_ENCODING_H_
