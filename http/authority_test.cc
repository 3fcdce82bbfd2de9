/*
 * Table tests for ParseAuthority over plain hosts, bracketed IPv6 literals, ports and each fault,
 * and for how Unbracketed strips brackets.
 */
#include "http/authority.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(ParseAuthorityTest, HostIpv6LiteralAndPort) {
  // One input, and the fault, host and port that ParseAuthority must give for it.
  struct Case {
    const char* text;
    std::optional<AuthorityFault> fault;
    const char* host;
    std::optional<int> port;
  };
  // The faulty cases expect an empty host because a fault carries none. "{city}:{query}" fails on
  // the port, since its port text is not digits, while placeholders in the host pass.
  const Case cases[] = {
      {"feeds.example", std::nullopt, "feeds.example", std::nullopt},
      {"feeds.example:8080", std::nullopt, "feeds.example", 8080},
      {"127.0.0.1:1", std::nullopt, "127.0.0.1", 1},
      {"[::1]", std::nullopt, "[::1]", std::nullopt},
      {"[::1]:8080", std::nullopt, "[::1]", 8080},
      {"[2001:db8::7]:65535", std::nullopt, "[2001:db8::7]", 65535},
      // A ":" without digits names no port.
      {"feeds.example:", std::nullopt, "feeds.example", std::nullopt},
      // A template's placeholders are host bytes like any other.
      {"{city}.example:3000", std::nullopt, "{city}.example", 3000},
      {"", AuthorityFault::kNoHost, "", std::nullopt},
      {":8080", AuthorityFault::kNoHost, "", std::nullopt},
      {"user@feeds.example", AuthorityFault::kCredentials, "", std::nullopt},
      {"[::1", AuthorityFault::kBadIpv6, "", std::nullopt},
      {"[]:80", AuthorityFault::kBadIpv6, "", std::nullopt},
      {"[::1]8080", AuthorityFault::kBadIpv6, "", std::nullopt},
      {"::1", AuthorityFault::kIpv6Unbracketed, "", std::nullopt},
      {"::1:8080", AuthorityFault::kIpv6Unbracketed, "", std::nullopt},
      {"feeds.example:0", AuthorityFault::kBadPort, "", std::nullopt},
      {"feeds.example:65536", AuthorityFault::kBadPort, "", std::nullopt},
      {"feeds.example:080800", AuthorityFault::kBadPort, "", std::nullopt},
      {"feeds.example:8o", AuthorityFault::kBadPort, "", std::nullopt},
      {"{city}:{query}", AuthorityFault::kBadPort, "", std::nullopt},
      {"[::1]:x", AuthorityFault::kBadPort, "", std::nullopt},
  };
  // Each case checks all three fields and streams the input text into any failure message, so the
  // failing case is named.
  for (const Case& c : cases) {
    const Authority authority = ParseAuthority(c.text);
    EXPECT_EQ(authority.fault, c.fault) << c.text;
    EXPECT_EQ(authority.host, c.host) << c.text;
    EXPECT_EQ(authority.port, c.port) << c.text;
  }
}

// "[]" is two bytes with both brackets, so it becomes an empty string; Unbracketed does not
// require anything between them.
TEST(ParseAuthorityTest, UnbracketedGivesTheAddressAsTheResolverTakesIt) {
  EXPECT_EQ(Unbracketed("[::1]"), "::1");
  EXPECT_EQ(Unbracketed("feeds.example"), "feeds.example");
  EXPECT_EQ(Unbracketed("[]"), "");
}

}  // namespace
}  // namespace trawlfeed
