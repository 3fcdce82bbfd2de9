// The TLS client on POSIX systems with OpenSSL: the trust anchors of
// OpenSSL's default paths plus those given, a host name checked without
// partial wildcards and never against the subject's common name, an IP
// address checked as one and not sent as the server name, and the TLS
// records carried by a BIO whose reads and writes are TcpReceive and
// TcpSend. The chain is verified by X509_verify_cert as usual, but every
// fault it meets is noted and let pass, so that the kind reported does not
// depend on the order of OpenSSL's checks; the verification then fails,
// inside the handshake, with the first fault in the order of
// TlsOpenFailure.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/sys/tls.h"

namespace trawlfeed {

struct TlsSession {
  TcpConnection tcp;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;  // owns the BIO over `tcp`
  // False once the stream met an error or a time limit: no close_notify
  // goes out then.
  bool sound = true;
  // The first verification error of each kind of fault, 0 for none.
  int untrusted_error = 0;
  int expired_error = 0;
  int other_host_error = 0;
  // Set when the chain was refused: the kind reported.
  TlsFailure certificate_failure = TlsFailure::kNone;

  ~TlsSession() {
    SSL_free(ssl);
    SSL_CTX_free(context);
  }
};

namespace {

constexpr int kMaxPiece = 65536;

TcpConnection* TcpOf(BIO* bio) { return static_cast<TcpConnection*>(BIO_get_data(bio)); }

// Reads what TcpReceive gives: 0 at the end of the stream, -1 on a time
// limit or an error (TcpStreamEnd tells which). Never asks to be retried.
int BioRead(BIO* bio, char* out, int size) {
  BIO_clear_retry_flags(bio);
  if (size <= 0) return 0;
  const std::string piece = TcpReceive(*TcpOf(bio), size);
  if (piece.empty()) return TcpStreamEnd(*TcpOf(bio)) == StreamEnd::kClosed ? 0 : -1;
  std::copy(piece.begin(), piece.end(), out);
  return static_cast<int>(piece.size());
}

int BioWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  if (size <= 0) return 0;
  return TcpSend(*TcpOf(bio), std::string_view(data, static_cast<size_t>(size))) ? size : -1;
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// The BIO type over a TcpConnection, made once and kept for the process.
const BIO_METHOD* TcpBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "trawlfeed tcp");
    if (made != nullptr) {
      BIO_meth_set_read(made, BioRead);
      BIO_meth_set_write(made, BioWrite);
      BIO_meth_set_ctrl(made, BioControl);
      BIO_meth_set_create(made, BioCreate);
    }
    return made;
  }();
  return method;
}

// The session of the connection whose chain `store` verifies.
TlsSession* SessionOf(X509_STORE_CTX* store) {
  SSL* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  return ssl == nullptr ? nullptr : static_cast<TlsSession*>(SSL_get_app_data(ssl));
}

// Called by X509_verify_cert for each certificate of the chain and each
// fault: notes the fault under its kind and lets the verification go on.
int NoteFault(int ok, X509_STORE_CTX* store) {
  if (ok == 1) return 1;
  TlsSession* session = SessionOf(store);
  if (session == nullptr) return 0;
  const int error = X509_STORE_CTX_get_error(store);
  int* first = &session->untrusted_error;
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      first = &session->expired_error;
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      first = &session->other_host_error;
      break;
    default:
      // An unknown issuer, a self-signed certificate, an untrusted root,
      // and every other fault of the chain.
      break;
  }
  if (*first == 0) *first = error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
  return 1;
}

// Verifies the server's chain with the faults noted by NoteFault; refuses
// it with the first kind of fault in the order untrusted, expired, other
// host.
int VerifyChain(X509_STORE_CTX* store, void*) {
  TlsSession* session = SessionOf(store);
  if (session == nullptr) return 0;
  const int verified = X509_verify_cert(store);
  const std::pair<int, TlsFailure> kinds[] = {
      {session->untrusted_error, TlsFailure::kUntrusted},
      {session->expired_error, TlsFailure::kExpired},
      {session->other_host_error, TlsFailure::kOtherHost},
  };
  for (const auto& [error, failure] : kinds) {
    if (error != 0) {
      session->certificate_failure = failure;
      X509_STORE_CTX_set_error(store, error);
      return 0;
    }
  }
  // Not verified without a fault noted: an error of OpenSSL itself.
  return verified > 0 ? 1 : 0;
}

// A client context: TLS 1.2 or newer, the peer verified against the
// default paths and `extra`.
SSL_CTX* MakeContext(const TrustAnchors* extra) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return nullptr;
  bool ok = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
            SSL_CTX_set_default_verify_paths(context) == 1;
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, NoteFault);
  SSL_CTX_set_cert_verify_callback(context, VerifyChain, nullptr);
  if (ok && extra != nullptr) {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const std::string& der : extra->certificates) {
      const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
      X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(der.size()));
      // The same certificate already in the store is not an error.
      ok = certificate != nullptr && X509_STORE_add_cert(store, certificate) == 1;
      X509_free(certificate);
      if (!ok) break;
    }
  }
  if (!ok) {
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

// The context for `extra`: loading the default trust paths costs about
// 20 ms, so the last context made is kept for the next connection with the
// same anchors. The caller owns one reference to the result.
SSL_CTX* SharedContext(const TrustAnchors* extra) {
  static std::mutex mutex;
  static SSL_CTX* kept = nullptr;
  static std::vector<std::string> kept_anchors;
  static bool kept_has_anchors = false;
  const std::lock_guard<std::mutex> lock(mutex);
  const bool has_anchors = extra != nullptr;
  if (kept == nullptr || kept_has_anchors != has_anchors ||
      (has_anchors && kept_anchors != extra->certificates)) {
    SSL_CTX* made = MakeContext(extra);
    if (made == nullptr) return nullptr;
    SSL_CTX_free(kept);
    kept = made;
    kept_has_anchors = has_anchors;
    kept_anchors = has_anchors ? extra->certificates : std::vector<std::string>();
  }
  SSL_CTX_up_ref(kept);
  return kept;
}

}  // namespace

