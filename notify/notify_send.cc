#include "notify/notify_send.h"

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "base/base64.h"
#include "base/sys/clock.h"
#include "base/sys/desktop_notice.h"
#include "base/version.h"
#include "http/fetch_outcome.h"
#include "http/http_fetch.h"
#include "notify/smtp.h"

namespace trawlfeed {
namespace {


// An interrupt check that stays "stop" once it said so, so that what
// failed after it is known to have failed because of it.
struct StickyCheck {
  bool stopped = false;
  std::function<bool()> check;
};

// The most of an answer's body a notice reads: a 2xx answer is a delivered
// notice whatever its body says, so the rest is not waited for.
constexpr size_t kAnswerBodyBytes = 4096;

std::string BasicAuthorization(const NotifyAddress& address) {
  return "Basic " + Base64(address.user + ":" + address.password);
}

SendResult Post(const NotifyAddress& address, const std::string& path, HttpPost post,
                const NotifyOptions& options, int time_left_ms, StickyCheck& sticky) {
  if (!address.user.empty() || !address.password.empty()) {
    post.headers.emplace_back("Authorization", BasicAuthorization(address));
  }
  HttpFetchOptions fetch;
  fetch.trust = options.trust;
  fetch.timeout_ms = options.timeout_ms;
  fetch.total_time_ms = time_left_ms;
  fetch.max_response_bytes = int64_t{1} << 20;
  fetch.body_cap = kAnswerBodyBytes;
  fetch.user_agent = "Trawlfeed/" + std::string(ProgramVersion());
  if (sticky.check) fetch.interrupt = [&sticky] { return sticky.check(); };
  const Url hop{address.https, address.host, address.port, path};
  const HttpDocument document = HttpPostDocument(hop, post, fetch);
  const FetchOutcome& outcome = document.outcome;
  if (outcome.ok()) return {};
  // A refusal would come again, and so would an answer below 400 that is
  // no success (a redirect, which a notice does not follow).
  const int status = outcome.status;
  const bool final =
      outcome.failure == FailureKind::kHttpStatus && (status < 400 || IsRefusalStatus(status));
  return {outcome.failure, status, outcome.detail, final};
}

SendResult SendNtfy(const NotifyAddress& address, const NoticeTexts& notice,
                    const NotifyOptions& options, int time_left_ms, StickyCheck& sticky) {
  const auto start = SteadyNow();
  for (const std::string& topic : address.topics) {
    std::string body = "{\"topic\": " + JsonString(topic) + notice.ntfy_fields;
    HttpPost post{"application/json", std::move(body), {}};
    if (!address.priority.empty()) post.headers.emplace_back("X-Priority", address.priority);
    if (!address.tags.empty()) post.headers.emplace_back("X-Tags", address.tags);
    const int spent = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyNow() - start).count());
    SendResult attempt = Post(address, "/", std::move(post), options, time_left_ms - spent, sticky);
    if (!attempt.ok()) return attempt;
  }
  return {};
}

SendResult SendJson(const NotifyAddress& address, const NoticeTexts& notice,
                    const NotifyOptions& options, int time_left_ms, StickyCheck& sticky) {
  HttpPost post{"application/json", notice.json, address.headers};
  return Post(address, address.path, std::move(post), options, time_left_ms, sticky);
}

// Letters and digits that no other mail of this program has had.
std::string UniqueId() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::mt19937_64 random(RandomSeed());
  std::string id;
  for (int i = 0; i < 24; ++i) id += kDigits[random() % 36];
  return id;
}

SendResult SendMailNotice(const NotifyAddress& address, const NoticeTexts& notice,
                          const NotifyOptions& options, int time_left_ms, StickyCheck& sticky) {
  const int64_t now = UtcNowSeconds();
  const std::string mail = ComposeMail(address, notice, now, UniqueId());
  TcpInterruptCheck interrupt;
  if (sticky.check) interrupt = [&sticky] { return sticky.check(); };
  return SendMail(address, mail, options.trust.get(), options.timeout_ms,
                  SteadyNow() + std::chrono::milliseconds(time_left_ms), interrupt);
}

SendResult SendDesktop(const NoticeTexts& notice, const NotifyOptions& options) {
  if (options.desktop) {
    SendResult result = options.desktop(notice.title, notice.message);
    result.final = true;
    return result;
  }
  std::string why_not = ShowDesktopNotice(notice.title, notice.message);
  if (why_not.empty()) return {};
  return {FailureKind::kNotShown, 0, std::move(why_not), true};
}

}  // namespace

SendResult SendNotice(const NotifyAddress& address, const NoticeTexts& notice,
                      const NotifyOptions& options) {
  StickyCheck sticky;
  if (options.interrupt) {
    sticky.check = [&sticky, &options] {
      sticky.stopped = sticky.stopped || options.interrupt();
      return sticky.stopped;
    };
  }
  const auto start = SteadyNow();
  std::optional<SendResult> failure;
  for (int attempt = 1; attempt <= kNotifyAttempts; ++attempt) {
    const int spent = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyNow() - start).count());
    const int left = options.total_ms - spent;
    if (left <= 0) break;
    SendResult result;
    switch (address.kind) {
      case NotifyKind::kNtfy: result = SendNtfy(address, notice, options, left, sticky); break;
      case NotifyKind::kJson: result = SendJson(address, notice, options, left, sticky); break;
      case NotifyKind::kMail:
        result = SendMailNotice(address, notice, options, left, sticky);
        break;
      case NotifyKind::kDesktop: result = SendDesktop(notice, options); break;
    }
    if (sticky.stopped) return SendResult::Failed(FailureKind::kInterrupted, true);
    if (result.ok()) return result;
    failure = std::move(result);
    if (failure->final) break;
  }
  return failure ? *failure : SendResult::Failed(FailureKind::kOutOfTime, true);
}

std::string NotifyFailureLine(const NotifyAddress& address, const SendResult& failure) {
  return "Could not notify " + address.shown + " (" + failure.Reason() + ")";
}

}  // namespace trawlfeed
