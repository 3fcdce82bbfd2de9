/*
 * Tests OsFile and WorkingFolderPath through the portable interface, on whichever system builds
 * them, each inside a ScopedWorkDir.
 */
#include "base/sys/os_file.h"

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
  // The 300 bytes include 0 and every line-end value, so any text handling would change them; 300
  // = 128 + 128 + 44 with full reads.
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
  // Reading again after the end still gives 0, not -1.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
}

TEST(OsFileTest, NotOpenFailsEveryCall) {
  ScopedWorkDir dir;
  OsFile file;
  EXPECT_EQ(file.last_error(), 0);
  EXPECT_FALSE(file.OpenRead("missing.txt"));
  EXPECT_FALSE(file.is_open());
  // The system's reason stays for a look in a debugger or a test.
  EXPECT_NE(file.last_error(), 0);
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
  file.Close();
  // A failed open for reading must not create the file.
  EXPECT_FALSE(std::filesystem::exists("missing.txt"));

  // A successful open starts afresh.
  WriteFileBytes("in.txt", "x");
  ASSERT_TRUE(file.OpenRead("in.txt"));
  EXPECT_EQ(file.last_error(), 0);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 1);
  // A successful read leaves the code at 0.
  EXPECT_EQ(file.last_error(), 0);
}

TEST(OsFileTest, TheWorkingFolderPathIsAbsoluteAndLeadsThere) {
  ScopedWorkDir dir;
  std::filesystem::create_directory("sub folder");
  std::filesystem::current_path("sub folder");
  const std::string path = WorkingFolderPath();
  EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
  // Equivalent compares the folders themselves, so another spelling of the same path still passes;
  // the blank in the name checks the path is not cut there.
  EXPECT_TRUE(std::filesystem::equivalent(path, dir.path() / "sub folder")) << path;
  std::filesystem::current_path(dir.path());
}

TEST(OsFileTest, MoveHandsTheFileOver) {
  ScopedWorkDir dir;
  WriteFileBytes("in.txt", "abc");
  OsFile first;
  ASSERT_TRUE(first.OpenRead("in.txt"));
  OsFile second(std::move(first));
  // A moved-from OsFile is closed, so its destructor closes nothing; third reads all 3 bytes
  // through the handle it took.
  EXPECT_FALSE(first.is_open());
  OsFile third;
  third = std::move(second);
  EXPECT_FALSE(second.is_open());
  char buffer[8];
  EXPECT_EQ(third.Read(buffer, sizeof buffer), 3);
}

}  // namespace
}  // namespace trawlfeed
