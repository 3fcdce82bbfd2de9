// Saving a whole file so that it is never seen half-written. The bytes go to
// a temporary file beside the target, are flushed to disk, and the temporary
// file then takes the target's place in one step. A process killed at any
// moment leaves the old file or the new one, each whole; at worst a leftover
// temporary file, which no reader of the target looks at and the next save
// of the same name removes. One implementation per system
// (file_replace_posix.cc, file_replace_win32.cc).
//
// Each call below returns its cause when it fails (base/sys/os_file.h,
// FileError): the kind the user can act on and the system's error code
// (errno on POSIX, GetLastError() on Windows) of the call that failed; kNone
// on success. A save refused before any call failed is kIsFolder for a
// folder in place of the file and kPermissionDenied for a read-only file.
#ifndef TRAWLFEED_BASE_SYS_FILE_REPLACE_H_
#define TRAWLFEED_BASE_SYS_FILE_REPLACE_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/sys/os_file.h"

namespace trawlfeed {

// The bytes of a file being saved, given in pieces in their order: each call
// returns the next piece, which stays valid until the next call; the empty
// piece ends the file. A large file thus never has to be held whole in
// memory.
using SavePieces = std::function<std::string_view()>;

// The temporary file used while saving `name`: `name` + ".new", so it lies
// in the same folder and the final step is a rename within one file system.
std::string TemporaryNameFor(std::string_view name);

// Replaces the file `name` (relative to the working folder) with a file
// holding exactly the bytes of `pieces` (or `bytes`): WriteTemporaryFile,
// then PutTemporaryFileInPlace. The pieces are asked for one after the
// other while the temporary file is written, and no more after a write
// failed.
// The new file keeps the old one's permission bits (POSIX) or its hidden,
// system and not-indexed attributes (Windows); a file saved for the first
// time gets the system's defaults (0666 less the umask on POSIX). On POSIX
// a `name` that is a symbolic link is saved through it: the file it leads
// to is replaced (its temporary file lies beside it) and the link stays.
//
// Returns kNone only when the new file is in place. Returns the cause, with
// the old file untouched and no temporary file left, when `name` is a directory,
// when the old file is read-only (on POSIX: its owner has no write
// permission, whoever runs the program), when the temporary file cannot be
// created, written in full, flushed or given the old file's permissions, or
// when the replace itself fails (on Windows for instance while another
// program holds the old file open without sharing its deletion: the replace
// is tried again for about 3 s first).
[[nodiscard]] FileError WriteFileAtomically(std::string_view name, const SavePieces& pieces);
[[nodiscard]] FileError WriteFileAtomically(std::string_view name, std::string_view bytes);

// The first step of WriteFileAtomically: checks the old file `name` and
// writes the bytes of `pieces` (or `bytes`) to its temporary file, with the
// old file's permissions or attributes, flushed to disk. A temporary file
// left by an earlier save is removed first. Returns kNone when the
// temporary file is complete; the file `name` is not touched either way,
// and on failure no temporary file is left. A process that stops after
// this step leaves exactly what a save killed just before its replace
// leaves.
[[nodiscard]] FileError WriteTemporaryFile(std::string_view name, const SavePieces& pieces);
[[nodiscard]] FileError WriteTemporaryFile(std::string_view name, std::string_view bytes);

// The second step of WriteFileAtomically: the temporary file of `name`
// takes the place of `name` in one step. Returns kNone once it is there;
// on failure `name` is as it was and the temporary file is removed.
[[nodiscard]] FileError PutTemporaryFileInPlace(std::string_view name);

// Whether a save of `name` could be made now, found by trying its first
// step: WriteTemporaryFile with no bytes, its temporary file then removed.
// Returns the cause, as WriteFileAtomically would, when `name` is a
// directory or read-only, or when the folder takes no new file. Either way `name` is
// not touched and no temporary file is left (one left by an earlier save is
// removed, as every save removes it). A save can still fail later: the disk
// may fill, or (on Windows) another process may hold the old file.
[[nodiscard]] FileError ProbeSave(std::string_view name);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_FILE_REPLACE_H_
