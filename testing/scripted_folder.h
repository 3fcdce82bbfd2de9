// A WorkFolder in memory for tests: each file is a name and its bytes, read
// back by the rules of text files. Any read can be made to fail to open or
// to fail part-way, any save to fail or to stop half-way, and the lock to be
// held by another run, without file permissions or a second process, so
// tests run the same as root. A save takes its bytes in pieces, as the
// system's does, and counts them. Every read, save, probe, lock and unlock is
// recorded, in order, in a call list ("read clcities.txt",
// "probe trawlfeed.html", "save trawlfeed.html", "lock trawlfeed.lock",
// "unlock"), which a ScriptedEnv shares with its own calls.
#ifndef TRAWLFEED_TESTING_SCRIPTED_FOLDER_H_
#define TRAWLFEED_TESTING_SCRIPTED_FOLDER_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/work_folder.h"

namespace trawlfeed {

class ScriptedFolder final : public WorkFolder {
 public:
  // Records into `calls`, which must outlive the folder; with none, into a
  // list of its own.
  explicit ScriptedFolder(std::vector<std::string>* calls = nullptr);
  ScriptedFolder(const ScriptedFolder&) = delete;
  ScriptedFolder& operator=(const ScriptedFolder&) = delete;

  // Makes `name` a file holding `bytes`, replacing what was there.
  void Put(std::string_view name, std::string_view bytes);

  // The bytes of `name`; nothing when there is no such file.
  std::optional<std::string> Get(std::string_view name) const;

  // Every file, by name.
  const std::map<std::string, std::string, std::less<>>& files() const { return files_; }

  // Gives `name` the hidden attribute: reads that pass over hidden files
  // find no such file.
  void Hide(std::string_view name);

  // Reads of `name` find the file but cannot open it: kUnreadable, for the
  // cause `kind`.
  void FailOpen(std::string_view name, FileErrorKind kind = FileErrorKind::kPermissionDenied);

  // Reads of `name` give the lines of its first `bytes` bytes, as if the
  // file ended there, and then fail: kFailedPartWay, for the cause `kind`.
  void FailReadAfter(std::string_view name, size_t bytes,
                     FileErrorKind kind = FileErrorKind::kOther);

  // Saves of `name` fail before anything is written, and so do probes of
  // them, for the cause `kind`: a file that cannot be saved, such as a
  // read-only one or a folder in its place.
  void FailSave(std::string_view name, FileErrorKind kind = FileErrorKind::kPermissionDenied);

  // Probes of `name` succeed, but saves of it fail, for the cause `kind`,
  // after every piece was asked for and before the file changed: a save
  // that fails only at the end of a run (a full disk).
  void FailSaveAfterProbe(std::string_view name, FileErrorKind kind = FileErrorKind::kDiskFull);

  // Saves of `name` stop half-way, where a process killed in the middle of
  // the save leaves it: the new bytes stand whole in the temporary file
  // beside it (TemporaryNameFor, base/sys/file_replace.h), `name` itself is as
  // it was, and the save gives false.
  void StopSaveHalfWay(std::string_view name);

  // Lock gives `result` from now on (kTaken at first), kFailed for the
  // cause `kind`. kHeldElsewhere stands for another run in the folder.
  void SetLockResult(LockResult result, FileErrorKind kind = FileErrorKind::kPermissionDenied) {
    lock_result_ = result;
    lock_error_ = kind;
  }

  // Whether the lock is held: taken and not yet given up by Unlock.
  bool locked() const { return locked_; }

  // The number of pieces the last save was given, and the size of the
  // largest of them; 0 before any save.
  size_t last_save_pieces() const { return last_save_pieces_; }
  size_t last_save_largest_piece() const { return last_save_largest_piece_; }

  // What Path gives ("/home/user/lists" at first).
  void SetPath(std::string_view path) { path_ = path; }

  TextRead ReadLines(std::string_view name, HiddenFiles hidden,
                     const std::function<void(std::string_view)>& line, FileError* error) override;
  TextRead ReadBytes(std::string_view name, HiddenFiles hidden, std::string* bytes,
                     FileError* error, size_t max_bytes = kWholeFile) override;
  FileError Save(std::string_view name, const SavePieces& pieces) override;
  FileError ProbeSave(std::string_view name) override;
  LockResult Lock(std::string_view name, FileError* error) override;
  void Unlock() override;
  std::string Path() override { return path_; }

 private:
  enum class Fault { kNone, kFailOpen, kFailReadAfter, kFailSave, kFailSaveAfterProbe, kStopSave };
  struct Script {
    Fault fault = Fault::kNone;
    size_t bytes = 0;
    FileErrorKind kind = FileErrorKind::kNone;
  };
  Script ScriptFor(std::string_view name) const;

  std::vector<std::string> own_calls_;
  std::vector<std::string>* calls_;
  std::map<std::string, std::string, std::less<>> files_;
  std::map<std::string, Script, std::less<>> scripts_;
  std::set<std::string, std::less<>> hidden_;
  size_t last_save_pieces_ = 0;
  size_t last_save_largest_piece_ = 0;
  LockResult lock_result_ = LockResult::kTaken;
  FileErrorKind lock_error_ = FileErrorKind::kPermissionDenied;
  bool locked_ = false;
  std::string path_ = "/home/user/lists";
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_SCRIPTED_FOLDER_H_
