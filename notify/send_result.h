// What sending a notice, or one attempt at it, came to: delivered, or the
// kind of failure (http/failure.h) with what its words need.
#ifndef TRAWLFEED_NOTIFY_SEND_RESULT_H_
#define TRAWLFEED_NOTIFY_SEND_RESULT_H_

#include <optional>
#include <string>

#include "http/failure.h"

namespace trawlfeed {

struct SendResult {
  // Empty: delivered.
  std::optional<FailureKind> failure;
  // The status code of kHttpStatus, the reply code of a refused mail step.
  int code = 0;
  // For kNotShown, the system's reason.
  std::string detail;
  // A failure that a second attempt would meet again (a refusal, a mail
  // that may have arrived).
  bool final = false;

  bool ok() const { return !failure; }

  // The words of the failure, as the console shows them: "could not
  // connect", "HTTP 403", "login refused (535)". Requires !ok(). They never
  // hold a password.
  std::string Reason() const { return FailureWords(*failure, code, detail); }

  static SendResult Failed(FailureKind kind, bool final, int code = 0) {
    return {kind, code, {}, final};
  }

  friend bool operator==(const SendResult&, const SendResult&) = default;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_NOTIFY_SEND_RESULT_H_
