// The file calls against the real Windows system: attributes, share modes
// and devices.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/os_file.h"
#include "base/sys/text_file.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

// FileExists passes over hidden and system files; FileExistsAnyAttributes
// sees them, and only a folder is absent for both.
TEST(OsFileWin32Test, HiddenAndSystemFilesAreAbsentUnlessAnyAttributesCount) {
  struct Case {
    const char* name;
    DWORD attributes;
    bool exists;
    bool exists_any;
  };
  const Case cases[] = {
      {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, false, true},
      {"system.txt", FILE_ATTRIBUTE_SYSTEM, false, true},
      {"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false, true},
      {"readonly.txt", FILE_ATTRIBUTE_READONLY, true, true},
      {"archive.txt", FILE_ATTRIBUTE_ARCHIVE, true, true},
  };
  ScopedWorkDir dir;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WriteFileBytes(test.name, "x");
    ASSERT_TRUE(SetFileAttributesA(test.name, test.attributes));
    EXPECT_EQ(FileExists(test.name), test.exists);
    EXPECT_EQ(FileExistsAnyAttributes(test.name), test.exists_any);
  }
  ASSERT_TRUE(CreateDirectoryA("hidden-folder", nullptr));
  ASSERT_TRUE(SetFileAttributesA("hidden-folder", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(FileExistsAnyAttributes("hidden-folder"));
  EXPECT_FALSE(FileExistsAnyAttributes("missing.txt"));
  for (const Case& test : cases) SetFileAttributesA(test.name, FILE_ATTRIBUTE_NORMAL);
}

// Files are opened shared: another program's handle, and another OsFile,
// do not stop an open; only a handle that shares nothing does.
TEST(OsFileWin32Test, OpenFilesAreSharedWithOtherHandles) {
  ScopedWorkDir dir;
  WriteFileBytes("held.txt", "abc");
  OsFile holder;
  ASSERT_TRUE(holder.OpenRead("held.txt"));
  OsFile other;
  EXPECT_TRUE(other.OpenRead("held.txt"));
  other.Close();
  // A reader as an indexer or an editor opens it: sharing reading and
  // writing.
  HANDLE reader = CreateFileA("held.txt", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  holder.Close();
  EXPECT_TRUE(other.OpenRead("held.txt"));
  other.Close();
  CloseHandle(reader);

  HANDLE exclusive = CreateFileA("held.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(other.OpenRead("held.txt"));
  EXPECT_EQ(other.last_error(), static_cast<int>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(FileErrorOf(other.last_error()).Text(), "in use by another program");
  CloseHandle(exclusive);
  EXPECT_TRUE(other.OpenRead("held.txt"));
}

TEST(OsFileWin32Test, MissingFileAndFolderKeepTheSystemsReason) {
  ScopedWorkDir dir;
  ASSERT_TRUE(CreateDirectoryA("folder", nullptr));
  OsFile file;
  EXPECT_FALSE(file.OpenRead("missing.txt"));
  EXPECT_EQ(file.last_error(), static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(file.OpenRead("folder"));
  EXPECT_EQ(file.last_error(), static_cast<int>(ERROR_ACCESS_DENIED));
}

// A pipe whose writer has gone makes ReadFile fail (ERROR_BROKEN_PIPE)
// after the bytes it held: a read that fails once the file is open.
TEST(OsFileWin32Test, AReadThatFailsAfterTheOpenIsReported) {
  const std::string name =
      "\\\\.\\pipe\\trawlfeed-read-fault-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  std::thread writer([server] {
    ConnectNamedPipe(server, nullptr);  // fails with ERROR_PIPE_CONNECTED when already
    DWORD written = 0;
    WriteFile(server, "a\r\nb", 4, &written, nullptr);
    FlushFileBuffers(server);  // returns once the reader has taken the bytes
    CloseHandle(server);
  });
  TextFile file;
  const bool opened = file.OpenForReading(name);
  std::vector<std::string> lines;
  while (opened && !file.AtEnd()) lines.push_back(file.ReadLine());
  if (!opened) {
    // Lets the writer's wait for a reader end, so the test fails, not hangs.
    CloseHandle(CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  }
  writer.join();
  ASSERT_TRUE(opened);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(file.read_failed());
  EXPECT_TRUE(file.AtEnd());
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
