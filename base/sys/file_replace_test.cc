#include "base/sys/file_replace.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/sys/os_file.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

using std::string_view_literals::operator""sv;
namespace fs = std::filesystem;

class FileReplaceTest : public testing::Test {
 protected:
  ScopedWorkDir dir_;
};

TEST_F(FileReplaceTest, TheTemporaryFileLiesBesideTheTarget) {
  EXPECT_EQ(TemporaryNameFor("trawlfeed.html"), "trawlfeed.html.new");
  EXPECT_EQ(TemporaryNameFor("sub/a.txt"), "sub/a.txt.new");
}

TEST_F(FileReplaceTest, SavesExactlyTheBytesOverALongerFile) {
  WriteFileBytes("a.txt", std::string(5000, 'x'));
  const std::string_view bytes = "one\r\ntwo\0\x1A\xFF\n"sv;
  EXPECT_TRUE(WriteFileAtomically("a.txt", bytes).ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), bytes);
  EXPECT_FALSE(fs::exists("a.txt.new"));

  EXPECT_TRUE(WriteFileAtomically("a.txt", "").ok());
  EXPECT_TRUE(fs::exists("a.txt"));
  EXPECT_EQ(fs::file_size("a.txt"), 0u);
}

// The bytes may come in pieces of any size; the file holds them in order.
TEST_F(FileReplaceTest, SavesThePiecesInTheirOrder) {
  WriteFileBytes("a.txt", "old");
  const std::string large(3 << 20, 'L');
  const std::vector<std::string> pieces = {"one\r\n", std::string(1, '\0'), large, "two"};
  size_t next = 0;
  EXPECT_TRUE(WriteFileAtomically("a.txt", [&]() -> std::string_view {
                return next < pieces.size() ? std::string_view(pieces[next++]) : "";
              }).ok());
  EXPECT_EQ(next, pieces.size());
  EXPECT_EQ(ReadFileBytes("a.txt"), "one\r\n" + std::string(1, '\0') + large + "two");
  EXPECT_FALSE(fs::exists("a.txt.new"));
}

// A save refused before the temporary file is made asks for no piece, and
// its cause says why.
TEST_F(FileReplaceTest, ARefusedSaveAsksForNoPiece) {
  fs::create_directory("a.txt");
  int asked = 0;
  const FileError error = WriteFileAtomically("a.txt", [&]() -> std::string_view {
    ++asked;
    return "";
  });
  EXPECT_EQ(error.kind, FileErrorKind::kIsFolder);
  EXPECT_EQ(error.Text(), "is a folder");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(fs::is_empty("a.txt"));
}

TEST_F(FileReplaceTest, SavesIntoASubfolderButNotIntoAMissingOne) {
  fs::create_directory("sub");
  FileError error = WriteFileAtomically("sub/a.txt", "x");
  EXPECT_TRUE(error.ok());
  EXPECT_EQ(error.system_error, 0);
  EXPECT_EQ(ReadFileBytes("sub/a.txt"), "x");
  EXPECT_FALSE(fs::exists("sub/a.txt.new"));
  error = WriteFileAtomically("missing/a.txt", "x");
  // The system's own code comes along with the cause.
  EXPECT_EQ(error.kind, FileErrorKind::kOther);
  EXPECT_NE(error.system_error, 0);
  EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(FileReplaceTest, PuttingInPlaceWithoutATemporaryFileFails) {
  WriteFileBytes("a.txt", "old");
  EXPECT_NE(PutTemporaryFileInPlace("a.txt").system_error, 0);
  EXPECT_EQ(ReadFileBytes("a.txt"), "old");

  EXPECT_TRUE(WriteTemporaryFile("a.txt", "new").ok());
  EXPECT_TRUE(PutTemporaryFileInPlace("a.txt").ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), "new");
  EXPECT_FALSE(fs::exists("a.txt.new"));
}

// A save stopped after its first step is what a process killed right
// before the replace leaves behind.
TEST_F(FileReplaceTest, StoppedBeforeTheReplaceTheOldFileStaysWhole) {
  WriteFileBytes("a.txt", "old");
  EXPECT_TRUE(WriteTemporaryFile("a.txt", "new").ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), "old");
  // The new content was complete and waiting aside.
  EXPECT_EQ(ReadFileBytes("a.txt.new"), "new");

  // The next save drops the leftover and writes its own.
  EXPECT_TRUE(WriteFileAtomically("a.txt", "newer").ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), "newer");
  EXPECT_FALSE(fs::exists("a.txt.new"));
}

TEST_F(FileReplaceTest, AReadOnlyLeftoverTemporaryFileDoesNotStopTheSave) {
  WriteFileBytes("a.txt.new", "stale");
  fs::permissions("a.txt.new", fs::perms::owner_read);
  EXPECT_TRUE(WriteFileAtomically("a.txt", "fresh").ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), "fresh");
  EXPECT_FALSE(fs::exists("a.txt.new"));
}

