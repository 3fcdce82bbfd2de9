// The file calls against the real POSIX system: the kinds of file that are
// not regular, and a working folder that is gone.
#ifndef _WIN32

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/sys/os_file.h"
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

TEST(OsFilePosixTest, ARemovedWorkingFolderHasNoPath) {
  ScopedWorkDir dir;
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  std::filesystem::remove(dir.path() / "gone");
  EXPECT_EQ(WorkingFolderPath(), "");
  std::filesystem::current_path(dir.path());
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
