// Base64 (RFC 4648, with "=" padding), for the credentials of HTTP Basic
// and SMTP AUTH and the bodies of mail parts.
#ifndef TRAWLFEED_BASE_BASE64_H_
#define TRAWLFEED_BASE_BASE64_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlfeed {

// `bytes` in Base64, on one line.
std::string Base64(std::string_view bytes);

// `bytes` in Base64 in lines of at most `line_length` characters (a multiple
// of 4), each ended by CR LF, as a mail body carries it.
std::string Base64Lines(std::string_view bytes, size_t line_length = 76);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_BASE64_H_
