// The fake feed service: its serving thread, the response choice, and the
// builders of scripted responses and RSS documents.
#include "testing/fake_feed_service.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/text.h"
#include "testing/fake_socket.h"

namespace trawlfeed {
namespace {

using Clock = std::chrono::steady_clock;

// Cap on the bytes read for one request, and also the largest Content-Length value accepted; a
// value that DecimalValueUpTo rejects makes the declared body 0.
constexpr size_t kMaxRequestBytes = 65536;
// The CR LF CR LF that ends a request head; the head and any body are split at its first
// occurrence.
constexpr std::string_view kBlankLine = "\r\n\r\n";

// The Content-Length of the request head `head`, or 0 without one.
size_t DeclaredBodyBytes(std::string_view head) {
  // Walks the head one CR LF line at a time and returns at the first line whose name matches
  // case-insensitively. For example, "Host: x\r\nContent-Length: 12" gives 12. A last line without
  // CR LF takes the rest of the head, and start then jumps past the end, which ends the loop.
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(start, end - start);
    constexpr std::string_view kName = "content-length:";
    if (StartsWithIgnoringCase(line, kName)) {
      const std::string_view digits = TrimBlanksAndTabs(line.substr(kName.size()));
      return static_cast<size_t>(DecimalValueUpTo(digits, kMaxRequestBytes).value_or(0));
    }
    start = end + 2;
  }
  return 0;
}

}  // namespace

// No Content-Length is added here; a caller that wants one passes it among `headers`.
FakeResponse FakeHttp(std::string_view status_line, const std::vector<std::string>& headers,
                      std::string_view body) {
  FakeResponse response;
  response.bytes = std::string(status_line) + "\r\n";
  for (const std::string& header : headers) response.bytes += header + "\r\n";
  response.bytes += "\r\n";
  response.bytes += body;
  return response;
}

// Sends no Content-Length, so the body's end is marked only by the close that "Connection: close"
// announces.
FakeResponse FakeOk(std::string_view body) {
  return FakeHttp("HTTP/1.1 200 OK",
                  {"Content-Type: application/rss+xml; charset=utf-8", "Connection: close"}, body);
}

// Content-Length 0 with an empty body, so a client can finish reading the redirect without waiting
// for the close.
FakeResponse FakeRedirect(std::string_view location) {
  return FakeHttp("HTTP/1.1 302 Found",
                  {"Location: " + std::string(location), "Content-Length: 0", "Connection: close"},
                  "");
}

// A default FakeResponse has empty bytes, reads the request and has hold_ms 0, so the connection
// closes right after the request is read.
FakeResponse FakeFail() { return FakeResponse(); }

FakeResponse FakeSilent() {
  FakeResponse response;
  response.hold_ms = kHoldUntilClosed;
  return response;
}

// Each link is written twice: once in the channel's rdf:Seq and once as an item. Titles go into
// CDATA and links into attributes as given. With no items, the Seq is empty and no item follows
// the channel.
std::string FakeRssDocument(std::string_view channel_title, const std::vector<FeedItem>& items) {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<rdf:RDF\n"
      " xmlns=\"http://purl.org/rss/1.0/\"\n"
      " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      " xmlns:dcterms=\"http://purl.org/dc/terms/\"\n"
      " xmlns:syn=\"http://purl.org/rss/1.0/modules/syndication/\">\n"
      "<channel rdf:about=\"http://localhost/search\">\n"
      "<title><![CDATA[";
  doc += channel_title;
  doc +=
      "]]></title>\n"
      "<link>http://localhost/search</link>\n"
      "<description><![CDATA[classified listings]]></description>\n"
      "<dc:language>en-us</dc:language>\n"
      "<dc:rights>copyright 2026</dc:rights>\n"
      "<syn:updatePeriod>hourly</syn:updatePeriod>\n"
      "<items>\n <rdf:Seq>\n";
  for (const FeedItem& item : items) {
    doc += "  <rdf:li rdf:resource=\"" + item.link + "\" />\n";
  }
  doc += " </rdf:Seq>\n</items>\n</channel>\n";
  for (const FeedItem& item : items) {
    doc += "<item rdf:about=\"" + item.link + "\">\n";
    doc += "<title><![CDATA[" + item.title + "]]></title>\n";
    doc += "<link>" + item.link + "</link>\n";
    // The description repeats the title, so a test can check it without giving separate
    // description text.
    doc += "<description><![CDATA[" + item.title + ", more in the listing.]]></description>\n";
    doc += "<dc:date>" + item.date + "</dc:date>\n";
    doc += "<dc:language>en-us</dc:language>\n";
    doc += "<dc:source>" + item.link + "</dc:source>\n";
    doc += "<dc:type>text</dc:type>\n";
    doc += "</item>\n";
  }
  doc += "</rdf:RDF>\n";
  return doc;
}

