// A fresh temporary folder that becomes the current working folder for the
// life of the object, and is removed with everything in it afterwards.
#ifndef TRAWLFEED_TESTING_SCOPED_DIR_H_
#define TRAWLFEED_TESTING_SCOPED_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace trawlfeed {

class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Writes `bytes` to `name` exactly, replacing what was there.
void WriteFileBytes(const std::filesystem::path& name, std::string_view bytes);

// The exact bytes of `name`; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& name);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_SCOPED_DIR_H_
