/*
 * Returns the text of TRAWLFEED_VERSION; the build must define it, or compilation stops.
 */
#include "base/version.h"

#ifndef TRAWLFEED_VERSION
#error "TRAWLFEED_VERSION, the version of the build, comes from CMake's project version"
#endif

namespace trawlfeed {

std::string_view ProgramVersion() { return TRAWLFEED_VERSION; }

}  // namespace trawlfeed
