#include "base/web_link.h"

#include <string_view>

namespace trawlfeed {

bool IsWebLink(std::string_view link) {
  // Every entry of every feed asks, so the scheme is read in one pass: the
  // letters of "http" and the "s" in any case (setting bit 0x20 turns
  // exactly "H", "T", "P" and "S" into their small letters), then "://".
  constexpr std::string_view kHttp = "http";
  if (link.size() < kHttp.size() + 3) return false;
  for (size_t i = 0; i < kHttp.size(); ++i) {
    if ((link[i] | 0x20) != kHttp[i]) return false;
  }
  size_t at = kHttp.size();
  if ((link[at] | 0x20) == 's') ++at;
  return link.substr(at, 3) == "://";
}

}  // namespace trawlfeed
