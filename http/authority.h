// The authority of an address ("host", "host:port", "[v6]:port"), read the
// same way for a feed address template, the TRAWLFEED_CONNECT_TO end points
// and a redirect's Location.
#ifndef TRAWLFEED_HTTP_AUTHORITY_H_
#define TRAWLFEED_HTTP_AUTHORITY_H_

#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {

// What is wrong with an authority.
enum class AuthorityFault {
  kNoHost,         // the host is empty
  kCredentials,    // "user@host": credentials would reach the Host line
  kBadIpv6,        // "[" without "]", "[]", or something but ":PORT" after "]"
  kIpv6Unbracketed,  // a host with ":" in it that is not in brackets
  kBadPort,        // a port that is not 1 to 5 digits from 1 to 65535
};

// An authority read by ParseAuthority: `host` as written (an IPv6 address
// keeps its brackets, as a Host line names it) and the port when one is
// named; or what is wrong with it.
struct Authority {
  std::optional<AuthorityFault> fault;
  std::string_view host;
  std::optional<int> port;

  bool ok() const { return !fault; }
};

// Reads `text`: a host, or an IPv6 address in brackets, then optionally
// ":" and a port of 1 to 5 digits from 1 to 65535 (a ":" with no digits
// after it names no port). The host is not checked further: a name, an
// IPv4 address and a template's placeholders all pass. `host` points into
// `text`.
Authority ParseAuthority(std::string_view text);

// The words for `fault` in an error message: "it names no host", "its port
// is not a number from 1 to 65535" and the like.
std::string_view AuthorityFaultText(AuthorityFault fault);

// The host as the name service and TLS take it: an IPv6 address without
// its brackets.
std::string Unbracketed(std::string_view host);

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_AUTHORITY_H_
