// The file calls against the real Windows system: attributes, share modes
// and devices.
#ifdef _WIN32

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "base/os_file.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

// FileExists passes over entries marked hidden or system, while read-only and archive files still
// count.
TEST(OsFileWin32Test, HiddenAndSystemFilesAreAbsent) {
  struct Case {
    const char* name;
    DWORD attributes;
    bool exists;
  };
  const Case cases[] = {
      {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, false},
      {"system.txt", FILE_ATTRIBUTE_SYSTEM, false},
      {"readonly.txt", FILE_ATTRIBUTE_READONLY, true},
      {"archive.txt", FILE_ATTRIBUTE_ARCHIVE, true},
  };
  ScopedWorkDir dir;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WriteFileBytes(test.name, "x");
    ASSERT_TRUE(SetFileAttributesA(test.name, test.attributes));
    EXPECT_EQ(FileExists(test.name), test.exists);
  }
  // Every file is set back to normal attributes, so none is left hidden, system or read-only.
  for (const Case& test : cases) SetFileAttributesA(test.name, FILE_ATTRIBUTE_NORMAL);
}

TEST(OsFileWin32Test, OpenFileIsNotShared) {
  ScopedWorkDir dir;
  WriteFileBytes("held.txt", "abc");
  OsFile holder;
  ASSERT_TRUE(holder.OpenRead("held.txt"));
  OsFile other;
  // Files are opened with no sharing, so a second open fails while the first is held.
  EXPECT_FALSE(other.OpenRead("held.txt"));
  EXPECT_EQ(other.last_error(), static_cast<int>(ERROR_SHARING_VIOLATION));
  holder.Close();
  EXPECT_TRUE(other.OpenRead("held.txt"));
  other.Close();
  // A destroyed OsFile has let go of its handle too.
  {
    OsFile scoped;
    ASSERT_TRUE(scoped.OpenRead("held.txt"));
  }
  // The destructor closed the handle, so the file can be opened once more.
  EXPECT_TRUE(other.OpenRead("held.txt"));
}

TEST(OsFileWin32Test, MissingFileAndFolderKeepTheSystemsReason) {
  ScopedWorkDir dir;
  ASSERT_TRUE(CreateDirectoryA("folder", nullptr));
  OsFile file;
  EXPECT_FALSE(file.OpenRead("missing.txt"));
  // The system's own error code is kept in last_error.
  EXPECT_EQ(file.last_error(), static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(file.OpenRead("folder"));
  // Opening a folder for reading fails with access denied.
  EXPECT_EQ(file.last_error(), static_cast<int>(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
