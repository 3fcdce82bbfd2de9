// Large blocks of memory taken from the system directly, for data that is
// filled once and kept for a whole run (the previous report's entries).
// Where the system can, a block is backed by large pages, so that filling
// it costs a few page faults instead of one per 4 KiB page: on a virtual
// machine each first touch of a small page can cost microseconds, and a
// report of 150,000 entries fills thousands of them. One implementation per
// system (large_block_posix.cc, large_block_win32.cc).
#ifndef TRAWLFEED_BASE_SYS_LARGE_BLOCK_H_
#define TRAWLFEED_BASE_SYS_LARGE_BLOCK_H_

#include <cstddef>

namespace trawlfeed {

// One block, given back to the system by its destructor. Movable, not
// copyable.
class LargeBlock {
 public:
  LargeBlock() = default;
  // A block of at least `size` bytes, uninitialised. When the system gives
  // no such memory the block comes from the C++ heap (operator new), so it
  // fails only as new does.
  explicit LargeBlock(size_t size);
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  char* data() const { return data_; }
  // The usable size: at least the size asked for, rounded up to whole
  // pages when the memory came from the system.
  size_t size() const { return size_; }

 private:
  // Releases the block; it is empty afterwards.
  void Release();

  // The system's part: a block of at least `size` bytes, with its usable
  // size in `*usable`; null when the system gives none. And its release.
  static char* SystemAllocate(size_t size, size_t* usable);
  static void SystemFree(char* data, size_t usable);

  char* data_ = nullptr;
  size_t size_ = 0;
  bool from_system_ = false;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_LARGE_BLOCK_H_
