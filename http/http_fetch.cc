// One HTTP/1.0 GET per connection, redirects followed one connection after
// the other, over plain TCP or TLS.
#include "http/http_fetch.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/sys/clock.h"
#include "base/sys/tcp.h"
#include "base/text.h"
#include "base/sys/tls.h"
#include "http/authority.h"
#include "http/http_response.h"
#include "http/response_reader.h"

namespace trawlfeed {
namespace {


constexpr int kPieceBytes = 4096;

// True when `a` and `b` name the same address (host names in any case).
bool SameAddress(const Url& a, const Url& b) {
  return a.https == b.https && a.port == b.port && a.path == b.path &&
         EqualsIgnoringCase(a.host, b.host);
}

// The connection of one hop, plain TCP or TLS over it, chosen once when the
// hop's connection is made (OpenHopStream).
class HopStream {
 public:
  virtual ~HopStream() = default;

  // Writes `text`, or keeps it for Flush.
  virtual void Send(std::string_view text) = 0;
  // Writes what Send kept.
  virtual void Flush() {}
  // Up to `max_bytes` bytes; empty when receiving has ended (End says how).
  virtual std::string Receive(int max_bytes) = 0;
  // How the last, empty, receive ended.
  virtual StreamEnd End() const = 0;
  virtual void Close() = 0;
};

// Plain http writes each piece as it comes.
class PlainStream final : public HopStream {
 public:
  explicit PlainStream(TcpConnection tcp) : tcp_(std::move(tcp)) {}

  void Send(std::string_view text) override { TcpSend(tcp_, text); }
  std::string Receive(int max_bytes) override { return TcpReceive(tcp_, max_bytes); }
  StreamEnd End() const override { return TcpStreamEnd(tcp_); }
  void Close() override { TcpClose(tcp_); }

 private:
  TcpConnection tcp_;
};

// Over TLS the pieces wait for Flush and go as one record: five small
// records would each wait for the server's delayed acknowledgement of the
// one before (about 40 ms each).
class TlsStream final : public HopStream {
 public:
  explicit TlsStream(TlsConnection tls) : tls_(std::move(tls)) {}

  void Send(std::string_view text) override { pending_ += text; }
  void Flush() override {
    if (pending_.empty()) return;
    TlsSend(tls_, pending_);
    pending_.clear();
  }
  std::string Receive(int max_bytes) override { return TlsReceive(tls_, max_bytes); }
  StreamEnd End() const override { return TlsStreamEnd(tls_); }
  void Close() override { TlsClose(tls_); }

