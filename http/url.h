// Addresses: one reader for every address of the program (a feed
// template's, a redirect's Location, a page's link, a notification
// address) and the resolution of a reference against the address it came
// from.
//
//   scheme://[user[:password]@]host[:port][/path][?query]
//
// An IPv6 host is written in brackets and keeps them wherever a host is
// held (as a Host line names it); Hostname() gives it without them, as the
// name service and TLS take it. A "#" is no separator here: the readers
// that drop a fragment cut it off before (WithoutFragment).
#ifndef TRAWLFEED_HTTP_URL_H_
#define TRAWLFEED_HTTP_URL_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/authority.h"

namespace trawlfeed {

// The port of each scheme when an address names none.
inline constexpr int kHttpPort = 80;
inline constexpr int kHttpsPort = 443;

constexpr int DefaultPort(bool https) { return https ? kHttpsPort : kHttpPort; }

// The login of an address, as written (percent escapes kept): the user and,
// after the first ":", the password.
struct UrlLogin {
  std::string user;
  std::optional<std::string> password;

  bool operator==(const UrlLogin&) const = default;
};

struct UrlRead;

// An address: the scheme (http or https), the host as named in the Host line
// (and verified by TLS; an IPv6 address keeps its brackets), the port, the
// path of the request line (query included) and the login, when the
// address names one. The program's own requests never carry a login.
struct Url {
  Url() = default;
  Url(bool https, std::string host, int port, std::string path,
      std::optional<UrlLogin> login = std::nullopt)
      : https(https), host(std::move(host)), port(port), path(std::move(path)),
        login(std::move(login)) {}

  bool https = false;
  std::string host;
  int port = kHttpPort;
  std::string path;
  std::optional<UrlLogin> login;

  // Reads `text`, "scheme://", the login up to the last "@" of the
  // authority (which ends at the first "/" or "?"), the host and port as
  // ParseAuthority reads them, then the path ("/" when there is none, "/"
  // put in front of a leading "?") and the query from the first "?" on.
  // Reading never stops early: a text without "://" is read as an authority
  // and what follows it, and a faulty authority leaves the fault and an
  // empty host; see UrlRead for what each caller checks.
  static UrlRead Parse(std::string_view text);

  // The address that `reference` leads to from this one, as RFC 3986
  // section 5 resolves it: an absolute "http://" or "https://" address
  // (scheme letters in any case; the scheme's default port when none is
  // named; "/" when it names no path), a scheme-relative "//host/path", an
  // absolute path, a "?query" or a relative path such as "feed?x" or "../x"
  // (dot segments removed). The fragment ("#...") is dropped and bytes over
  // 127 are percent-encoded. Nothing when the reference holds a byte below
  // 33 or 127, names another scheme, a login ("user@host"), an empty host,
  // a bad IPv6 address or a port outside 1 to 65535: a redirect or a link
  // that leads nowhere a request may go. The result has no login.
  std::optional<Url> Resolve(std::string_view reference) const;

  // The host, then ":" and the port when it is not the scheme's default:
  // the value of the Host line.
  std::string HostAndPort() const;

  // The host without the brackets of an IPv6 address.
  std::string Hostname() const;

  // The path without its query, and the query (what follows the first "?";
  // empty when there is none).
  std::string_view PathWithoutQuery() const;
  std::string_view Query() const;

  // "http://" or "https://", HostAndPort(), then the path: no login.
  std::string Text() const;

  // Text() with the login, "user:password@" before the host.
  std::string TextWithLogin() const;

  // TextWithLogin() with the password shown as "***": safe to print.
  std::string Redacted() const;

  bool operator==(const Url&) const = default;
};

// An address text as Url::Parse reads it: the parts as written (views into
// the text read) and the address made of them.
struct UrlRead {
  // The scheme as written, before the first "://"; `has_scheme` is false
  // (and `scheme` empty) when the text holds no "://".
  std::string_view scheme;
  bool has_scheme = false;
  // The login as written, without its "@"; `has_login` tells whether the
  // authority holds an "@" at all.
  std::string_view login;
  bool has_login = false;
  // The host and port as written, without the login.
  std::string_view authority;
  // The path as written, up to the first "?" (empty when there is none),
  // and the query after that "?" when there is one.
  std::string_view path;
  std::optional<std::string_view> query;
  // The port the authority names; nothing for none (or a ":" alone).
  std::optional<int> named_port;
  // What is wrong with the authority (kCredentials never: the login is
  // split off); nothing when it is sound.
  std::optional<AuthorityFault> fault;
  // The address: https for the scheme "https" (any letter case), the host
  // (empty on a fault), the named port or else 80 or 443 for http and
  // https and 0 for any other scheme, the path ("/" when empty) and query,
  // and the login (user and password as written).
  Url url;

  // The text up to the query with the password replaced by "***": the
  // scheme and "://" as written, the user, ":***" when there is a
  // password, "@", then the authority and path as written.
  std::string RedactedUpToQuery() const;
};

// `text` up to its first "#": the fragment is the reader's own, never sent.
std::string_view WithoutFragment(std::string_view text);

// `path` with its "." and ".." segments removed (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string_view path);

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_URL_H_
