#include "base/web_link.h"

#include <string_view>

namespace trawlfeed {
namespace {

// Whether `text` starts with `lower_prefix`, its letters compared in any
// case.
bool StartsWithInAnyCase(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebLink(std::string_view link) {
  return StartsWithInAnyCase(link, "http://") || StartsWithInAnyCase(link, "https://");
}

}  // namespace trawlfeed
