/*
 * Gives the fuzz targets a place to work and a way to fail loudly. EnterScratchFolder makes a
 * randomly named folder under /dev/shm or the temp folder and enters it, and the folder is removed
 * at normal exit. The folder's path lives in one function-local static, which both entering and
 * removal use. Fail prints a clipped, escaped detail and aborts, which the fuzzer records as a
 * crash.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace trawlfeed {

namespace {

std::filesystem::path& ScratchFolder() {
  static std::filesystem::path folder;
  return folder;
}

void RemoveScratchFolder() {
  std::error_code error;
  // Steps out of the folder before removing it; errors are ignored because this runs at exit.
  std::filesystem::current_path(std::filesystem::temp_directory_path(error), error);
  if (!ScratchFolder().empty()) {
    std::filesystem::remove_all(ScratchFolder(), error);
  }
}

}  // namespace

void EnterScratchFolder() {
  std::error_code error;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, error)) {
    base = std::filesystem::temp_directory_path(error);
  }
  std::random_device random;
  // create_directory returns false when the name already exists, so up to 100 random names are
  // tried.
  for (int attempt = 0; attempt < 100 && ScratchFolder().empty(); ++attempt) {
    const std::filesystem::path folder = base / ("trawlfeed-fuzz-" + std::to_string(random()));
    if (std::filesystem::create_directory(folder, error)) ScratchFolder() = folder;
  }
  if (ScratchFolder().empty()) Fail("cannot make a scratch folder");
  std::filesystem::current_path(ScratchFolder(), error);
  if (error) Fail("cannot enter the scratch folder", ScratchFolder().string());
  // Registered only once the folder exists. Abort skips it, so a crash leaves the folder behind.
  std::atexit(RemoveScratchFolder);
}

void WriteWholeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  Check(out.good(), "cannot write a scratch file", name);
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // A backslash is escaped too, so a literal "\x41" stays distinct from byte 0x41; byte 10
    // becomes \x0A.
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "\n*** %s\n", what);
  if (!detail.empty()) {
    // Long details are shown by their start; the input is in the crash file.
    constexpr size_t kShown = 2000;
    std::fprintf(stderr, "    %s%s\n", Escaped(detail.substr(0, kShown)).c_str(),
                 detail.size() > kShown ? " ..." : "");
  }
  std::abort();
}

}  // namespace trawlfeed
