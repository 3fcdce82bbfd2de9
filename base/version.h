// The version of the build, as the project names it: what --version prints
// and what the notification requests name.
#ifndef TRAWLFEED_BASE_VERSION_H_
#define TRAWLFEED_BASE_VERSION_H_

#include <string_view>

namespace trawlfeed {

// The program's version, e.g. "1.1.0".
std::string_view ProgramVersion();

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_VERSION_H_
