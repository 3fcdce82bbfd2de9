// The notification area's balloon: a hidden window owns a short-lived icon
// whose balloon carries the notice (Windows 10 and 11 show it as a toast);
// the icon is removed again once it has been shown.
#include "base/sys/desktop_notice.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include <string>

#include "base/sys/desktop_notice_win32.h"
#include "base/sys/win32_util.h"

namespace trawlfeed {
namespace {

// Long enough for the balloon to be seen and for Windows to keep its toast.
constexpr int kShowMs = 8000;

bool SystemShellNotify(unsigned long message, const void* data) {
  auto* icon = const_cast<NOTIFYICONDATAW*>(static_cast<const NOTIFYICONDATAW*>(data));
  return Shell_NotifyIconW(message, icon) != FALSE;
}

ShellNotifyCall g_call = SystemShellNotify;
int g_show_ms = kShowMs;

// `text` into the fixed buffer `out` of `size` characters, cut to fit (never
// between the halves of a surrogate pair) and ended by a 0.
void CopyCut(std::string_view text, wchar_t* out, size_t size) {
  std::wstring wide = WideOf(text);
  if (wide.size() > size - 1) {
    wide.resize(size - 1);
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
  }
  wide.copy(out, wide.size());
  out[wide.size()] = L'\0';
}

}  // namespace

void SetShellNotifyCall(ShellNotifyCall call, int show_ms) {
  g_call = call ? call : SystemShellNotify;
  g_show_ms = show_ms;
}

bool DesktopNoticesExist() { return true; }

std::string ShowDesktopNotice(std::string_view title, std::string_view message) {
  // A message-only window: the icon needs an owner, nobody needs to see it.
  HWND window = CreateWindowExW(0, L"STATIC", L"Trawlfeed", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  NOTIFYICONDATAW icon = {};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  icon.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_INFORMATION));
  CopyCut("Trawlfeed", icon.szTip, std::size(icon.szTip));
  CopyCut(title, icon.szInfoTitle, std::size(icon.szInfoTitle));
  CopyCut(message, icon.szInfo, std::size(icon.szInfo));
  icon.dwInfoFlags = NIIF_INFO;
  if (!g_call(NIM_ADD, &icon)) {
    if (window) DestroyWindow(window);
    return "the desktop shows no notifications";
  }
  Sleep(static_cast<DWORD>(g_show_ms));
  g_call(NIM_DELETE, &icon);
  if (window) DestroyWindow(window);
  return {};
}

}  // namespace trawlfeed
