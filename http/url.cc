#include "http/url.h"

#include <string>

namespace trawlfeed {

std::string Url::HostAndPort() const {
  if (port == DefaultPort(https)) return host;
  return host + ":" + std::to_string(port);
}

std::string Url::Text() const {
  return (https ? "https://" : "http://") + HostAndPort() + path;
}

}  // namespace trawlfeed
