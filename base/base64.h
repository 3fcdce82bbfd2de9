// Base64 (RFC 4648, with "=" padding), for the credentials of HTTP Basic
// and SMTP AUTH and the bodies of mail parts, and read back from the
// certificate blocks of a PEM file.
#ifndef TRAWLFEED_BASE_BASE64_H_
#define TRAWLFEED_BASE_BASE64_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {

// `bytes` in Base64, on one line.
std::string Base64(std::string_view bytes);

// `bytes` in Base64 in lines of at most `line_length` characters (a multiple
// of 4), each ended by CR LF, as a mail body carries it.
std::string Base64Lines(std::string_view bytes, size_t line_length = 76);

// The bytes that the Base64 text `text` stands for. Blanks, tabs, CRs and
// LFs may stand anywhere in it (as in the lines of a PEM block), "="
// padding only at its end. Nothing for any other character, a digit after
// the padding, more than two "=", or a length that makes no whole bytes.
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_BASE64_H_