// Every value is pasted into the markup as given, including into the title attribute.
std::string FakeSearchPage(std::string_view page_title, const std::vector<FeedItem>& items) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += page_title;
  page +=
      "</title>\n<script>window.cl = {};</script>\n</head>\n<body>\n"
      "<div class=\"cl-content\">\n<ol class=\"cl-static-search-results\">\n"
      "  <li class=\"cl-static-hub-links\"><div>see also</div>\n"
      "    <a href=\"/search/bia\">bicycles</a></li>\n";
  for (const FeedItem& item : items) {
    page += "  <li class=\"cl-static-search-result\" title=\"" + item.title + "\">\n";
    page += "    <a href=\"" + item.link + "\">\n";
    page += "      <div class=\"title\">" + item.title + "</div>\n";
    page += "      <div class=\"details\">\n";
    // An empty price or place leaves out its whole div rather than writing an empty one.
    if (!item.price.empty()) page += "        <div class=\"price\">" + item.price + "</div>\n";
    if (!item.place.empty())
      page += "        <div class=\"location\">\n          " + item.place + "\n        </div>\n";
    page += "      </div>\n    </a>\n  </li>\n";
  }
  page += "</ol>\n</div>\n</body>\n</html>\n";
  return page;
}

// Takes the first line, or the whole request when it has no CR LF, and returns what lies between
// its first and last spaces. For "GET /x HTTP/1.0", first is 3 and last is 6, giving substr(4, 2)
// = "/x". A line with a single space has last == first and gives an empty path.
std::string FakeRequestPath(std::string_view request) {
  std::string_view line = request.substr(0, request.find("\r\n"));
  const size_t first = line.find(' ');
  const size_t last = line.rfind(' ');
  if (first == std::string_view::npos || last <= first) return std::string();
  return std::string(line.substr(first + 1, last - first - 1));
}

FakeFeedService::FakeFeedService(int port, const std::string& address)
    : listener_(kNoSocket), wake_read_(kNoSocket), wake_write_(kNoSocket) {
  // Set first, so a service that fails to start still has a fallback.
  fallback_ = FakeHttp("HTTP/1.1 404 Not Found", {"Content-Type: text/html"},
                       "<html><body>Not found</body></html>\n");
  net_started_ = FakeNetStart();
  if (!net_started_) return;
  int bound = 0;
  // A listen failure is not checked until after the wake pair is built.
  listener_ = address.empty() ? FakeListen(port, &bound) : FakeListenOn(address.c_str(), 16, &bound);
  // The wake pair: a byte written to one end ends every wait of the
  // serving thread.
  int wake_port = 0;
  // The wake pair is a loopback connection because FakeWait waits only on sockets. Its listener is
  // needed just long enough for one accept, waiting at most 10000 ms for it.
  intptr_t wake_listener = FakeListen(0, &wake_port);
  if (wake_listener != kNoSocket) {
    wake_write_ = FakeConnectLocal(wake_port);
    if (wake_write_ != kNoSocket &&
        FakeWait(wake_listener, false, kNoSocket, 10000) == FakeReady::kSocket) {
      wake_read_ = FakeAccept(wake_listener);
    }
    FakeClose(wake_listener);
  }
  // When either socket is missing, no thread starts and port_ stays 0, so ok() reports false.
  if (listener_ == kNoSocket || wake_read_ == kNoSocket) return;
  port_ = bound;
  thread_ = std::thread([this] { Serve(); });
}

// The byte makes wake_read_ readable. Every blocking FakeWait of the serving thread also watches
// wake_read_, and kWake wins over a ready socket, so each wait returns at once and the thread can
// be joined. FakeClose ignores kNoSocket, so a service that never started is torn down the same
// way.
FakeFeedService::~FakeFeedService() {
  if (thread_.joinable()) {
    const char byte = 1;
    FakeSend(wake_write_, &byte, 1);
    thread_.join();
  }
  FakeClose(listener_);
  FakeClose(wake_read_);
  FakeClose(wake_write_);
  if (net_started_) FakeNetEnd();
}

