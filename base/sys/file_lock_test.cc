#include "base/sys/file_lock.h"

#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "testing/scoped_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace trawlfeed {
namespace {

namespace fs = std::filesystem;

constexpr char kLock[] = "run.lock";

class FileLockTest : public testing::Test {
 protected:
  ScopedWorkDir dir_;
};

// Two locks of one process open the file each on their own, as two
// processes do: the second is kept out until the first lets go.
TEST_F(FileLockTest, ATakenLockKeepsOthersOutUntilReleased) {
  FileLock first;
  ASSERT_EQ(first.Take(kLock), LockResult::kTaken);
  EXPECT_TRUE(first.is_held());
  EXPECT_EQ(first.last_error(), 0);
  EXPECT_TRUE(fs::is_regular_file(kLock));

  FileLock second;
  EXPECT_EQ(second.Take(kLock), LockResult::kHeldElsewhere);
  EXPECT_FALSE(second.is_held());
  EXPECT_NE(second.last_error(), 0);
  EXPECT_TRUE(first.is_held());

  first.Release();
  EXPECT_FALSE(first.is_held());
  EXPECT_FALSE(fs::exists(kLock));
  EXPECT_EQ(second.Take(kLock), LockResult::kTaken);
  EXPECT_EQ(first.Take(kLock), LockResult::kHeldElsewhere);
}

TEST_F(FileLockTest, TheEndOfTheObjectOrAMoveHandsTheLockOn) {
  {
    FileLock lock;
    ASSERT_EQ(lock.Take(kLock), LockResult::kTaken);
    FileLock moved(std::move(lock));
    EXPECT_FALSE(lock.is_held());
    EXPECT_TRUE(moved.is_held());
    FileLock assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.is_held());
    FileLock other;
    EXPECT_EQ(other.Take(kLock), LockResult::kHeldElsewhere);
  }
  // The folder is as it was before.
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
  FileLock again;
  EXPECT_EQ(again.Take(kLock), LockResult::kTaken);
}

// What a process killed while holding the lock leaves on POSIX: the file,
// held by nobody.
TEST_F(FileLockTest, ALockFileNobodyHoldsIsTakenOver) {
  WriteFileBytes(kLock, "left behind");
  FileLock lock;
  EXPECT_EQ(lock.Take(kLock), LockResult::kTaken);
  lock.Release();
  EXPECT_FALSE(fs::exists(kLock));
}

