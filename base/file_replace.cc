// The parts of the safe save that do not depend on the system.
#include "base/file_replace.h"

#include <string>
#include <string_view>

namespace trawlfeed {

namespace {

bool stop_before_replace = false;

}  // namespace

std::string TemporaryNameFor(std::string_view name) {
  std::string temporary(name);
  temporary += ".new";
  return temporary;
}

void SetStopBeforeReplaceForTesting(bool stop) { stop_before_replace = stop; }

bool StopBeforeReplaceForTesting() { return stop_before_replace; }

}  // namespace trawlfeed