// These setters lock because the serving thread reads the same state while a test changes it.
void FakeFeedService::Queue(FakeResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(response));
}

void FakeFeedService::Route(const std::string& path, FakeResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path].push_back(std::move(response));
}

void FakeFeedService::SetFallback(FakeResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = std::move(response);
}

void FakeFeedService::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

void FakeFeedService::SetTls(FakeTlsIdentity identity) {
  std::lock_guard<std::mutex> lock(mutex_);
  tls_identity_ = std::make_unique<FakeTlsIdentity>(std::move(identity));
}

void FakeFeedService::SetOnClosed(std::function<void()> on_closed) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_closed_ = std::move(on_closed);
}

// Returns a copy, so the caller can read it while the thread keeps appending.
std::vector<std::string> FakeFeedService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int FakeFeedService::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

int FakeFeedService::TlsConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tls_connections_;
}

// Serves one connection to its end before accepting the next; later clients wait in the listen
// backlog. The loop ends only when FakeWait reports the wake or a failure.
void FakeFeedService::Serve() {
  for (;;) {
    if (FakeWait(listener_, false, wake_read_, -1) != FakeReady::kSocket) return;
    Connection connection{FakeAccept(listener_), nullptr, std::string()};
    if (connection.socket == kNoSocket) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted when accepted, before any read, so a connection that sends nothing still counts.
      ++connections_;
    }
    ServeConnection(connection);
    std::function<void()> on_closed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The callback is copied under the lock and run without it, so it may call Queue or other
      // setters without deadlocking on the non-recursive mutex.
      on_closed = on_closed_;
    }
    if (on_closed) on_closed();
  }
}

// Chooses in the order: responder, then the path's own list, then the default queue, then the
// fallback. The responder is copied and run unlocked so it may call the setters. An emptied route
// falls through to the queue. The fallback is returned as a copy, so it is reused without limit.
FakeResponse FakeFeedService::TakeResponse(const std::string& request, const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (responder_) {
    Responder responder = responder_;
    lock.unlock();
    return responder(request, path);
  }
  auto route = routes_.find(path);
  if (route != routes_.end() && !route->second.empty()) {
    FakeResponse response = std::move(route->second.front());
    route->second.pop_front();
    return response;
  }
  if (!queue_.empty()) {
    FakeResponse response = std::move(queue_.front());
    queue_.pop_front();
    return response;
  }
  return fallback_;
}

void FakeFeedService::ServeConnection(Connection& connection) {
  FakeResponse response;
  bool chosen = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A queued response with read_request false is taken before anything is read, so it is sent as
    // soon as the client connects. Routes are not consulted for it, and a responder turns this
    // off.
    if (!responder_ && !queue_.empty() && !queue_.front().read_request) {
      response = std::move(queue_.front());
      queue_.pop_front();
      chosen = true;
    }
  }
  if (!chosen) {
    std::string request;
    // A connection whose session or request read fails is closed without a recorded request and
    // without using up a response.
    if (!StartSession(connection) || !ReadRequest(connection, &request)) {
      FakeClose(connection.socket);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the response is chosen, so a responder that calls Requests() sees this
      // request.
      requests_.push_back(request);
    }
    response = TakeResponse(request, FakeRequestPath(request));
  }

  const intptr_t socket = connection.socket;
  const std::string_view bytes = response.bytes;
  size_t limit = bytes.size();
  // For example, 100 bytes with reset_after 10 gives limit 10. A pause_at of -1 becomes size + 1,
  // a value sent never reaches, because sent never passes limit and limit never passes size.
  if (response.reset_after >= 0) limit = std::min(limit, static_cast<size_t>(response.reset_after));
  const size_t pause_at =
      response.pause_at >= 0 ? static_cast<size_t>(response.pause_at) : bytes.size() + 1;
  size_t sent = 0;
  bool stopping = false;
  while (!stopping) {
    // The pause check comes first in each pass, so pause_at 0 pauses before the first byte. A
    // WaitOn of false means the service is stopping.
    if (sent == pause_at && !WaitOn(socket, response.pause_ms, WaitMode::kUntilData)) break;
    if (sent >= limit) break;
    size_t end = limit;
    // With a gap, each pass sends one byte and waits before every byte but the first. Without one,
    // the bytes go in at most two pieces split at pause_at: for 100 bytes and pause_at 40, first
    // 0..40, then the pause, then 40..100.
    if (response.byte_gap_ms > 0) {
      end = sent + 1;
      if (sent > 0 && !WaitOn(socket, response.byte_gap_ms, WaitMode::kGap)) break;
    } else if (pause_at > sent && pause_at < end) {
      end = pause_at;
    }
    stopping = !SendBytes(connection, bytes.substr(sent, end - sent));
    sent = end;
  }
  // A reset happens only once the whole limit has gone out.
  if (response.reset_after >= 0 && sent >= limit) {
    // On a TLS connection too: the stream ends without its close_notify.
    FakeAbort(socket);
    return;
  }
  // The hold runs only after everything was sent; kHold reads and drops what the client sends
  // meanwhile.
  if (sent >= limit && response.hold_ms != 0) {
    WaitOn(socket, response.hold_ms, WaitMode::kHold);
  }
  // Sends the TLS close_notify before the socket closes, so the client sees an orderly end of the
  // TLS stream.
  if (connection.tls) {
    connection.tls->Shutdown();
    SendRaw(socket, connection.tls->TakeRaw());
  }
  FakeClose(socket);
}

