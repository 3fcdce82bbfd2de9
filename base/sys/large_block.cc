// The lifetime of a large block, the same on every system; taking and
// giving back its memory are in large_block_posix.cc and
// large_block_win32.cc.
#include "base/sys/large_block.h"

#include <new>
#include <utility>

namespace trawlfeed {

LargeBlock::LargeBlock(size_t size) {
  data_ = SystemAllocate(size, &size_);
  from_system_ = data_ != nullptr;
  if (!from_system_) {
    data_ = new char[size];
    size_ = size;
  }
}

LargeBlock::~LargeBlock() { Release(); }

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      from_system_(std::exchange(other.from_system_, false)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    from_system_ = std::exchange(other.from_system_, false);
  }
  return *this;
}

void LargeBlock::Release() {
  if (data_ == nullptr) return;
  if (from_system_) {
    SystemFree(data_, size_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  from_system_ = false;
}

}  // namespace trawlfeed
