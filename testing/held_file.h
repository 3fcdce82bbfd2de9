// Windows: another program's handle on a file, opened without sharing, so
// that every other open of the file fails with a sharing violation while it
// is held. POSIX files have no share modes: there is nothing to hold.
#ifndef TRAWLFEED_TESTING_HELD_FILE_H_
#define TRAWLFEED_TESTING_HELD_FILE_H_

#ifdef _WIN32

#include <cstdint>
#include <string>

namespace trawlfeed {

class HeldWithoutSharing {
 public:
  // Opens the existing file `name` for reading and writing, sharing
  // nothing; is_open() tells whether it could.
  explicit HeldWithoutSharing(const std::string& name);
  ~HeldWithoutSharing();
  HeldWithoutSharing(const HeldWithoutSharing&) = delete;
  HeldWithoutSharing& operator=(const HeldWithoutSharing&) = delete;

  bool is_open() const { return handle_ != -1; }

 private:
  intptr_t handle_;  // a HANDLE; -1 when none
};

}  // namespace trawlfeed

#endif  // _WIN32

#endif  // TRAWLFEED_TESTING_HELD_FILE_H_
