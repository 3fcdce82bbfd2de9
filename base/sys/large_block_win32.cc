// Large blocks on Windows: committed with VirtualAlloc, in whole 64 KiB
// allocation units. Large pages need a privilege that ordinary accounts
// lack, so the block has the system's small pages.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/sys/large_block.h"

namespace trawlfeed {

namespace {

constexpr size_t kUnit = size_t{64} << 10;

}  // namespace

char* LargeBlock::SystemAllocate(size_t size, size_t* usable) {
  if (size == 0 || size > SIZE_MAX - kUnit) return nullptr;
  const size_t rounded = (size + kUnit - 1) / kUnit * kUnit;
  void* data = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (data == nullptr) return nullptr;
  *usable = rounded;
  return static_cast<char*>(data);
}

void LargeBlock::SystemFree(char* data, size_t) { VirtualFree(data, 0, MEM_RELEASE); }

}  // namespace trawlfeed
