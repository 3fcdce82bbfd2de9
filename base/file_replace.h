// Saving a whole file so that it is never seen half-written. The bytes go to
// a temporary file beside the target, are flushed to disk, and the temporary
// file then takes the target's place in one step. A process killed at any
// moment leaves the old file or the new one, each whole; at worst a leftover
// temporary file, which no reader of the target looks at and the next save
// of the same name removes. One implementation per system
// (file_replace_posix.cc, file_replace_win32.cc).
#ifndef TRAWLFEED_BASE_FILE_REPLACE_H_
#define TRAWLFEED_BASE_FILE_REPLACE_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// The temporary file used while saving `name`: `name` + ".new", so it lies
// in the same folder and the final step is a rename within one file system.
std::string TemporaryNameFor(std::string_view name);

// Replaces the file `name` (relative to the working folder) with a file
// holding exactly `bytes`. The new file keeps the old one's permission bits
// (POSIX) or its hidden, system and not-indexed attributes (Windows); a file
// saved for the first time gets the system's defaults (0666 less the umask
// on POSIX).
//
// Returns true only when the new file is in place. Returns false, with the
// old file untouched and no temporary file left, when `name` is a directory,
// when the old file is read-only (on POSIX: its owner has no write
// permission, whoever runs the program), when the temporary file cannot be
// created, written in full, flushed or given the old file's permissions, or
// when the replace itself fails (on Windows for instance while another
// process holds the old file open).
bool WriteFileAtomically(std::string_view name, std::string_view bytes);

// For tests: while set, WriteFileAtomically stops right after the temporary
// file is complete and on disk, before it replaces the target, and returns
// false, leaving the temporary file behind just as a process killed at that
// moment would.
void SetStopBeforeReplaceForTesting(bool stop);

// Whether the stop above is set; read by the system implementations.
bool StopBeforeReplaceForTesting();

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_FILE_REPLACE_H_
