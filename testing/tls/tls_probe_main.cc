// A small client of the TLS layer for the TLS suite (tests/tls/run_tls.py),
// built for each system so that the same cases run natively and under Wine:
//
//   tls_probe connect HOST PORT NAME CA_FILE TIMEOUT_MS DEADLINE_MS REQUEST_FILE OUT_FILE
//
// CA_FILE may be a list joined by "+": a connection for each but the last
// is opened and closed first, printing "earlier open" or "earlier
// not-open KIND" (so that one process makes connections with other anchors).
//   tls_probe load CA_FILE
//   tls_probe tcp HOST PORT TIMEOUT_MS
//
// connect: opens TCP to HOST:PORT with TIMEOUT_MS, then TLS for NAME with the
// trust anchors of CA_FILE ("-": none) and a deadline DEADLINE_MS from the
// start ("-": none). Prints "open" or "not-open KIND", KIND the failure
// (handshake, untrusted, expired or other-host); when open, sends the bytes
// of REQUEST_FILE, receives in pieces of 4096 bytes until an empty one,
// writes what arrived to OUT_FILE and prints "end closed", "end timed-out",
// "end failed" or "end open".
// load: prints "anchors N" (the certificates of the file) or "none".
// tcp: plain TCP; sends one byte "?" (so the server knows the connection is
// established on this side before it answers), receives in pieces of 4096
// bytes until an empty one and prints "bytes N" and the end as connect does.
// Exit status 0 unless the arguments are wrong or a file cannot be used.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/sys/tcp.h"
#include "base/sys/tls.h"

namespace trawlfeed {
namespace {

const char* EndName(StreamEnd end) {
  switch (end) {
    case StreamEnd::kOpen: return "open";
    case StreamEnd::kClosed: return "closed";
    case StreamEnd::kTimedOut: return "timed-out";
    case StreamEnd::kFailed: return "failed";
    case StreamEnd::kInterrupted: return "interrupted";
  }
  return "?";
}

const char* FailureName(TlsFailure failure) {
  switch (failure) {
    case TlsFailure::kNone: return "none";
    case TlsFailure::kHandshake: return "handshake";
    case TlsFailure::kUntrusted: return "untrusted";
    case TlsFailure::kExpired: return "expired";
    case TlsFailure::kOtherHost: return "other-host";
  }
  return "?";
}

// "open", or "not-open KIND"; an open connection that reports a failure
// shows it too.
std::string Outcome(const TlsConnection& tls) {
  const TlsFailure failure = TlsOpenFailure(tls);
  if (tls.is_open()) {
    return failure == TlsFailure::kNone ? "open" : std::string("open ") + FailureName(failure);
  }
  return std::string("not-open ") + FailureName(failure);
}

int Load(const char* path) {
  std::optional<TrustAnchors> anchors = LoadTrustAnchors(path);
  if (anchors) {
    std::printf("anchors %d\n", static_cast<int>(anchors->certificates.size()));
  } else {
    std::printf("none\n");
  }
  return 0;
}

int Tcp(char** argv) {
  TcpConnection tcp = TcpOpen(argv[0], std::atoi(argv[1]), std::atoi(argv[2]));
  if (!tcp.is_open() || !TcpSend(tcp, "?")) {
    std::printf("not-open\n");
    return 0;
  }
  size_t bytes = 0;
  for (std::string piece; !(piece = TcpReceive(tcp, 4096)).empty();) bytes += piece.size();
  std::printf("bytes %zu\nend %s\n", bytes, EndName(TcpStreamEnd(tcp)));
  return 0;
}

int Connect(char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const std::string host = argv[0];
  const int port = std::atoi(argv[1]);
  const std::string name = argv[2];
  const std::string ca_file = argv[3];
  const int timeout_ms = std::atoi(argv[4]);
  const std::string deadline_ms = argv[5];
  std::ifstream request_file(argv[6], std::ios::binary);
  if (!request_file) return 2;
  const std::string request((std::istreambuf_iterator<char>(request_file)),
                            std::istreambuf_iterator<char>());

  // Earlier connections, each opened and closed at once, with the trust
  // files before the last "+" (A+B+C: A, then B, then the real one with C).
  std::string files = ca_file;
  for (size_t plus; (plus = files.find('+')) != std::string::npos;) {
    std::optional<TrustAnchors> earlier;
    const std::string file = files.substr(0, plus);
    files.erase(0, plus + 1);
    if (file != "-" && !(earlier = LoadTrustAnchors(file))) return 3;
    TlsConnection tls =
        TlsOpen(TcpOpen(host, port, timeout_ms), name, earlier ? &*earlier : nullptr, std::nullopt);
    std::printf("earlier %s\n", Outcome(tls).c_str());
  }
  std::optional<TrustAnchors> anchors;
  if (files != "-") {
    anchors = LoadTrustAnchors(files);
    if (!anchors) return 3;
  }
  std::optional<TcpDeadline> deadline;
  if (deadline_ms != "-") deadline = start + std::chrono::milliseconds(std::atoi(argv[5]));

  TlsConnection tls =
      TlsOpen(TcpOpen(host, port, timeout_ms), name, anchors ? &*anchors : nullptr, deadline);
  std::printf("%s\n", Outcome(tls).c_str());
  if (!tls.is_open()) return 0;
  std::fflush(stdout);
  if (!TlsSend(tls, request)) std::printf("send-failed\n");
  std::string response;
  for (std::string piece; !(piece = TlsReceive(tls, 4096)).empty();) response += piece;
  std::printf("end %s\n", EndName(TlsStreamEnd(tls)));
  TlsClose(tls);
  std::ofstream out(argv[7], std::ios::binary);
  out << response;
  return out ? 0 : 2;
}

}  // namespace
}  // namespace trawlfeed

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "load") return trawlfeed::Load(argv[2]);
  if (argc == 5 && std::string(argv[1]) == "tcp") return trawlfeed::Tcp(argv + 2);
  if (argc == 10 && std::string(argv[1]) == "connect") return trawlfeed::Connect(argv + 2);
  std::fprintf(stderr,
               "usage: tls_probe connect HOST PORT NAME CA_FILE TIMEOUT_MS DEADLINE_MS "
               "REQUEST_FILE OUT_FILE\n       tls_probe load CA_FILE\n"
               "       tls_probe tcp HOST PORT TIMEOUT_MS\n");
  return 2;
}
