#include "testing/fake_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <future>
#include <string>

#include "testing/scoped_dir.h"

namespace trawlfeed {

FakeOpener::FakeOpener(const std::filesystem::path& folder, std::string_view program_name)
    : folder_(std::filesystem::absolute(folder)),
      hold_(folder_ / (std::string(program_name) + ".hold")),
      record_(folder_ / (std::string(program_name) + ".call")) {
  std::filesystem::create_directories(folder_);
  mkfifo(hold_.c_str(), 0600);
  const std::filesystem::path script = folder_ / std::string(program_name);
  // The record is complete before the opener opens the FIFO: the test's
  // open of its other end returns only then.
  std::string text = "#!/bin/sh\n";
  text += "{ pwd -P; printf '%s\\n' \"$@\"; } > '" + record_.string() + "'\n";
  text += "printf '%s' '" + std::string(kFakeOpenerOutput) + "'\n";
  text += "printf '%s' '" + std::string(kFakeOpenerComplaint) + "' >&2\n";
  text += "read line < '" + hold_.string() + "'\n";
  WriteFileBytes(script, text);
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

FakeOpener::~FakeOpener() {
  if (!released_) Release(std::chrono::seconds(10));
}

std::optional<std::string> FakeOpener::Release(std::chrono::milliseconds timeout) {
  released_ = true;
  // The open for writing returns once the opener has opened the FIFO for
  // reading; closing it then gives the opener's read its end.
  std::future<int> writer =
      std::async(std::launch::async, [this] { return open(hold_.c_str(), O_WRONLY | O_CLOEXEC); });
  if (writer.wait_for(timeout) != std::future_status::ready) {
    // No opener came: a reader of our own lets the open above return.
    const int reader = open(hold_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int fd = writer.get();
    if (fd >= 0) close(fd);
    if (reader >= 0) close(reader);
    return std::nullopt;
  }
  const int fd = writer.get();
  if (fd < 0) return std::nullopt;
  close(fd);
  std::string record = ReadFileBytes(record_);
  std::filesystem::remove(record_);
  return record;
}

}  // namespace trawlfeed