TEST_F(FileReplaceTest, AFolderInPlaceOfTheTemporaryFileFailsTheSave) {
  WriteFileBytes("a.txt", "old");
  fs::create_directory("a.txt.new");
  EXPECT_FALSE(WriteFileAtomically("a.txt", "new").ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), "old");
}

// The probe tries the save's first step and leaves the folder as it was:
// the old file untouched, no temporary file.
TEST_F(FileReplaceTest, AProbeFindsWhatASaveWouldMeetAndChangesNothing) {
  struct Case {
    const char* name;
    void (*make)();
    FileErrorKind want;
  };
  const Case cases[] = {
      {"no file yet", [] {}, FileErrorKind::kNone},
      {"an old file", [] { WriteFileBytes("a.txt", "old"); }, FileErrorKind::kNone},
      {"a temporary file left by a killed save",
       [] {
         WriteFileBytes("a.txt", "old");
         WriteFileBytes("a.txt.new", "half");
       },
       FileErrorKind::kNone},
      {"a folder in place of the file", [] { fs::create_directory("a.txt"); },
       FileErrorKind::kIsFolder},
      {"a read-only file",
       [] {
         WriteFileBytes("a.txt", "old");
         fs::permissions("a.txt",
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       FileErrorKind::kPermissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedWorkDir dir;
    c.make();
    const bool had_file = fs::is_regular_file("a.txt");
    const fs::perms mode = had_file ? fs::status("a.txt").permissions() : fs::perms::none;
    const FileError error = ProbeSave("a.txt");
    EXPECT_EQ(error.kind, c.want);
    EXPECT_FALSE(fs::exists("a.txt.new"));
    if (had_file) {
      EXPECT_EQ(ReadFileBytes("a.txt"), "old");
      EXPECT_EQ(fs::status("a.txt").permissions(), mode);
    } else if (fs::is_directory("a.txt")) {
      EXPECT_TRUE(fs::is_empty("a.txt"));
    } else {
      EXPECT_TRUE(fs::is_empty(fs::current_path()));
    }
  }
}

TEST_F(FileReplaceTest, AProbeIntoAMissingFolderFails) {
  EXPECT_FALSE(ProbeSave("missing/a.txt").ok());
  EXPECT_FALSE(fs::exists("missing"));
}

#ifdef _WIN32

// Another program's handle on `name`, opened for reading with the share
// mode `share`; closed when the object ends.
class HeldElsewhere {
 public:
  HeldElsewhere(const char* name, DWORD share)
      : handle_(CreateFileA(name, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldElsewhere() {
    if (is_open()) CloseHandle(handle_);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

  // What the handle reads from the start of the file it holds.
  std::string Read() {
    char bytes[64];
    DWORD got = 0;
    SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(handle_, bytes, sizeof(bytes), &got, nullptr)) return std::string();
    return std::string(bytes, got);
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether this system renames a file over one that another handle holds
// open while sharing its removal (a rename with POSIX semantics: Windows 10
// 1709 and later on NTFS; not Wine 8, nor FAT).
bool RenamesOverHeldFiles() {
  WriteFileBytes("probe.from", "x");
  WriteFileBytes("probe.to", "y");
  bool renamed = false;
  {
    HeldElsewhere held("probe.to", kShareAll);
    HANDLE from = CreateFileA("probe.from", DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (from != INVALID_HANDLE_VALUE) {
      const std::wstring to = L"probe.to";
      std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
      auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
      info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
      info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
      std::memcpy(info->FileName, to.data(), info->FileNameLength);
      renamed = SetFileInformationByHandle(from, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22), info,
                                           static_cast<DWORD>(buffer.size())) != FALSE;
      CloseHandle(from);
    }
  }
  fs::remove("probe.from");
  fs::remove("probe.to");
  return renamed;
}

// A reader that does not share the file's removal (the C library's fopen
// does not) keeps it from being replaced: the save fails after its tries,
// and leaves the old file and no temporary one.
TEST_F(FileReplaceTest, AFileHeldWithoutSharingItsRemovalIsLeftAsItWas) {
  for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    SCOPED_TRACE(share);
    WriteFileBytes("a.txt", "old");
    {
      HeldElsewhere holder("a.txt", share);
      ASSERT_TRUE(holder.is_open());
      const FileError error = WriteFileAtomically("a.txt", "new");
      EXPECT_FALSE(error.ok());
      EXPECT_EQ(holder.Read(), "old");
    }
    EXPECT_EQ(ReadFileBytes("a.txt"), "old");
    EXPECT_FALSE(fs::exists("a.txt.new"));
  }
}

// A reader that shares the file's removal, as browsers and indexers do, does
// not stop the save where the system can rename over a held file; the
// reader goes on reading the old file.
TEST_F(FileReplaceTest, AFileHeldWhileSharingItsRemovalIsReplaced) {
  if (!RenamesOverHeldFiles()) {
    GTEST_SKIP() << "this system cannot rename over a file held open (Wine 8, FAT)";
  }
  WriteFileBytes("a.txt", "old");
  HeldElsewhere holder("a.txt", kShareAll);
  ASSERT_TRUE(holder.is_open());
  ASSERT_TRUE(WriteFileAtomically("a.txt", "new").ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), "new");
  EXPECT_EQ(holder.Read(), "old");
  EXPECT_FALSE(fs::exists("a.txt.new"));
}

#else

TEST_F(FileReplaceTest, TheNewFileKeepsTheOldPermissions) {
  WriteFileBytes("a.txt", "old");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("a.txt", mode);
  EXPECT_TRUE(WriteFileAtomically("a.txt", "new").ok());
  EXPECT_EQ(fs::status("a.txt").permissions(), mode);

  const fs::perms open_mode = fs::perms::owner_all | fs::perms::others_all;
  fs::permissions("a.txt", open_mode);
  EXPECT_TRUE(WriteFileAtomically("a.txt", "newer").ok());
  EXPECT_EQ(fs::status("a.txt").permissions(), open_mode);
}

TEST_F(FileReplaceTest, AFirstFileGetsTheDefaultPermissions) {
  WriteFileBytes("probe.txt", "");  // created as any program creates a file
  EXPECT_TRUE(WriteFileAtomically("a.txt", "new").ok());
  EXPECT_EQ(fs::status("a.txt").permissions(), fs::status("probe.txt").permissions());
}

// Root may rename over a file whatever its mode; the save refuses all the
// same, so the outcome does not depend on who runs the program.
TEST_F(FileReplaceTest, AFileItsOwnerMayNotWriteIsReadOnlyForEveryone) {
  WriteFileBytes("a.txt", "old");
  fs::permissions("a.txt",
                  fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write);
  EXPECT_FALSE(WriteFileAtomically("a.txt", "new").ok());
  EXPECT_EQ(ReadFileBytes("a.txt"), "old");
  EXPECT_FALSE(fs::exists("a.txt.new"));
}

TEST_F(FileReplaceTest, AProbeInAFolderThatTakesNoNewFileFails) {
  fs::create_directory("sub");
  WriteFileBytes("sub/a.txt", "old");
  fs::permissions("sub", fs::perms::owner_read | fs::perms::owner_exec);
  if (ProbeSave("sub/a.txt").ok()) {
    GTEST_SKIP() << "the folder takes new files all the same (running as root)";
  }
  EXPECT_EQ(ReadFileBytes("sub/a.txt"), "old");
  EXPECT_FALSE(fs::exists("sub/a.txt.new"));
}

TEST_F(FileReplaceTest, ALinkInPlaceOfTheTemporaryFileIsReplacedNotFollowed) {
  WriteFileBytes("target.txt", "untouched");
  fs::create_symlink("target.txt", "a.txt.new");
  EXPECT_TRUE(WriteFileAtomically("a.txt", "new").ok());
  EXPECT_EQ(ReadFileBytes("target.txt"), "untouched");
  EXPECT_EQ(ReadFileBytes("a.txt"), "new");
  EXPECT_FALSE(fs::is_symlink("a.txt"));
}

// A file that is a symbolic link (a report kept elsewhere) is saved through
// it: what it leads to is replaced, beside it, and the link stays. A probe
// looks where the save will write.
TEST_F(FileReplaceTest, ALinkedFileIsSavedThroughTheLink) {
  fs::create_directories("data/sub");
  WriteFileBytes("data/sub/real.html", "old");
  fs::create_symlink("sub/real.html", "data/hop.html");  // relative to its folder
  fs::create_symlink("data/hop.html", "a.html");
  fs::create_symlink("missing.html", "dangling.html");
  EXPECT_TRUE(ProbeSave("a.html").ok());
  EXPECT_FALSE(fs::exists("data/sub/real.html.new"));
  EXPECT_TRUE(WriteFileAtomically("a.html", "new").ok());
  EXPECT_TRUE(fs::is_symlink("a.html"));
  EXPECT_TRUE(fs::is_symlink("data/hop.html"));
  EXPECT_EQ(ReadFileBytes("data/sub/real.html"), "new");
  EXPECT_FALSE(fs::exists("a.html.new"));
  EXPECT_FALSE(fs::exists("data/sub/real.html.new"));
  // A link that leads nowhere yet makes its file.
  EXPECT_TRUE(WriteFileAtomically("dangling.html", "first").ok());
  EXPECT_TRUE(fs::is_symlink("dangling.html"));
  EXPECT_EQ(ReadFileBytes("missing.html"), "first");
  // A loop of links is no file to save to.
  fs::create_symlink("loop2.html", "loop1.html");
  fs::create_symlink("loop1.html", "loop2.html");
  EXPECT_FALSE(WriteFileAtomically("loop1.html", "x").ok());
  EXPECT_TRUE(fs::is_symlink("loop1.html"));
}

#endif

}  // namespace
}  // namespace trawlfeed
