// Saving a whole file so that it is never seen half-written. The bytes go to
// a temporary file beside the target, are flushed to disk, and the temporary
// file then takes the target's place in one step. A process killed at any
// moment leaves the old file or the new one, each whole; at worst a leftover
// temporary file, which no reader of the target looks at and the next save
// of the same name removes. One implementation per system
// (file_replace_posix.cc, file_replace_win32.cc).
//
// Each call below can report why it failed: when `system_error` is given it
// is set to 0 on success, else to the system's error code (errno on POSIX,
// GetLastError() on Windows) of the call that failed; a save refused before
// any call failed gives EISDIR or EACCES on POSIX, ERROR_ACCESS_DENIED on
// Windows. Callers decide by the result; the code is for tests and a
// debugger.
#ifndef TRAWLFEED_BASE_FILE_REPLACE_H_
#define TRAWLFEED_BASE_FILE_REPLACE_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// The temporary file used while saving `name`: `name` + ".new", so it lies
// in the same folder and the final step is a rename within one file system.
std::string TemporaryNameFor(std::string_view name);

// Replaces the file `name` (relative to the working folder) with a file
// holding exactly `bytes`: WriteTemporaryFile, then PutTemporaryFileInPlace.
// The new file keeps the old one's permission bits (POSIX) or its hidden,
// system and not-indexed attributes (Windows); a file saved for the first
// time gets the system's defaults (0666 less the umask on POSIX).
//
// Returns true only when the new file is in place. Returns false, with the
// old file untouched and no temporary file left, when `name` is a directory,
// when the old file is read-only (on POSIX: its owner has no write
// permission, whoever runs the program), when the temporary file cannot be
// created, written in full, flushed or given the old file's permissions, or
// when the replace itself fails (on Windows for instance while another
// program holds the old file open without sharing its deletion: the replace
// is tried again for about 3 s first).
bool WriteFileAtomically(std::string_view name, std::string_view bytes,
                         int* system_error = nullptr);

// The first step of WriteFileAtomically: checks the old file `name` and
// writes `bytes` to its temporary file, with the old file's permissions or
// attributes, flushed to disk. A temporary file left by an earlier save is
// removed first. Returns true when the temporary file is complete; the file
// `name` is not touched either way, and on false no temporary file is left.
// A process that stops after this step leaves exactly what a save killed
// just before its replace leaves.
bool WriteTemporaryFile(std::string_view name, std::string_view bytes, int* system_error = nullptr);

// The second step of WriteFileAtomically: the temporary file of `name`
// takes the place of `name` in one step. Returns true once it is there; on
// false `name` is as it was and the temporary file is removed.
bool PutTemporaryFileInPlace(std::string_view name, int* system_error = nullptr);

// Whether a save of `name` could be made now, found by trying its first
// step: WriteTemporaryFile with no bytes, its temporary file then removed.
// Returns false, as WriteFileAtomically would, when `name` is a directory
// or read-only, or when the folder takes no new file. Either way `name` is
// not touched and no temporary file is left (one left by an earlier save is
// removed, as every save removes it). A save can still fail later: the disk
// may fill, or (on Windows) another process may hold the old file.
bool ProbeSave(std::string_view name, int* system_error = nullptr);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_FILE_REPLACE_H_