bool FakeFeedService::StartSession(Connection& connection) {
  std::unique_ptr<FakeTlsIdentity> identity;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tls_identity_ && FakeTlsSupported()) {
      // A copy of the identity, taken under the lock, so a SetTls during the handshake does not
      // affect this session.
      identity = std::make_unique<FakeTlsIdentity>(*tls_identity_);
    }
  }
  // Without TLS nothing is read here, and ReadRequest reads the socket itself.
  if (!identity) return true;
  char buffer[4096];
  int got = kFakeWouldBlock;
  while (got == kFakeWouldBlock) {
    FakeReady ready = FakeWait(connection.socket, false, wake_read_, -1);
    if (ready != FakeReady::kSocket) return false;
    got = FakeReceive(connection.socket, buffer, sizeof buffer);
  }
  if (got <= 0) return false;
  // 22 is the record type of a TLS handshake. Other first bytes are kept in pending so ReadRequest
  // still sees them as plain text.
  if (buffer[0] != 22) {
    connection.pending.assign(buffer, static_cast<size_t>(got));
    return true;
  }
  connection.tls = std::make_unique<FakeTlsSession>(*identity);
  connection.tls->PutRaw(std::string_view(buffer, static_cast<size_t>(got)));
  for (;;) {
    const FakeTlsSession::Step step = connection.tls->Handshake();
    // Output is sent after every step, including a failed one, so any bytes the session produced
    // still reach the client.
    if (!SendRaw(connection.socket, connection.tls->TakeRaw())) return false;
    if (step == FakeTlsSession::Step::kDone) break;
    if (step == FakeTlsSession::Step::kFailed) return false;
    got = kFakeWouldBlock;
    while (got == kFakeWouldBlock) {
      FakeReady ready = FakeWait(connection.socket, false, wake_read_, -1);
      if (ready != FakeReady::kSocket) return false;
      got = FakeReceive(connection.socket, buffer, sizeof buffer);
    }
    if (got <= 0) return false;
    connection.tls->PutRaw(std::string_view(buffer, static_cast<size_t>(got)));
  }
  // Records that came with the client's last handshake bytes (often the
  // whole request) are read now: the socket shows nothing more for them.
  for (;;) {
    const size_t start = connection.pending.size();
    if (connection.tls->ReadPlain(&connection.pending) != FakeTlsSession::Step::kDone ||
        connection.pending.size() == start) {
      break;
    }
  }
  // Sends whatever the session produced while the plain text was being drained.
  if (!SendRaw(connection.socket, connection.tls->TakeRaw())) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  ++tls_connections_;
  return true;
}

