/*
 * Tests LargeBlock: each size, from one byte to just past 2 MiB and beyond, must be writable
 * across its whole reported size, and a move must empty the source while the target keeps the
 * bytes.
 */
#include "base/sys/large_block.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(LargeBlockTest, GivesAtLeastTheSizeAskedForAndKeepsWhatIsWritten) {
  // On POSIX, (2 MiB)+1 rounds up to 4 MiB, so size() may exceed the request.
  for (size_t size : {size_t{1}, size_t{4096}, (size_t{2} << 20) + 1, size_t{5} << 20}) {
    SCOPED_TRACE(size);
    LargeBlock block(size);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_GE(block.size(), size);
    // Every byte of the usable size is there to be written and read back.
    std::memset(block.data(), 0x5A, block.size());
    EXPECT_EQ(block.data()[0], 0x5A);
    EXPECT_EQ(block.data()[block.size() - 1], 0x5A);
  }
}

TEST(LargeBlockTest, MoveHandsTheBlockOver) {
  LargeBlock first(100);
  std::memcpy(first.data(), "abc", 3);
  LargeBlock second(std::move(first));
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);
  ASSERT_NE(second.data(), nullptr);
  EXPECT_EQ(std::memcmp(second.data(), "abc", 3), 0);
  LargeBlock third(10);
  // Third's own 10-byte block is released before it takes second's.
  third = std::move(second);
  EXPECT_EQ(second.data(), nullptr);
  EXPECT_EQ(std::memcmp(third.data(), "abc", 3), 0);
  EXPECT_EQ(LargeBlock().data(), nullptr);
}

}  // namespace
}  // namespace trawlfeed
