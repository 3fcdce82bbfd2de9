// A stand-in for the desktop's opener in tests on POSIX, where the program
// starts the opener and never waits for it: a script that records the
// folder it runs in and its arguments, writes a line to its standard output
// and one to its standard error, and then waits until the test releases
// it, so that a test can tell that the program did not wait and can still
// await the opener itself without a stray process left behind.
#ifndef TRAWLFEED_TESTING_FAKE_OPENER_H_
#define TRAWLFEED_TESTING_FAKE_OPENER_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {

// What the opener writes to its standard output and standard error.
inline constexpr std::string_view kFakeOpenerOutput = "fake opener says hello\n";
inline constexpr std::string_view kFakeOpenerComplaint = "fake opener complains\n";

class FakeOpener {
 public:
  // Writes the script `program_name` into the folder `folder` (made when
  // missing), which a test puts on PATH, with the files it uses beside it.
  FakeOpener(const std::filesystem::path& folder, std::string_view program_name);
  // Releases the opener, as Release does, unless that was done.
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Waits up to `timeout` until the opener has recorded its call and waits
  // for its release, then lets it end. Gives the record: the opener's
  // working folder and each argument, one a line; nothing when the opener
  // did not get that far within the timeout.
  std::optional<std::string> Release(std::chrono::milliseconds timeout);

 private:
  std::filesystem::path folder_;
  std::filesystem::path hold_;
  std::filesystem::path record_;
  bool released_ = false;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_FAKE_OPENER_H_
