// The desktop's own notification: on Windows the notification area's
// balloon, which Windows 10 and 11 show as a toast; other systems have none
// here.
#ifndef TRAWLFEED_BASE_SYS_DESKTOP_NOTICE_H_
#define TRAWLFEED_BASE_SYS_DESKTOP_NOTICE_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// Whether this system shows desktop notices at all.
bool DesktopNoticesExist();

// Shows `title` and `message` (UTF-8; cut to what the system shows) and
// returns the empty text, or why it could not.
std::string ShowDesktopNotice(std::string_view title, std::string_view message);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_DESKTOP_NOTICE_H_
