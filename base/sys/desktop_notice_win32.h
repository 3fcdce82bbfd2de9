// The seam of the Windows desktop notice, for its tests: the shell call that
// shows and removes the notification area's icon, and how long the icon
// stays. Nothing here names a system type: `data` is the NOTIFYICONDATAW
// of the call.
#ifndef TRAWLFEED_BASE_SYS_DESKTOP_NOTICE_WIN32_H_
#define TRAWLFEED_BASE_SYS_DESKTOP_NOTICE_WIN32_H_

namespace trawlfeed {

// Shell_NotifyIconW's form: true when the shell took the call.
using ShellNotifyCall = bool (*)(unsigned long message, const void* data);

// From now on ShowDesktopNotice calls `call` (nullptr: the shell itself)
// and keeps the icon `show_ms` milliseconds before it removes it.
void SetShellNotifyCall(ShellNotifyCall call, int show_ms);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_DESKTOP_NOTICE_WIN32_H_