 private:
  TlsConnection tls_;
  std::string pending_;
};

// The stream of `hop`, or why there is none.
struct OpenedStream {
  std::unique_ptr<HopStream> stream;
  std::optional<FailureKind> failure;
};

// Connects to `connect_host`:`connect_port`; for an https hop also makes
// the TLS handshake for the hop's own host.
OpenedStream OpenHopStream(const Url& hop, const std::string& connect_host, int connect_port,
                           const HttpFetchOptions& options, SteadyTime deadline,
                           const TcpInterruptCheck& interrupt) {
  TcpConnection tcp =
      TcpOpen(connect_host, connect_port, options.timeout_ms, deadline, interrupt);
  if (!tcp.is_open()) {
    switch (TcpOpenFailureOf(tcp)) {
      case TcpOpenFailure::kUnknownHost: return {nullptr, FailureKind::kUnknownHost};
      case TcpOpenFailure::kInterrupted: return {nullptr, FailureKind::kInterrupted};
      case TcpOpenFailure::kNone:
      case TcpOpenFailure::kNotConnected: break;
    }
    return {nullptr, FailureKind::kCouldNotConnect};
  }
  if (!hop.https) return {std::make_unique<PlainStream>(std::move(tcp)), std::nullopt};
  TlsConnection tls = TlsOpen(std::move(tcp), hop.Hostname(), options.trust.get(), deadline);
  if (!tls.is_open()) return {nullptr, TlsFailureKind(TlsOpenFailure(tls))};
  return {std::make_unique<TlsStream>(std::move(tls)), std::nullopt};
}

// How receiving a response ended, from how the stream's last receive did.
ResponseEnd ResponseEndOf(StreamEnd end) {
  switch (end) {
    case StreamEnd::kClosed: return ResponseEnd::kClosed;
    case StreamEnd::kTimedOut: return ResponseEnd::kTimedOut;
    case StreamEnd::kOpen:
    case StreamEnd::kFailed:
    case StreamEnd::kInterrupted: break;
  }
  return ResponseEnd::kFailed;
}

// The request lines, each written as one piece (over TLS, all in one): a
// GET, or a POST of `post`'s body when it is given. The Host line names the
// port when it is not the scheme's own.
void SendRequest(HopStream& stream, const Url& hop, std::string_view user_agent,
                 const HttpPost* post) {
  stream.Send((post ? "POST " : "GET ") + hop.path + " HTTP/1.0\r\n");
  stream.Send("Host: " + hop.HostAndPort() + "\r\n");
  stream.Send("User-Agent: " + std::string(user_agent) + "\r\n");
  if (!post) {
    stream.Send("Accept-Language: en-us\r\n");
    stream.Send("\r\n");
    stream.Flush();
    return;
  }
  std::string head;
  for (const auto& [name, value] : post->headers) head += name + ": " + value + "\r\n";
  head += "Content-Type: " + post->content_type + "\r\n";
  head += "Content-Length: " + std::to_string(post->body.size()) + "\r\n\r\n";
  stream.Send(head);
  stream.Send(post->body);
  stream.Flush();
}

// The answer to one request, or why there is none: the connection or
// handshake failed, nothing came, the response was cut short or grew past
// the size limit.
struct HopAnswer {
  std::optional<FailureKind> failure;
  HttpResponse response;
};

HopAnswer FetchOnce(const Url& hop, const HttpFetchOptions& options,
                    SteadyTime deadline, const TcpInterruptCheck& interrupt,
                    const HttpPost* post = nullptr) {
  const ConnectTarget target = ConnectTargetOf(hop, options);
  OpenedStream opened =
      OpenHopStream(hop, Unbracketed(target.host), target.port, options, deadline, interrupt);
  if (opened.failure) return {opened.failure, {}};
  HopStream& stream = *opened.stream;
  SendRequest(stream, hop, options.user_agent, post);

  ResponseReader reader = options.body_cap ? ResponseReader::CappedAt(*options.body_cap)
                                           : ResponseReader(options.document_end);
  ResponseEnd end = ResponseEnd::kOutOfTime;
  while (SteadyNow() < deadline) {
    std::string piece = stream.Receive(kPieceBytes);
    if (piece.empty()) {
      // A wait that the deadline cut short is the fetch running out of time.
      end = ResponseEndOf(stream.End());
      if (end == ResponseEnd::kTimedOut && SteadyNow() >= deadline) end = ResponseEnd::kOutOfTime;
      break;
    }
    reader.Add(piece);
    if (reader.received() > options.max_response_bytes) {
      stream.Close();
      return {FailureKind::kTooLarge, {}};
    }
    // A server may keep the connection open after a whole answer.
    if (reader.complete()) break;
  }
  stream.Close();
  if (reader.received() == 0) return {FailureKind::kNoAnswer, {}};
  switch (reader.Finish(end)) {
    case ResponseVerdict::kWhole: return {std::nullopt, reader.TakeResponse()};
    case ResponseVerdict::kBadLength: return {FailureKind::kBadLength, {}};
    case ResponseVerdict::kBadAnswer: return {FailureKind::kBadAnswer, {}};
    case ResponseVerdict::kCutShort: break;
  }
  return {FailureKind::kCutShort, {}};
}

}  // namespace

FailureKind TlsFailureKind(TlsFailure failure) {
  switch (failure) {
    case TlsFailure::kUntrusted: return FailureKind::kCertificateNotTrusted;
    case TlsFailure::kExpired: return FailureKind::kCertificateExpired;
    case TlsFailure::kOtherHost: return FailureKind::kCertificateForAnotherHost;
    case TlsFailure::kNone:
    case TlsFailure::kHandshake: break;
  }
  return FailureKind::kTlsFailed;
}

std::optional<ConnectTargets> ParseConnectTo(std::string_view value) {
  auto parse_one = [](std::string_view text) -> std::optional<ConnectTarget> {
    const Authority authority = ParseAuthority(text);
    if (!authority.ok() || !authority.port) return std::nullopt;
    return ConnectTarget{std::string(authority.host), *authority.port};
  };
  const size_t comma = value.find(',');
  if (comma != std::string_view::npos && value.find(',', comma + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<ConnectTarget> plain = parse_one(value.substr(0, comma));
  if (!plain) return std::nullopt;
  ConnectTargets targets{std::move(*plain), std::nullopt};
  if (comma != std::string_view::npos) {
    targets.tls = parse_one(value.substr(comma + 1));
    if (!targets.tls) return std::nullopt;
  }
  return targets;
}

ConnectTarget ConnectTargetOf(const Url& url, const HttpFetchOptions& options) {
  const std::optional<ConnectTarget>& redirected =
      url.https && options.connect_to_tls ? options.connect_to_tls : options.connect_to;
  if (redirected) return *redirected;
  return ConnectTarget{url.host, url.port};
}

HttpDocument HttpGetDocument(std::string_view host, std::string_view path,
                             const HttpFetchOptions& options) {
  return HttpGetDocument(Url{false, std::string(host), kHttpPort, std::string(path)}, options);
}

namespace {

// The fetch's interrupt check: once it has said stop, it says so for every
// later wait too, and whatever failed after it failed because of it.
class StickyInterrupt {
 public:
  explicit StickyInterrupt(const HttpFetchOptions& options) {
    if (options.interrupt) {
      check_ = [this, &options] {
        interrupted_ = interrupted_ || options.interrupt();
        return interrupted_;
      };
    }
  }
  StickyInterrupt(const StickyInterrupt&) = delete;
  StickyInterrupt& operator=(const StickyInterrupt&) = delete;

  const TcpInterruptCheck& check() const { return check_; }
  bool interrupted() const { return interrupted_; }

 private:
  bool interrupted_ = false;
  TcpInterruptCheck check_;
};

}  // namespace

HttpDocument HttpPostDocument(const Url& to, const HttpPost& post,
                              const HttpFetchOptions& options) {
  const SteadyTime deadline =
      SteadyNow() + std::chrono::milliseconds(options.total_time_ms);
  const StickyInterrupt interrupt(options);
  HopAnswer answer = FetchOnce(to, options, deadline, interrupt.check(), &post);
  if (interrupt.interrupted()) return {FetchOutcome::Failed(FailureKind::kInterrupted), {}};
  if (answer.failure) return {FetchOutcome::Failed(*answer.failure), {}};
  const int code = answer.response.status;
  if (code < 200 || code > 299) {
    return {FetchOutcome::Refused(code, RetryAfterSeconds(answer.response.headers)), {}};
  }
  answer.response.address = to;
  return {FetchOutcome::Read(code), std::move(answer.response)};
}

HttpDocument HttpGetDocument(const Url& first, const HttpFetchOptions& options) {
  const SteadyTime deadline =
      SteadyNow() + std::chrono::milliseconds(options.total_time_ms);
  const StickyInterrupt sticky(options);
  const TcpInterruptCheck& interrupt = sticky.check();
  Url hop = first;
  for (int redirects = 0;; ++redirects) {
    HopAnswer answer = FetchOnce(hop, options, deadline, interrupt);
    if (sticky.interrupted()) return {FetchOutcome::Failed(FailureKind::kInterrupted), {}};
    if (answer.failure) return {FetchOutcome::Failed(*answer.failure), {}};
    const int code = answer.response.status;
    if (IsRedirectCode(code)) {
      if (redirects == kMaxRedirects) {
        return {FetchOutcome::Failed(FailureKind::kTooManyRedirects, code), {}};
      }
      const std::optional<std::string_view> location = answer.response.headers.Find("Location");
      std::optional<Url> next;
      if (location && !location->empty()) next = hop.Resolve(*location);
      // A redirect to the address just asked would only be asked again.
      if (!next || SameAddress(*next, hop)) {
        return {FetchOutcome::Failed(FailureKind::kBadRedirect, code), {}};
      }
      hop = std::move(*next);
      continue;
    }
    // A refusal is handed on too: its page may say why.
    answer.response.address = std::move(hop);
    if (code < 200 || code > 299) {
      return {FetchOutcome::Refused(code, RetryAfterSeconds(answer.response.headers)),
              std::move(answer.response)};
    }
    return {FetchOutcome::Read(code), std::move(answer.response)};
  }
}

}  // namespace trawlfeed
