/*
 * Splits an authority into a host and an optional port. It reports the first fault it finds, in a
 * fixed order: a "@" anywhere, then the shape of the brackets or colons, then an empty host, then
 * the port. It also gives the words for each fault and strips an IPv6 host's brackets for name
 * lookup.
 */
#include "http/authority.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace trawlfeed {
namespace {

// The port of `digits`: 1 to 5 decimal digits with a value from 1 to
// 65535; nothing otherwise.
std::optional<int> PortNumber(std::string_view digits) {
  // An unreadable digit string and a value outside 1 to 65535 both give nothing, so "0" and
  // "65536" are rejected alike.
  const std::optional<uint64_t> port = DecimalValue(digits, 5);
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return static_cast<int>(*port);
}

// Every fault comes with an empty host and no port.
Authority Faulty(AuthorityFault fault) { return {fault, {}, std::nullopt}; }

}  // namespace

Authority ParseAuthority(std::string_view text) {
  // This is checked first, so "user@[::1" is a credentials fault, not an IPv6 one.
  if (text.find('@') != std::string_view::npos) return Faulty(AuthorityFault::kCredentials);
  std::string_view host;
  std::string_view rest;  // what follows the host: empty or ":" and the port
  if (!text.empty() && text.front() == '[') {
    // An IPv6 address: its colons are not the port's.
    const size_t close = text.find(']');
    // close == 1 is "[]", an address with nothing between the brackets.
    if (close == std::string_view::npos || close == 1) return Faulty(AuthorityFault::kBadIpv6);
    host = text.substr(0, close + 1);
    rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return Faulty(AuthorityFault::kBadIpv6);
  } else {
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    // rest keeps its leading ":", so a second colon is searched from index 1. For "::1" the host
    // is empty and rest is "::1", so the text is reported as unbracketed IPv6 before the empty
    // host is ever checked.
    if (rest.find(':', 1) != std::string_view::npos) {
      return Faulty(AuthorityFault::kIpv6Unbracketed);
    }
  }
  if (host.empty()) return Faulty(AuthorityFault::kNoHost);
  Authority authority{std::nullopt, host, std::nullopt};
  // A lone ":" (size 1) names no port, so both "feeds.example:" and "[::1]:" pass without one.
  if (rest.size() > 1) {
    authority.port = PortNumber(rest.substr(1));
    if (!authority.port) return Faulty(AuthorityFault::kBadPort);
  }
  return authority;
}

std::string_view AuthorityFaultText(AuthorityFault fault) {
  switch (fault) {
    case AuthorityFault::kNoHost: return "it names no host";
    case AuthorityFault::kCredentials: return "it names a user (\"@\")";
    case AuthorityFault::kBadIpv6: return "its IPv6 address is not \"[\", the address, \"]\"";
    case AuthorityFault::kIpv6Unbracketed: return "an IPv6 address goes in brackets";
    case AuthorityFault::kBadPort: return "its port is not a number from 1 to 65535";
  }
  return "its host is not readable";
}

std::string Unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

}  // namespace trawlfeed
