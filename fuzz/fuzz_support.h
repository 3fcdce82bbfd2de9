// Helpers shared by the fuzz targets: a scratch folder to work in, whole
// files written and read, the line rules of text files stated plainly as a
// reference (testing/text_lines.h), and a check that stops the run with a message (a crash, for
// the fuzzer) when an invariant does not hold.
#ifndef TRAWLFEED_FUZZ_FUZZ_SUPPORT_H_
#define TRAWLFEED_FUZZ_FUZZ_SUPPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "testing/text_lines.h"

namespace trawlfeed {

// Makes a fresh folder (under /dev/shm when it can, so that the files the
// targets write cost no disk time) and makes it the working folder; it is
// removed with everything in it when the process exits normally. Stops the
// process when no folder can be made.
void EnterScratchFolder();

// Writes `bytes` to `name` in the working folder, replacing it.
void WriteWholeFile(const std::string& name, std::string_view bytes);

// Prints `what` (and `detail`, shown with escapes, when given) and aborts.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});

// Aborts with `what` when `condition` is false.
inline void Check(bool condition, const char* what, std::string_view detail = {}) {
  if (!condition) Fail(what, detail);
}

// `bytes` with every byte outside printable ASCII written as \xNN.
std::string Escaped(std::string_view bytes);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FUZZ_FUZZ_SUPPORT_H_
