// One address of the client: its scheme, host, port and path, as a feed
// template fills it, a request goes to it, a redirect leads to it and a
// page's link names it.
#ifndef TRAWLFEED_HTTP_URL_H_
#define TRAWLFEED_HTTP_URL_H_

#include <string>

namespace trawlfeed {

// The port of each scheme when an address names none.
inline constexpr int kHttpPort = 80;
inline constexpr int kHttpsPort = 443;

constexpr int DefaultPort(bool https) { return https ? kHttpsPort : kHttpPort; }

// An http or https address: the scheme, the host as named in the Host line
// (and verified by TLS; an IPv6 address keeps its brackets), the port and
// the path of the request line (query included).
struct Url {
  bool https = false;
  std::string host;
  int port = kHttpPort;
  std::string path;

  // The host, then ":" and the port when it is not the scheme's default:
  // the value of the Host line.
  std::string HostAndPort() const;

  // "http://" or "https://", HostAndPort(), then the path.
  std::string Text() const;

  bool operator==(const Url&) const = default;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_URL_H_
