// Which links the program keeps from a feed and shows in the report: plain
// web addresses only. Anything else (script and data addresses in any
// disguise, mail and file addresses, relative links) could run in the
// report or lead nowhere.
#ifndef TRAWLFEED_BASE_WEB_LINK_H_
#define TRAWLFEED_BASE_WEB_LINK_H_

#include <string_view>

namespace trawlfeed {

// True when `link` starts with "http://" or "https://", the scheme's
// letters in any case; false for everything else, the empty text included.
// Blanks before the scheme are not passed over: the caller trims what its
// format lets it trim.
bool IsWebLink(std::string_view link);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_WEB_LINK_H_
