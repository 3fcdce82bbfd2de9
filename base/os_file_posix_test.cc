// The file calls against the real POSIX system: the kinds of file that are
// not regular.
#ifndef _WIN32

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include <gtest/gtest.h>

#include "base/os_file.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

// A FIFO without a writer or reader would block a plain open forever.
TEST(OsFilePosixTest, FifoIsAbsentAndRefusedWithoutWaiting) {
  ScopedWorkDir dir;
  ASSERT_EQ(mkfifo("pipe.txt", 0600), 0);
  EXPECT_FALSE(FileExists("pipe.txt"));
  OsFile file;
  EXPECT_FALSE(file.OpenRead("pipe.txt"));
  EXPECT_FALSE(file.OpenWrite("pipe.txt"));
  EXPECT_FALSE(file.is_open());
}

TEST(OsFilePosixTest, DeviceIsWrittenButNeverCut) {
  OsFile file;
  ASSERT_TRUE(file.OpenWrite("/dev/null"));
  EXPECT_TRUE(file.Write("discarded"));
  EXPECT_FALSE(file.TruncateHere());
  EXPECT_FALSE(FileExists("/dev/null"));
  EXPECT_FALSE(file.OpenRead("/dev/null"));
}

TEST(OsFilePosixTest, RewrittenFileKeepsItsMode) {
  ScopedWorkDir dir;
  WriteFileBytes("kept.txt", "old");
  ASSERT_EQ(chmod("kept.txt", 0640), 0);
  OsFile file;
  ASSERT_TRUE(file.OpenWrite("kept.txt"));
  file.Close();
  struct stat info;
  ASSERT_EQ(stat("kept.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(info.st_size, 0);
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
