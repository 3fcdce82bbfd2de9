// The file calls against the real POSIX system: the kinds of file that are
// not regular.
#ifndef _WIN32

#include <errno.h>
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
  EXPECT_EQ(file.last_error(), EINVAL);
  EXPECT_FALSE(file.is_open());
}

TEST(OsFilePosixTest, DevicesAndFoldersAreAbsentAndRefused) {
  ScopedWorkDir dir;
  ASSERT_EQ(mkdir("folder", 0700), 0);
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {{"/dev/null", EINVAL}, {"folder", EISDIR}, {"missing.txt", ENOENT}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_FALSE(FileExists(test.name));
    OsFile file;
    EXPECT_FALSE(file.OpenRead(test.name));
    EXPECT_EQ(file.last_error(), test.error);
  }
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
