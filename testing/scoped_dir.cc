/*
 * Creates a uniquely named folder under the system temporary directory and makes it the working
 * folder. On destruction it returns to the previous working folder and deletes the tree, and the
 * two helpers write and read files byte for byte.
 */
#include "testing/scoped_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

namespace trawlfeed {

ScopedWorkDir::ScopedWorkDir() : previous_(std::filesystem::current_path()) {
  // The counter is shared by all instances, so names differ even when random_device repeats a
  // value.
  static std::atomic<int> serial{0};
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate =
        base / ("trawlfeed-test-" + std::to_string(random()) + "-" + std::to_string(serial++));
    std::error_code error;
    // create_directory gives false for a name that already exists, so the loop ends only with a
    // directory this call created.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      break;
    }
  }
  std::filesystem::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
  std::error_code error;
  // Leaves path_ before removing it. Each call takes an error_code, so failures are dropped
  // instead of thrown from the destructor.
  std::filesystem::current_path(previous_, error);
  // Read-only entries left by a test must not stop the removal.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path_, error);
}

void WriteFileBytes(const std::filesystem::path& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace trawlfeed
