// Processes on Windows: CreateProcessA with an explicit program file, so
// that nothing is searched for, and a wait without time limit; the viewer
// through the shell's "open" verb.
#include "base/sys/process.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sys/win32_util.h"

namespace trawlfeed {

namespace {

// Whether `argument` passes through a blank-joined command line unchanged.
bool IsPlainArgument(std::string_view argument) {
  return !argument.empty() &&
         argument.find_first_of(std::string_view(" \t\"\0", 4)) == std::string_view::npos;
}

}  // namespace

bool RunAndWait(const Command& command) {
  if (command.program.empty() || command.arguments.empty() ||
      command.program.find('\0') != std::string::npos) {
    return false;
  }
  std::string command_line;
  for (const std::string& argument : command.arguments) {
    if (!IsPlainArgument(argument)) return false;
    if (!command_line.empty()) command_line += ' ';
    command_line += argument;
  }
  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> writable(command_line.begin(), command_line.end());
  writable.push_back('\0');

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(command.program.c_str(), writable.data(), nullptr, nullptr, FALSE,
                      NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  const ScopedHandle process_handle(process.hProcess);
  const ScopedHandle thread_handle(process.hThread);
  WaitForSingleObject(process_handle.get(), INFINITE);
  return true;
}

namespace {

// The full path of `name` in the working folder; empty when the system
// cannot give it.
std::wstring FullPathOf(const std::wstring& name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);  // too small: length is the size needed
  }
}

// Why the shell could not open a file, from the code ShellExecuteExW leaves
// in hInstApp (the SE_ERR_ values) or else from the thread's last error.
std::string ShellFailure(INT_PTR code, DWORD error) {
  switch (code) {
    case SE_ERR_NOASSOC: return "no program is set to open this kind of file";
    case SE_ERR_FNF:
    case SE_ERR_PNF: return "file not found";
    case SE_ERR_ACCESSDENIED: return "access denied";
    case SE_ERR_OOM: return "out of memory";
    default: break;
  }
  switch (error) {
    case ERROR_NO_ASSOCIATION: return "no program is set to open this kind of file";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "file not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_CANCELLED: return "cancelled";
    default: return "system error " + std::to_string(error);
  }
}

// Keeps COM started on this thread for the shell's sake while it lives,
// when it was not yet started in another mode.
class ScopedCom {
 public:
  ScopedCom()
      : started_(
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~ScopedCom() {
    if (started_) CoUninitialize();
  }
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;

 private:
  bool started_;
};

}  // namespace

ViewerStart OpenInViewer(std::string_view file_name) {
  const std::wstring name = WideOf(file_name);
  const std::wstring path = name.empty() ? std::wstring() : FullPathOf(name);
  if (path.empty()) return {ViewerResult::kFailed, "file not found"};
  ScopedCom com;
  QuietErrors quiet;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // NOASYNC: the launch is complete when the call returns, as the program
  // may end right after it. FLAG_NO_UI: a failure is told here, never in a
  // dialog that would wait for a user.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return {ViewerResult::kStarted, std::string()};
  const DWORD error = GetLastError();
  return {ViewerResult::kFailed, ShellFailure(reinterpret_cast<INT_PTR>(info.hInstApp), error)};
}

}  // namespace trawlfeed
