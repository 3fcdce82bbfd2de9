// Processes on Windows: CreateProcessA with an explicit program file, so
// that nothing is searched for, and a wait without time limit.
#include "base/process.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/win32_util.h"

namespace trawlfeed {

namespace {

// The system folder, e.g. "C:\Windows\system32"; empty when it cannot be
// obtained.
std::string SystemFolder() {
  std::string folder(MAX_PATH, '\0');
  for (;;) {
    const UINT length = GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return std::string();
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    folder.resize(length);  // too small: length is the size needed
  }
}

// Whether `argument` passes through a blank-joined command line unchanged.
bool IsPlainArgument(std::string_view argument) {
  return !argument.empty() &&
         argument.find_first_of(std::string_view(" \t\"\0", 4)) == std::string_view::npos;
}

}  // namespace

Command OpenInViewerCommand(std::string_view file_name) {
  const std::string folder = SystemFolder();
  std::string program = folder.empty() ? std::string() : folder + "\\cmd.exe";
  return Command{std::move(program), {"cmd", "/C", std::string(file_name)}};
}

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

// "cmd /C" hands the file to its viewer and ends without waiting for it.
bool StartViewerCommand(const Command& command) { return RunAndWait(command); }

}  // namespace trawlfeed
