// An in-process fake of the classified-ads service for tests: it listens on
// 127.0.0.1, serves connections one at a time, in order, on its own thread,
// records every request byte for byte, and answers each with a scripted
// FakeResponse: from a per-path list, else from the default queue, else the
// fallback (or all from a responder function). Also builds RSS 1.0 documents
// of the service's layout.
#ifndef TRAWLFEED_TESTING_FAKE_FEED_SERVICE_H_
#define TRAWLFEED_TESTING_FAKE_FEED_SERVICE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feed/feed_item.h"
#include "testing/fake_tls.h"

namespace trawlfeed {

// True where the client's system shows a reset of the service's connection
// as an orderly close, so a test cannot tell the two apart: under Wine.
bool FakeResetsLookLikeCloses();

// Holding until the peer closes the connection or the service stops.
inline constexpr int kHoldUntilClosed = -1;

// What the service does on one connection, in this order: read the request
// (up to its blank line); send `bytes`, one at a time `byte_gap_ms` apart
// when that is above 0, pausing after `pause_at` bytes until the client
// sends something or `pause_ms` passes; then either reset the connection
// once `reset_after` bytes are out, or hold it open `hold_ms` (0: not at
// all; kHoldUntilClosed) and close it.
struct FakeResponse {
  std::string bytes;
  bool read_request = true;  // false: only for the default queue
  int byte_gap_ms = 0;
  int pause_at = -1;
  int pause_ms = 0;
  int reset_after = -1;
  int hold_ms = 0;
};

// An HTTP response: `status_line` (e.g. "HTTP/1.1 200 OK"), the header
// lines given (each without its CR LF), a blank line, then `body`.
FakeResponse FakeHttp(std::string_view status_line, const std::vector<std::string>& headers,
                      std::string_view body);

// "200 OK" with `body` as an RSS document.
FakeResponse FakeOk(std::string_view body);

// "302 Found" with the header "Location: " + `location` (e.g.
// "http://host/path").
FakeResponse FakeRedirect(std::string_view location);

// Reads the request and closes at once with nothing sent.
FakeResponse FakeFail();

// Reads the request and sends nothing, holding the connection until the
// client closes it or the service stops.
FakeResponse FakeSilent();

// An RSS 1.0 document laid out like the service's: rdf:RDF, the channel
// with its title, link, description and items list, "</channel>", then one
// item per entry with its title in CDATA, link, description and dc:date.
// Each item's date is written as it is, normally in full, e.g.
// "2026-12-13T10:04:05-08:00".
std::string FakeRssDocument(std::string_view channel_title, const std::vector<FeedItem>& items);

// The service's search page as it serves it to a client without script: a
// page whose static result list holds a hub-links item, then one listing
// per item with its link, its title (also as the item's title attribute,
// escaped), and its price and place when they are not empty. Titles, prices
// and places are written as given (HTML text: entities as they are).
std::string FakeSearchPage(std::string_view page_title, const std::vector<FeedItem>& items);

// The path of a request's first line ("GET /x HTTP/1.0" gives "/x"); empty
// when the line has no such form.
std::string FakeRequestPath(std::string_view request);

class FakeFeedService {
 public:
  // Chooses the response to `request` (the recorded text) for `path`.
  using Responder =
      std::function<FakeResponse(const std::string& request, const std::string& path)>;

  // Starts listening on 127.0.0.1 at `port` (0: any free port) and serving;
  // with `address` (a numeric address such as "::1"), on that address at a
  // port the system picks instead.
  explicit FakeFeedService(int port = 0, const std::string& address = std::string());
  // Stops serving at once, whatever a connection is waiting for.
  ~FakeFeedService();
  FakeFeedService(const FakeFeedService&) = delete;
  FakeFeedService& operator=(const FakeFeedService&) = delete;

  // False when the service could not listen.
  bool ok() const { return port_ != 0; }
  int port() const { return port_; }

  // Adds a response to the default queue, used when the request's path has
  // no response of its own left.
  void Queue(FakeResponse response);
  // Adds a response to the list for requests of exactly `path`, served in
  // turn.
  void Route(const std::string& path, FakeResponse response);
  // The response used when nothing else is left; at first "404 Not Found".
  void SetFallback(FakeResponse response);
  // When set, it chooses every response (it runs on the service's thread).
  void SetResponder(Responder responder);
  // From the next connection on, a client whose first byte opens a TLS
  // handshake (22) gets a TLS session showing `identity`; plain requests on
  // the same port stay plain. Without TLS support (FakeTlsSupported()), or
  // before it is set, every connection is plain.
  void SetTls(FakeTlsIdentity identity);
  // When set, it runs on the service's thread each time the service has
  // closed a connection (after a "hold", once the client closed its side).
  void SetOnClosed(std::function<void()> on_closed);

  // The requests received so far, each up to and including its blank line
  // (or what came before the client stopped sending).
  std::vector<std::string> Requests() const;
  // The number of connections accepted so far.
  int Connections() const;
  // The number of those whose TLS handshake completed.
  int TlsConnections() const;

 private:
  // One accepted connection: its socket, and its TLS session once the
  // client opened one.
  struct Connection {
    intptr_t socket;
    std::unique_ptr<FakeTlsSession> tls;
    std::string pending;  // plain bytes received before the request was read
  };

  void Serve();
  void ServeConnection(Connection& connection);
  FakeResponse TakeResponse(const std::string& request, const std::string& path);
  // Reads the client's first bytes and, when they open a TLS handshake and
  // TLS is set, completes the handshake. False when the connection is over.
  bool StartSession(Connection& connection);
  // What the client sent next (decrypted), appended to `data`: the count,
  // 0 when the client ended, -1 on failure, kFakeWouldBlock for nothing yet.
  int ReceiveSome(Connection& connection, std::string* data);
  bool ReadRequest(Connection& connection, std::string* request);
  bool SendBytes(Connection& connection, std::string_view bytes);
  bool SendRaw(intptr_t socket, std::string_view bytes);
  // How WaitOn treats the connection: kGap ignores it; kUntilData ends once
  // the client sent something (read and dropped) or closed; kHold drops what
  // the client sends and ends once it closed.
  enum class WaitMode { kGap, kUntilData, kHold };
  // Waits `ms` (kHoldUntilClosed: without limit, in kHold). False only when
  // the service is stopping.
  bool WaitOn(intptr_t connection, int ms, WaitMode mode);

  int port_ = 0;
  bool net_started_ = false;
  intptr_t listener_;
  intptr_t wake_read_;
  intptr_t wake_write_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::deque<FakeResponse> queue_;
  std::map<std::string, std::deque<FakeResponse>> routes_;
  FakeResponse fallback_;
  Responder responder_;
  std::function<void()> on_closed_;
  std::unique_ptr<FakeTlsIdentity> tls_identity_;
  std::vector<std::string> requests_;
  int connections_ = 0;
  int tls_connections_ = 0;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_FAKE_FEED_SERVICE_H_
