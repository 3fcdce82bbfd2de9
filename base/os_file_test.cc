/*
 * Exercises OsFile against real files in a scratch working folder. The tests cover reading in
 * pieces until Read gives 0, OpenWrite emptying a file before any write, calls on a file that is
 * not open, and moving the open file between objects.
 */
#include "base/os_file.h"

#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

TEST(OsFileTest, ReadsInPiecesThenZeroAtTheEnd) {
  ScopedWorkDir dir;
  std::string bytes;
  // Bytes 0 to 299 wrap through every char value, and 300 bytes need at least three reads of 128.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i);
  WriteFileBytes("in.bin", bytes);
  OsFile file;
  ASSERT_TRUE(file.OpenRead("in.bin"));
  std::string read_back;
  char buffer[128];
  int count;
  while ((count = file.Read(buffer, sizeof buffer)) > 0) {
    EXPECT_LE(count, 128);
    read_back.append(buffer, count);
  }
  EXPECT_EQ(count, 0);
  EXPECT_EQ(read_back, bytes);
  // Reading again after the end still gives 0, not an error.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
}

TEST(OsFileTest, OpenWriteCutsAtOnceAndCreates) {
  ScopedWorkDir dir;
  WriteFileBytes("old.txt", "old contents");
  OsFile file;
  ASSERT_TRUE(file.OpenWrite("old.txt"));
  // The file is already empty before anything is written.
  EXPECT_EQ(std::filesystem::file_size("old.txt"), 0u);
  EXPECT_TRUE(file.Write("new"));
  // Cuts the file at the write position, leaving exactly "new".
  EXPECT_TRUE(file.TruncateHere());
  file.Close();
  EXPECT_EQ(ReadFileBytes("old.txt"), "new");

  ASSERT_TRUE(file.OpenWrite("fresh.txt"));
  // One Write of 100000 bytes must deliver them all, even where the system accepts them in parts.
  EXPECT_TRUE(file.Write(std::string(100000, 'z')));
  file.Close();
  EXPECT_EQ(ReadFileBytes("fresh.txt"), std::string(100000, 'z'));
}

TEST(OsFileTest, NotOpenFailsEveryCall) {
  ScopedWorkDir dir;
  OsFile file;
  EXPECT_FALSE(file.OpenRead("missing.txt"));
  EXPECT_FALSE(file.is_open());
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(file.Write("x"));
  EXPECT_FALSE(file.TruncateHere());
  file.Close();
  // A failed OpenRead creates no file.
  EXPECT_FALSE(std::filesystem::exists("missing.txt"));
}

TEST(OsFileTest, MoveHandsTheFileOver) {
  ScopedWorkDir dir;
  WriteFileBytes("in.txt", "abc");
  OsFile first;
  ASSERT_TRUE(first.OpenRead("in.txt"));
  OsFile second(std::move(first));
  // The moved-from object no longer holds the file, so its destructor closes nothing.
  EXPECT_FALSE(first.is_open());
  OsFile third;
  third = std::move(second);
  EXPECT_FALSE(second.is_open());
  char buffer[8];
  EXPECT_EQ(third.Read(buffer, sizeof buffer), 3);
}

}  // namespace
}  // namespace trawlfeed
