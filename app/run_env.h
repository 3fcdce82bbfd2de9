// Everything the run driver reaches outside itself, but for the files of
// the working folder: the console, pauses, key polls, feed fetches, the
// clock and the viewer launch. The program uses SystemEnv; tests script a
// fake one and run whole search passes instantly.
#ifndef TRAWLFEED_APP_RUN_ENV_H_
#define TRAWLFEED_APP_RUN_ENV_H_

#include <string>
#include <string_view>

#include "base/clock.h"
#include "feed/feed_batch.h"

namespace trawlfeed {

class RunEnv {
 public:
  virtual ~RunEnv() = default;

  // Writes `text` to the console, no line end.
  virtual void PrintText(std::string_view text) = 0;

  // `text` and then CR LF, as two writes.
  void PrintLine(std::string_view text) {
    PrintText(text);
    PrintText("\r\n");
  }

  virtual void SleepMs(int ms) = 0;

  // The next key press, or the empty text when none waits.
  virtual std::string PollKey() = 0;

  // One attempt at one feed: the number of items, written to positions 0 to
  // n - 1 of `batch`; 0 for a document without items; -1 when nothing was
  // received.
  virtual int FetchFeed(std::string_view query, std::string_view city_label,
                        std::string_view category, FeedBatch& batch) = 0;

  virtual LocalTime Now() = 0;

  // Shows the report to the user and waits for the launching step only.
  virtual void LaunchViewer() = 0;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_RUN_ENV_H_
