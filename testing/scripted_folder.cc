/*
 * Keeps files, fault scripts and hidden names in maps keyed by name, and answers each WorkFolder
 * call from them after appending the call to the shared list. A read looks up the file, then the
 * hidden set, then the fault script, and then applies the NUL and byte 26 rules, splitting lines
 * with ReferenceLines. A save fails at once for kFailSave. Otherwise it draws every piece before
 * applying the other faults, so the piece counts are recorded even when the save then fails.
 */
#include "testing/scripted_folder.h"

#include "base/sys/file_replace.h"
#include "testing/text_lines.h"

namespace trawlfeed {
namespace {

void EachLine(std::string_view data, const std::function<void(std::string_view)>& line) {
  for (const std::string& text : ReferenceLines(data)) line(text);
}

}  // namespace

ScriptedFolder::ScriptedFolder(std::vector<std::string>* calls)
    : calls_(calls != nullptr ? calls : &own_calls_) {}

void ScriptedFolder::Put(std::string_view name, std::string_view bytes) {
  files_.insert_or_assign(std::string(name), std::string(bytes));
}

std::optional<std::string> ScriptedFolder::Get(std::string_view name) const {
  auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

void ScriptedFolder::Hide(std::string_view name) { hidden_.insert(std::string(name)); }

void ScriptedFolder::FailOpen(std::string_view name, FileErrorKind kind) {
  // Each name holds one script, so a later fault call for the same name replaces the earlier one.
  scripts_.insert_or_assign(std::string(name), Script{Fault::kFailOpen, 0, kind});
}

void ScriptedFolder::FailReadAfter(std::string_view name, size_t bytes, FileErrorKind kind) {
  scripts_.insert_or_assign(std::string(name), Script{Fault::kFailReadAfter, bytes, kind});
}

void ScriptedFolder::FailSave(std::string_view name, FileErrorKind kind) {
  scripts_.insert_or_assign(std::string(name), Script{Fault::kFailSave, 0, kind});
}

void ScriptedFolder::FailSaveAfterProbe(std::string_view name, FileErrorKind kind) {
  scripts_.insert_or_assign(std::string(name), Script{Fault::kFailSaveAfterProbe, 0, kind});
}

void ScriptedFolder::StopSaveHalfWay(std::string_view name) {
  scripts_.insert_or_assign(std::string(name), Script{Fault::kStopSave, 0});
}

ScriptedFolder::Script ScriptedFolder::ScriptFor(std::string_view name) const {
  auto it = scripts_.find(name);
  // A default Script has fault kNone, so names without a script behave normally.
  return it == scripts_.end() ? Script() : it->second;
}

TextRead ScriptedFolder::ReadLines(std::string_view name, HiddenFiles hidden,
                                   const std::function<void(std::string_view)>& line,
                                   FileError* error) {
  // Recorded before any lookup, so a read of a missing file still shows in the call list.
  calls_->push_back("read " + std::string(name));
  *error = FileError();
  auto it = files_.find(name);
  if (it == files_.end()) return TextRead::kMissing;
  // A hidden file counts as missing only for reads that pass over hidden files.
  if (hidden == HiddenFiles::kAbsent && hidden_.count(name) != 0) return TextRead::kMissing;
  const Script script = ScriptFor(name);
  std::string_view data = it->second;
  switch (script.fault) {
    case Fault::kFailOpen: *error = {script.kind, 0}; return TextRead::kUnreadable;
    case Fault::kFailReadAfter:
      // substr stops at the end of the data, so a byte count past the end gives every line before
      // the failure.
      EachLine(data.substr(0, script.bytes), line);
      *error = {script.kind, 0};
      return TextRead::kFailedPartWay;
    default: break;
  }
  // npos when there is no byte 26, so any NUL then counts as coming before it.
  const size_t end_mark = data.find('\x1a');
  // A byte 0 before any byte 26 ends the read there, as it ends a file's.
  if (const size_t nul = data.find('\0'); nul < end_mark) {
    // Example: "a\0b\x1a" gives the line "a" and kNulByte.
    EachLine(data.substr(0, nul), line);
    return TextRead::kNulByte;
  }
  EachLine(data, line);
  // Only bytes after the mark count. "ab\x1a" gives kWhole and "ab\x1ac" gives kDataAfterEndMark,
  // and either way the lines stop at the mark.
  if (end_mark != std::string_view::npos && end_mark + 1 < data.size()) {
    return TextRead::kDataAfterEndMark;
  }
  return TextRead::kWhole;
}

TextRead ScriptedFolder::ReadBytes(std::string_view name, HiddenFiles hidden, std::string* bytes,
                                   FileError* error, size_t max_bytes) {
  calls_->push_back("read " + std::string(name));
  bytes->clear();
  *error = FileError();
  auto it = files_.find(name);
  if (it == files_.end()) return TextRead::kMissing;
  if (hidden == HiddenFiles::kAbsent && hidden_.count(name) != 0) return TextRead::kMissing;
  const Script script = ScriptFor(name);
  switch (script.fault) {
    case Fault::kFailOpen: *error = {script.kind, 0}; return TextRead::kUnreadable;
    // Unlike ReadLines, a part-way failure hands back no bytes.
    case Fault::kFailReadAfter: *error = {script.kind, 0}; return TextRead::kFailedPartWay;
    default: break;
  }
  *bytes = it->second.substr(0, max_bytes + 1);
  return TextRead::kWhole;
}

FileError ScriptedFolder::Save(std::string_view name, const SavePieces& pieces) {
  calls_->push_back("save " + std::string(name));
  // Reset first, so a save that fails at once reports 0 pieces instead of the previous save's
  // counts.
  last_save_pieces_ = 0;
  last_save_largest_piece_ = 0;
  const Script script = ScriptFor(name);
  if (script.fault == Fault::kFailSave) return {script.kind, 0};
  std::string bytes;
  // An empty piece ends the loop.
  for (std::string_view piece = pieces(); !piece.empty(); piece = pieces()) {
    ++last_save_pieces_;
    if (piece.size() > last_save_largest_piece_) last_save_largest_piece_ = piece.size();
    bytes += piece;
  }
  switch (script.fault) {
    case Fault::kFailSaveAfterProbe: return {script.kind, 0};
    // The new bytes go only to the temporary name, while `name` keeps its old bytes and the result
    // is an error.
    case Fault::kStopSave: Put(TemporaryNameFor(name), bytes); return {FileErrorKind::kOther, 0};
    default: break;
  }
  // A whole save leaves no temporary file, also none an earlier one left.
  files_.erase(TemporaryNameFor(name));
  Put(name, bytes);
  return FileError();
}

FileError ScriptedFolder::ProbeSave(std::string_view name) {
  calls_->push_back("probe " + std::string(name));
  const Script script = ScriptFor(name);
  // Only kFailSave affects a probe; kFailSaveAfterProbe and kStopSave scripts let it succeed.
  if (script.fault == Fault::kFailSave) return {script.kind, 0};
  // As a save, a probe removes the temporary file an earlier save left.
  files_.erase(TemporaryNameFor(name));
  return FileError();
}

LockResult ScriptedFolder::Lock(std::string_view name, FileError* error) {
  calls_->push_back("lock " + std::string(name));
  *error = lock_result_ == LockResult::kFailed ? FileError{lock_error_, 0} : FileError();
  if (lock_result_ == LockResult::kTaken) locked_ = true;
  return lock_result_;
}

void ScriptedFolder::Unlock() {
  calls_->push_back("unlock");
  // Clears the flag whether or not a lock was taken.
  locked_ = false;
}

}  // namespace trawlfeed