int FakeFeedService::ReceiveSome(Connection& connection, std::string* data) {
  // Bytes kept from StartSession are handed over first, without touching the socket.
  if (!connection.pending.empty()) {
    const int count = static_cast<int>(connection.pending.size());
    data->append(connection.pending);
    connection.pending.clear();
    return count;
  }
  char buffer[4096];
  const int got = FakeReceive(connection.socket, buffer, sizeof buffer);
  if (!connection.tls || got <= 0) {
    if (got > 0) data->append(buffer, static_cast<size_t>(got));
    return got;
  }
  // Decodes as many records as the input now holds. A record that adds no plain text, with nothing
  // gained before it, is taken as the client's close_notify.
  connection.tls->PutRaw(std::string_view(buffer, static_cast<size_t>(got)));
  const size_t before = data->size();
  for (;;) {
    const size_t start = data->size();
    const FakeTlsSession::Step step = connection.tls->ReadPlain(data);
    if (step == FakeTlsSession::Step::kFailed) return -1;
    if (step == FakeTlsSession::Step::kNeedMore) break;
    if (data->size() == start) {
      if (data->size() == before) return 0;  // close_notify
      break;
    }
  }
  // Any bytes the session produced while reading are sent back; a send failure here is not
  // reported.
  SendRaw(connection.socket, connection.tls->TakeRaw());
  const int count = static_cast<int>(data->size() - before);
  // Returns kFakeWouldBlock when the input was only part of a record, so the caller waits for
  // more.
  return count > 0 ? count : kFakeWouldBlock;
}

// Returns false only when the service is stopping. A client close, a receive error or a wait
// failure ends the read with true and whatever arrived, so a partial request is still recorded and
// answered.
bool FakeFeedService::ReadRequest(Connection& connection, std::string* request) {
  for (;;) {
    const size_t blank = request->find(kBlankLine);
    if (blank != std::string::npos) {
      // A request with a body (a POST) is read whole, so that closing the
      // connection never finds unread bytes and resets it under the answer.
      const size_t whole = blank + kBlankLine.size() + DeclaredBodyBytes(request->substr(0, blank));
      if (request->size() >= whole || request->size() >= kMaxRequestBytes) {
        request->resize(std::min(request->size(), whole));
        return true;
      }
    }
    if (request->size() >= kMaxRequestBytes) return true;
    // Pending bytes are ready without a wait, since ReceiveSome returns them first.
    if (connection.pending.empty()) {
      FakeReady ready = FakeWait(connection.socket, false, wake_read_, -1);
      if (ready == FakeReady::kWake) return false;
      if (ready == FakeReady::kFailed) return true;
    }
    int got = ReceiveSome(connection, request);
    if (got == kFakeWouldBlock) continue;
    if (got <= 0) return true;
  }
}

// Over TLS the plain bytes are encrypted and the resulting records are sent whole.
bool FakeFeedService::SendBytes(Connection& connection, std::string_view bytes) {
  if (!connection.tls) return SendRaw(connection.socket, bytes);
  connection.tls->WritePlain(bytes);
  return SendRaw(connection.socket, connection.tls->TakeRaw());
}

bool FakeFeedService::SendRaw(intptr_t socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // Waits for room before every send; a wake or failure gives false.
    if (FakeWait(socket, true, wake_read_, -1) != FakeReady::kSocket) return false;
    // Chunks of at most 1 << 20 bytes keep the count within an int for FakeSend.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
    int sent = FakeSend(socket, bytes.data(), chunk);
    if (sent == kFakeWouldBlock) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool FakeFeedService::WaitOn(intptr_t connection, int ms, WaitMode mode) {
  // A negative ms counts as 0 for the deadline. kHoldUntilClosed instead sets no time limit below.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    int left = -1;
    if (ms != kHoldUntilClosed) {
      auto remaining =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = static_cast<int>(std::max<int64_t>(remaining, 0));
    }
    FakeReady ready =
        FakeWait(mode == WaitMode::kGap ? kNoSocket : connection, false, wake_read_, left);
    if (ready == FakeReady::kWake) return false;
    // Reaching the deadline, or a failed wait, counts as a normal end of the wait.
    if (ready != FakeReady::kSocket) return true;
    char buffer[4096];
    int got = FakeReceive(connection, buffer, sizeof buffer);
    if (got == kFakeWouldBlock) continue;
    // A receive of 0 or less means the client closed or failed, which ends every mode. kUntilData
    // also ends on its first bytes, while kHold drops them and waits again with the time left.
    if (got <= 0 || mode == WaitMode::kUntilData) return true;
  }
}

}  // namespace trawlfeed
