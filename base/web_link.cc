#include "base/web_link.h"

#include <string_view>

#include "base/text.h"

namespace trawlfeed {

bool IsWebLink(std::string_view link) {
  // The letters of "http" and the "s" in any case, then "://".
  constexpr std::string_view kHttp = "http";
  if (link.size() < kHttp.size() + 3 || !StartsWithIgnoringCase(link, kHttp)) return false;
  size_t at = kHttp.size();
  if (AsciiLower(link[at]) == 's') ++at;
  return link.substr(at, 3) == "://";
}

}  // namespace trawlfeed
