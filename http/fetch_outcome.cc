/*
 * Gives the console's reason text for a fetch outcome; it is empty when the fetch succeeded.
 */
#include "http/fetch_outcome.h"

#include <string>

namespace trawlfeed {

std::string FailureReason(const FetchOutcome& outcome) {
  if (!outcome.failure) return std::string();
  return FailureWords(*outcome.failure, outcome.status, outcome.detail);
}

}  // namespace trawlfeed
