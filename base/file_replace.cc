// The parts of the safe save that do not depend on the system.
#include "base/file_replace.h"

#include <string>
#include <string_view>

namespace trawlfeed {

std::string TemporaryNameFor(std::string_view name) {
  std::string temporary(name);
  temporary += ".new";
  return temporary;
}

bool WriteFileAtomically(std::string_view name, std::string_view bytes, int* system_error) {
  return WriteTemporaryFile(name, bytes, system_error) &&
         PutTemporaryFileInPlace(name, system_error);
}

}  // namespace trawlfeed
