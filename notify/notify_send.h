// Sending a run's notice to each notification address: ntfy and json
// webhooks by an HTTP POST (http/http_fetch.h), mail over SMTP
// (notify/smtp.h), the desktop's notification through the system
// (base/sys/desktop_notice.h). Every address gets the same careful client as
// the feeds: TLS verified with the further trust anchors, time limits and
// the interrupt check; but never the feeds' connection target: a
// notification reaches the server its address names.
#ifndef TRAWLFEED_NOTIFY_NOTIFY_SEND_H_
#define TRAWLFEED_NOTIFY_NOTIFY_SEND_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "notify/notice.h"
#include "notify/notify_url.h"
#include "notify/send_result.h"

namespace trawlfeed {

struct TrustAnchors;

// The attempts one address gets, and the time they may take in all.
inline constexpr int kNotifyAttempts = 2;
inline constexpr int kNotifyTotalMs = 20000;

struct NotifyOptions {
  std::shared_ptr<const TrustAnchors> trust;
  // Asked at least once a second while a send waits; true ends the send
  // ("interrupted").
  std::function<bool()> interrupt;
  // Bound on each wait for the network.
  int timeout_ms = 5500;
  int total_ms = kNotifyTotalMs;
  // Shows a desktop notification; delivered, or kNotShown with the
  // system's reason. None: the system's (base/sys/desktop_notice.h).
  std::function<SendResult(std::string_view title, std::string_view message)> desktop;
};

// Sends the notice whose texts (ComposeNotice, notify/notice.h) are
// `notice` to `address`, as they are: at most kNotifyAttempts attempts (a
// second one only after a failure that may pass: no connection, no answer,
// a 5xx or 429 answer, a broken mail dialogue; never once a mail has gone
// out whole) within options.total_ms. An HTTP answer of 2xx is a delivery,
// whatever its body (of which at most a few kilobytes are read). Requests
// name the program: "User-Agent: Trawlfeed/VERSION". Returns a delivery, or
// the last failure (kInterrupted once the interrupt check said stop,
// kOutOfTime when no attempt could be made in time), whose Reason() the
// console shows: "could not connect", "HTTP 403", "login refused (535)".
SendResult SendNotice(const NotifyAddress& address, const NoticeTexts& notice,
                      const NotifyOptions& options);

// The line that tells of an address whose notice failed with `failure`
// (which is not ok()): "Could not notify ntfys://ntfy.example/topic (could
// not connect)". The address is shown with its password masked.
std::string NotifyFailureLine(const NotifyAddress& address, const SendResult& failure);

}  // namespace trawlfeed

#endif  // TRAWLFEED_NOTIFY_NOTIFY_SEND_H_
