// Everything the run driver reaches outside itself, but for the files of
// the working folder (base/sys/work_folder.h): the console, pauses, key polls,
// feed fetches, the clock and the viewer launch. The program uses
// SystemEnv; tests script a fake one and run whole search passes instantly.
#ifndef TRAWLFEED_APP_RUN_ENV_H_
#define TRAWLFEED_APP_RUN_ENV_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/sys/clock.h"
#include "base/sys/process.h"
#include "base/listing.h"
#include "feed/feed_item.h"
#include "http/fetch_outcome.h"
#include "notify/notice.h"

namespace trawlfeed {

// Which runs send a notification (the notify settings).
enum class NotifyWhen {
  kNever,            // no address is set
  kNewListings,      // a run that found new listings
  kNewOrFailed,      // also a run whose searches failed (notify_failures = yes)
};

class RunEnv {
 public:
  virtual ~RunEnv() = default;

  // Writes `text` to the console, no line end.
  virtual void PrintText(std::string_view text) = 0;

  // `text` and then the console's line end (base/sys/console.h).
  virtual void PrintLine(std::string_view text) = 0;

  // One line of an error that ends the run ("Error: ..." and the lines that
  // explain it), with the console's line end, to standard error.
  virtual void PrintErrorLine(std::string_view text) = 0;

  virtual void SleepMs(int ms) = 0;

  // The next key press, or the empty text when none waits.
  virtual std::string PollKey() = 0;

  // True once the user or the system asked the run to stop (Ctrl+C, or a
  // signal: base/sys/console.h, StopRequested); stays true. The run then ends
  // its pass as Escape does, at the next poll.
  virtual bool StopRequested() = 0;

  // One attempt at one feed. When the outcome is ok, a feed was read and
  // `items` holds exactly its items, in feed order (none for a feed
  // without items); otherwise `items` is empty and the outcome says why.
  // The fetch watches the keyboard at least once a second: Escape or a
  // request to stop ends it at once with kInterrupted (other keys are
  // passed over).
  // The storage of the items `items` held before may be reused.
  virtual FetchOutcome FetchFeed(const FeedSearch& search, std::vector<FeedItem>& items) = 0;

  // The end point that the fetches of `search` first connect to, as a key
  // that tells servers apart ("host:port"): the feed address's host and
  // port, or the connection target that the settings send them to. Feeds
  // with the same key share their server's fate: once one of them could not
  // reach it, the others try it once each.
  virtual std::string FeedHost(const FeedSearch& search) = 0;

  // True when the fetches of `search` ask the service's own host
  // (IsServiceHost, feed/feed_address.h): its built-in addresses, or a feed
  // address of the user's that names the service. Once the service has
  // blocked the run, such searches are not run; the others still are.
  virtual bool AsksService(const FeedSearch& search) {
    (void)search;
    return true;
  }

  virtual LocalTime Now() = 0;

  // Shows the report to the user; never waits for the viewer
  // (report/viewer.h). The result tells how the launch ended.
  virtual ViewerStart LaunchViewer() = 0;

  // Which runs send a notification; kNever unless addresses are set.
  virtual NotifyWhen NotifyPlan() { return NotifyWhen::kNever; }

  // Sends `notice` to every notification address in turn (notify/
  // notify_send.h); returns one line for each address that failed:
  // "Could not notify ntfys://ntfy.example/topic (could not connect)".
  virtual std::vector<std::string> SendNotices(const Notice& notice) {
    (void)notice;
    return {};
  }
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_RUN_ENV_H_
