// The parts of the safe save that do not depend on the system.
#include "base/sys/file_replace.h"

#include <string>
#include <string_view>

namespace trawlfeed {

// Appends ".new" to the name, so "sub/a.txt" becomes "sub/a.txt.new" in the same folder.
std::string TemporaryNameFor(std::string_view name) {
  std::string temporary(name);
  temporary += ".new";
  return temporary;
}

FileError WriteTemporaryFile(std::string_view name, std::string_view bytes) {
  bool given = false;
  // The first call hands out all of `bytes` and every later call returns the empty piece that ends
  // the file, so empty `bytes` ends it at once.
  return WriteTemporaryFile(name, [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return bytes;
  });
}

FileError WriteFileAtomically(std::string_view name, const SavePieces& pieces) {
  const FileError error = WriteTemporaryFile(name, pieces);
  // The replace runs only once the temporary file is complete; a failed first step returns its own
  // cause.
  if (!error.ok()) return error;
  return PutTemporaryFileInPlace(name);
}

FileError WriteFileAtomically(std::string_view name, std::string_view bytes) {
  const FileError error = WriteTemporaryFile(name, bytes);
  if (!error.ok()) return error;
  return PutTemporaryFileInPlace(name);
}

}  // namespace trawlfeed