bool TlsCertificateIsValid(std::string_view der) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
  X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(der.size()));
  const bool whole = certificate != nullptr &&
                     at == reinterpret_cast<const unsigned char*>(der.data()) + der.size();
  X509_free(certificate);
  ERR_clear_error();
  return whole;
}

void TlsSessionDeleter::operator()(TlsSession* session) const { delete session; }

TlsConnection TlsOpen(TcpConnection&& tcp, std::string_view host, const TrustAnchors* extra,
                      std::optional<TcpDeadline> deadline) {
  TlsConnection connection;
  connection.failure_ = TlsFailure::kHandshake;
  auto session = std::make_unique<TlsSession>();
  session->tcp = std::move(tcp);
  const std::string name(host);
  if (!session->tcp.is_open() || name.empty() || name.find('\0') != std::string::npos ||
      TcpBioMethod() == nullptr) {
    return connection;
  }
  if (deadline) TcpSetDeadline(session->tcp, deadline);
  ERR_clear_error();
  session->context = SharedContext(extra);
  if (session->context == nullptr) return connection;
  session->ssl = SSL_new(session->context);
  if (session->ssl == nullptr) return connection;
  SSL_set_app_data(session->ssl, session.get());
  BIO* bio = BIO_new(TcpBioMethod());
  if (bio == nullptr) return connection;
  BIO_set_data(bio, &session->tcp);
  SSL_set_bio(session->ssl, bio, bio);
  SSL_set_hostflags(session->ssl,
                    X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  const std::string address = IpAddressBytes(name);
  const bool named =
      address.empty()
          ? SSL_set_tlsext_host_name(session->ssl, name.c_str()) == 1 &&
                SSL_set1_host(session->ssl, name.c_str()) == 1
          : X509_VERIFY_PARAM_set1_ip(SSL_get0_param(session->ssl),
                                      reinterpret_cast<const unsigned char*>(address.data()),
                                      address.size()) == 1;
  const bool ready = named && SSL_connect(session->ssl) == 1 &&
                     SSL_get_verify_result(session->ssl) == X509_V_OK &&
                     SSL_get0_peer_certificate(session->ssl) != nullptr;
  ERR_clear_error();
  if (!ready) {
    session->sound = false;
    if (session->certificate_failure != TlsFailure::kNone) {
      connection.failure_ = session->certificate_failure;
    }
    return connection;
  }
  connection.session_.reset(session.release());
  connection.end_ = StreamEnd::kOpen;
  connection.failure_ = TlsFailure::kNone;
  return connection;
}

bool TlsSend(TlsConnection& connection, std::string_view text) {
  if (!connection.is_open()) return false;
  TlsSession& session = *connection.session_;
  if (!session.sound) return false;
  size_t done = 0;
  while (done < text.size()) {
    const int chunk = static_cast<int>(std::min<size_t>(text.size() - done, INT_MAX / 2));
    ERR_clear_error();
    // Without partial writes a positive result is the whole chunk.
    if (SSL_write(session.ssl, text.data() + done, chunk) <= 0) {
      ERR_clear_error();
      session.sound = false;
      return false;
    }
    done += static_cast<size_t>(chunk);
  }
  return true;
}

std::string TlsReceive(TlsConnection& connection, int max_bytes) {
  if (!connection.is_open()) return std::string();
  if (connection.end_ != StreamEnd::kOpen || max_bytes <= 0) return std::string();
  TlsSession& session = *connection.session_;
  // One record holds at most 16 KB; a larger room would only be allocated.
  const int room = std::min(max_bytes, kMaxPiece);
  std::string piece(static_cast<size_t>(room), '\0');
  ERR_clear_error();
  const int got = SSL_read(session.ssl, piece.data(), room);
  if (got > 0) {
    piece.resize(static_cast<size_t>(got));
    return piece;
  }
  const int error = SSL_get_error(session.ssl, got);
  ERR_clear_error();
  if (error == SSL_ERROR_ZERO_RETURN) {
    connection.end_ = StreamEnd::kClosed;
  } else {
    session.sound = false;
    connection.end_ = TcpStreamEnd(session.tcp) == StreamEnd::kTimedOut ? StreamEnd::kTimedOut
                                                                        : StreamEnd::kFailed;
  }
  return std::string();
}

void TlsClose(TlsConnection& connection) {
  if (!connection.is_open()) return;
  TlsSession& session = *connection.session_;
  if (session.sound) {
    ERR_clear_error();
    SSL_shutdown(session.ssl);
    ERR_clear_error();
  }
  TcpClose(session.tcp);
  connection.session_.reset();
}

}  // namespace trawlfeed
