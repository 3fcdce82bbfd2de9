// TLS client connections for https, over a TcpConnection: TLS 1.2 or newer,
// the host name sent (SNI, but never an IP address) and checked against the
// server's certificate, the certificate chain checked against the system's
// trust anchors plus any loaded from a file. Nothing turns the checks off and nothing falls back to
// plain text. One implementation per system: OpenSSL on POSIX
// (tls_posix.cc), Schannel on Windows (tls_win32.cc). Every byte goes
// through TcpSend and TcpReceive, so each wait keeps the connection's time
// limit and deadline. As with TcpConnection nothing raises: a failure gives
// a connection that is not open (TlsOpenFailure says why), a false send or
// an empty receive.
#ifndef TRAWLFEED_BASE_SYS_TLS_H_
#define TRAWLFEED_BASE_SYS_TLS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/tcp.h"

namespace trawlfeed {

// Further trust anchors: certificates, each in DER form, every one of which
// the system's TLS code accepted as a certificate.
struct TrustAnchors {
  std::vector<std::string> certificates;
};

// The certificates of a PEM file ("-----BEGIN CERTIFICATE-----" blocks;
// text around the blocks is ignored). nullopt when the path names no plain
// file (a folder, a device such as AUX or NUL on Windows, a FIFO or device
// on POSIX: refused without opening it), when the file cannot be read,
// holds no such block, or holds a block that is not a well-formed
// certificate. Prints nothing. When there are none and `cause` is given, it
// receives why, the same words on every system: "not a PEM certificate"
// (the file was read but holds no such block, or one that is not a
// well-formed certificate), "file not found" (no plain file of that name,
// devices included), "is a folder", "larger than 16 MiB", or the cause of
// the failed open or read as FileError::Text gives it ("permission
// denied").
std::optional<TrustAnchors> LoadTrustAnchors(std::string_view path,
                                             std::string* cause = nullptr);

// The DER certificates of the PEM text `pem`, with the rules of
// LoadTrustAnchors.
std::optional<TrustAnchors> ParseTrustAnchors(std::string_view pem);

// True when the system's TLS code reads `der` as one certificate.
bool TlsCertificateIsValid(std::string_view der);

// Why TlsOpen gave a connection that is not open.
enum class TlsFailure {
  kNone,             // the connection is open (or was never opened by TlsOpen)
  // A handshake or protocol error, a peer that is no TLS server, a time
  // limit or the deadline passing, a TCP connection that was not open.
  kHandshake,
  kUntrusted,        // the chain does not end in a trusted anchor (unknown CA, self-signed)
  kExpired,          // a certificate of the chain is expired or not yet valid
  kOtherHost,        // the certificate names another host
};

// The bytes of `host` when it is an IP address: 4 for an IPv4 address in
// dotted decimal form (four numbers from 0 to 255, none with a leading
// zero), 16 for an IPv6 address in the text form of RFC 4291 (without
// brackets or a zone). Empty for anything else, which TlsOpen takes as a
// DNS name.
std::string IpAddressBytes(std::string_view host);

// The system's TLS state of one connection; defined per system, and
// deleted by the system's code.
struct TlsSession;
struct TlsSessionDeleter {
  void operator()(TlsSession* session) const;
};

// One TLS connection; it owns its TcpConnection. Open after a TlsOpen that
// completed the handshake and the checks, not open otherwise and after
// TlsClose. Movable, not copyable; the destructor closes (without
// close_notify when the handshake failed).
class TlsConnection {
 public:
  TlsConnection();
  ~TlsConnection();
  TlsConnection(TlsConnection&& other) noexcept;
  TlsConnection& operator=(TlsConnection&& other) noexcept;
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  bool is_open() const { return session_ != nullptr; }

 private:
  friend TlsConnection TlsOpen(TcpConnection&& tcp, std::string_view host,
                               const TrustAnchors* extra, std::optional<TcpDeadline> deadline);
  friend bool TlsSend(TlsConnection& connection, std::string_view text);
  friend std::string TlsReceive(TlsConnection& connection, int max_bytes);
  friend StreamEnd TlsStreamEnd(const TlsConnection& connection);
  friend void TlsClose(TlsConnection& connection);
  friend TlsFailure TlsOpenFailure(const TlsConnection& connection);

  std::unique_ptr<TlsSession, TlsSessionDeleter> session_;
  StreamEnd end_ = StreamEnd::kOpen;
  TlsFailure failure_ = TlsFailure::kNone;
};

// Makes a TLS client connection over the open `tcp` (taken over in every
// case): completes the handshake (TLS 1.2 or newer) and checks the server's
// certificate chain for `host` against the system's trust anchors and
// `extra` (may be null). A DNS name is sent as the server name (SNI) and
// must match a DNS name among the certificate's subject alternative names
// (a wildcard stands for one whole label); the subject's common name never
// counts. An IP address (as IpAddressBytes reads it) is not sent (RFC 6066)
// and must equal an IP address among those names. Each wait is bounded by
// the TCP connection's time limit and by `deadline` (when given; it
// replaces one set on `tcp` before), which stays set for the connection's
// later sends and receives too. Not open on any failure:
// a closed or not open `tcp`, a handshake or protocol error, a peer that is
// not a TLS server, a certificate that is untrusted, expired or for another
// name, a time limit or the deadline passing; TlsOpenFailure then tells
// which kind.
TlsConnection TlsOpen(TcpConnection&& tcp, std::string_view host, const TrustAnchors* extra,
                      std::optional<TcpDeadline> deadline);

// Why TlsOpen gave `connection` not open; kNone for a connection that it
// opened, also after TlsClose, and for one made otherwise. When the server's
// certificate has several faults, the first in this order is given:
// kUntrusted, kExpired, kOtherHost (the dates and names of a chain that
// nobody vouches for tell nothing). A fault of the chain that is none of
// the three (a bad signature, a certificate not meant for servers) counts
// as kUntrusted. A move takes the kind along.
TlsFailure TlsOpenFailure(const TlsConnection& connection);

// Writes all of `text`, encrypted; false when not every byte was written or
// the connection is not open.
bool TlsSend(TlsConnection& connection, std::string_view text);

// Up to `max_bytes` bytes of the decrypted stream; returns as soon as some
// have arrived. Empty at the end of the stream, when nothing arrived within
// the time limit or before the deadline, on an error, or when the
// connection is not open; TlsStreamEnd then tells which, and every later
// receive is empty at once with the same end.
std::string TlsReceive(TlsConnection& connection, int max_bytes);

// How the last TlsReceive ended: kOpen when it gave bytes; kClosed when the
// peer ended the stream with close_notify; kTimedOut when a wait ran out;
// kFailed when the peer closed the TCP connection without close_notify,
// reset it, on a receive or protocol error, and on a connection that is
// not open.
StreamEnd TlsStreamEnd(const TlsConnection& connection);

// Sends close_notify when the stream is still sound, then closes the TCP
// connection; nothing happens on a connection that is not open.
void TlsClose(TlsConnection& connection);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_TLS_H_
