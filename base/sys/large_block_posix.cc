// Large blocks on POSIX systems: anonymous private mappings, aligned to and
// sized in 2 MiB, which Linux is asked to back with transparent huge pages
// (MADV_HUGEPAGE; its default setting gives them only to memory marked so).
// Other systems get the mapping alone.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "base/sys/large_block.h"

namespace trawlfeed {

namespace {

// The size of a huge page on x86-64 and of the common arm64 setting; on a
// system with other sizes the block is merely aligned more than needed.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

char* LargeBlock::SystemAllocate(size_t size, size_t* usable) {
  if (size == 0 || size > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  // Mapped with a huge page to spare, then cut to an aligned range.
  const size_t mapped = rounded + kHugePage;
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(start);
  const uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
  const size_t head = aligned - address;
  if (head > 0) munmap(start, head);
  const size_t tail = mapped - head - rounded;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  char* data = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(data, rounded, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
  *usable = rounded;
  return data;
}

void LargeBlock::SystemFree(char* data, size_t usable) { munmap(data, usable); }

}  // namespace trawlfeed
