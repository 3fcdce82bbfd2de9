/*
 * Holds an existing file open for reading and writing with share mode 0, so other opens of it fail
 * until destruction.
 */
#include "testing/held_file.h"

#include <windows.h>

namespace trawlfeed {

HeldWithoutSharing::HeldWithoutSharing(const std::string& name)
    : handle_(reinterpret_cast<intptr_t>(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                     0, nullptr, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr))) {}

HeldWithoutSharing::~HeldWithoutSharing() {
  // A failed CreateFileA left INVALID_HANDLE_VALUE, which is -1, and that is never closed.
  if (is_open()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace trawlfeed
