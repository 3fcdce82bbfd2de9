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
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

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

// A growing array of trivially copyable values (views, numbers) in one
// LargeBlock, for arrays of hundreds of thousands of values: it grows to
// twice its size when full, as std::vector does, but its blocks come from
// LargeBlock. Movable, not copyable.
template <typename T>
class LargeVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargeVector() = default;
  LargeVector(LargeVector&& other) noexcept
      : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
  LargeVector& operator=(LargeVector&& other) noexcept {
    block_ = std::move(other.block_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Makes room for `count` values in all without growing again.
  void reserve(size_t count) {
    if (count > capacity()) Grow(count);
  }

  void push_back(const T& value) {
    if (size_ == capacity()) Grow(size_ < kFirstCount ? kFirstCount : 2 * size_);
    new (block_.data() + size_ * sizeof(T)) T(value);
    ++size_;
  }

  using value_type = T;

  const T* data() const {
    return size_ == 0 ? nullptr : std::launder(reinterpret_cast<const T*>(block_.data()));
  }
  T* data() { return size_ == 0 ? nullptr : std::launder(reinterpret_cast<T*>(block_.data())); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const { return data()[i]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  std::span<const T> span() const { return std::span<const T>(data(), size_); }
  std::span<T> span() { return std::span<T>(data(), size_); }

 private:
  static constexpr size_t kFirstCount = 4096;

  size_t capacity() const { return block_.size() / sizeof(T); }

  void Grow(size_t count) {
    LargeBlock bigger(count * sizeof(T));
    if (size_ > 0) std::memcpy(bigger.data(), block_.data(), size_ * sizeof(T));
    block_ = std::move(bigger);
  }

  LargeBlock block_;
  size_t size_ = 0;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_LARGE_BLOCK_H_