// A lock file that another user's run left behind, which this run may read
// but not write, is taken over all the same; held, it keeps others out.
TEST_F(FileLockTest, AReadOnlyLockFileLeftBehindIsTakenOver) {
  WriteFileBytes(kLock, "left behind");
  fs::permissions(kLock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  FileLock lock;
  EXPECT_EQ(lock.Take(kLock), LockResult::kTaken);
  FileLock other;
  EXPECT_EQ(other.Take(kLock), LockResult::kHeldElsewhere);
  lock.Release();
  if (fs::exists(kLock)) fs::permissions(kLock, fs::perms::owner_all);
}

TEST_F(FileLockTest, WhatCannotBeALockFileFailsAndIsLeftAsItWas) {
  fs::create_directory("folder.lock");
  FileLock lock;
  EXPECT_EQ(lock.Take("folder.lock"), LockResult::kFailed);
  EXPECT_TRUE(fs::is_directory("folder.lock"));
  EXPECT_TRUE(fs::is_empty("folder.lock"));
  EXPECT_EQ(lock.Take("missing/run.lock"), LockResult::kFailed);
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_EQ(lock.Take(""), LockResult::kFailed);
  EXPECT_EQ(lock.Take(std::string("a\0b", 3)), LockResult::kFailed);
  EXPECT_FALSE(lock.is_held());
  EXPECT_NE(lock.last_error(), 0);
  // A failed Take gives up the lock held before it.
  ASSERT_EQ(lock.Take(kLock), LockResult::kTaken);
  EXPECT_EQ(lock.Take("folder.lock"), LockResult::kFailed);
  EXPECT_FALSE(fs::exists(kLock));
}

#ifdef _WIN32

// Another program's handle on the lock file, opened for reading with the
// share mode `share`; closed when the object ends.
class OtherProgramsHandle {
 public:
  explicit OtherProgramsHandle(DWORD share)
      : handle_(CreateFileA(kLock, GENERIC_READ, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~OtherProgramsHandle() { Close(); }
  OtherProgramsHandle(const OtherProgramsHandle&) = delete;
  OtherProgramsHandle& operator=(const OtherProgramsHandle&) = delete;
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (is_open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// An indexer, a virus scanner or a backup that has the lock file open does
// not keep a run out, and the lock still keeps a second run out. The file
// goes with the other program's handle, or stays, taken over by the next
// run, when the other program did not share its removal.
TEST_F(FileLockTest, AnotherProgramsSharedHandleKeepsNoRunOut) {
  const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const struct {
    DWORD share;
    bool file_stays;
  } kCases[] = {
      {kShareAll, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.share);
    OtherProgramsHandle other(c.share);
    ASSERT_TRUE(other.is_open());
    FileLock lock;
    ASSERT_EQ(lock.Take(kLock), LockResult::kTaken);
    FileLock second;
    EXPECT_EQ(second.Take(kLock), LockResult::kHeldElsewhere);
    lock.Release();
    other.Close();
    EXPECT_EQ(fs::exists(kLock), c.file_stays);
    FileLock next;
    ASSERT_EQ(next.Take(kLock), LockResult::kTaken);
    next.Release();
    EXPECT_FALSE(fs::exists(kLock));
  }
}

// A program holding the file without any sharing keeps every run out, as
// an earlier version of this program holding the lock does.
TEST_F(FileLockTest, AHandleWithoutSharingIsALockHeldElsewhere) {
  OtherProgramsHandle other(0);
  ASSERT_TRUE(other.is_open());
  FileLock lock;
  EXPECT_EQ(lock.Take(kLock), LockResult::kHeldElsewhere);
  EXPECT_EQ(lock.last_error(), ERROR_SHARING_VIOLATION);
}

#endif

#ifndef _WIN32

TEST_F(FileLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  fs::create_symlink("elsewhere.txt", kLock);
  FileLock lock;
  EXPECT_EQ(lock.Take(kLock), LockResult::kFailed);
  EXPECT_FALSE(fs::exists("elsewhere.txt"));
  EXPECT_TRUE(fs::is_symlink(kLock));
}

TEST_F(FileLockTest, AFolderThatTakesNoNewFileFails) {
  fs::create_directory("sub");
  fs::permissions("sub", fs::perms::owner_read | fs::perms::owner_exec);
  FileLock lock;
  const LockResult result = lock.Take("sub/run.lock");
  if (result == LockResult::kTaken) {
    GTEST_SKIP() << "the folder takes new files all the same (running as root)";
  }
  EXPECT_EQ(result, LockResult::kFailed);
  EXPECT_TRUE(fs::is_empty("sub"));
}

// Another process holds the lock until it is killed; then the system has
// dropped it, and the file it left is taken over.
TEST_F(FileLockTest, TheLockOfAKilledProcessIsFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    FileLock held;
    const char result = held.Take(kLock) == LockResult::kTaken ? 'T' : 'F';
    if (write(ready[1], &result, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char result = 0;
  ASSERT_EQ(read(ready[0], &result, 1), 1);
  close(ready[0]);
  EXPECT_EQ(result, 'T');

  FileLock lock;
  EXPECT_EQ(lock.Take(kLock), LockResult::kHeldElsewhere);
  kill(child, SIGKILL);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(fs::exists(kLock));
  EXPECT_EQ(lock.Take(kLock), LockResult::kTaken);
}

#endif

}  // namespace
}  // namespace trawlfeed
