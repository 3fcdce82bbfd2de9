// The fake service's TLS server with OpenSSL over memory buffers, so that
// the service's socket loop keeps every wait and every way of ending a
// connection (close, reset, hold) for TLS connections too.
#include "testing/fake_tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace trawlfeed {

// `failed` starts true and only the constructor's last step clears it, so any early return leaves
// the session reporting Failed.
struct FakeTlsSession::State {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  BIO* in = nullptr;   // raw bytes from the client, owned by ssl
  BIO* out = nullptr;  // raw bytes for the client, owned by ssl
  bool failed = true;
  bool stall = false;

  // SSL_free also frees the BIOs passed to SSL_set_bio; both free calls accept null, so a partly
  // built State is freed safely.
  ~State() {
    SSL_free(ssl);
    SSL_CTX_free(context);
  }
};

bool FakeTlsSupported() { return true; }

FakeTlsSession::FakeTlsSession(const FakeTlsIdentity& identity)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.stall = identity.stall_handshake;
  s.context = SSL_CTX_new(TLS_server_method());
  if (s.context == nullptr) return;
  // ERR_clear_error drops the queued errors so that they do not surface in a later, unrelated
  // SSL_get_error.
  if (SSL_CTX_use_certificate_chain_file(s.context, identity.certificate_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(s.context, identity.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    ERR_clear_error();
    return;
  }
  s.ssl = SSL_new(s.context);
  s.in = BIO_new(BIO_s_mem());
  s.out = BIO_new(BIO_s_mem());
  // BIOs that were made are not yet owned by `ssl`, so they are freed here; BIO_free accepts null.
  if (s.ssl == nullptr || s.in == nullptr || s.out == nullptr) {
    BIO_free(s.in);
    BIO_free(s.out);
    return;
  }
  // An empty input BIO then reads as "retry" instead of end of file, so OpenSSL reports
  // SSL_ERROR_WANT_READ and the caller gets kNeedMore rather than a failure.
  BIO_set_mem_eof_return(s.in, -1);
  SSL_set_bio(s.ssl, s.in, s.out);
  SSL_set_accept_state(s.ssl);
  s.failed = false;
}

FakeTlsSession::~FakeTlsSession() = default;

bool FakeTlsSession::Failed() const { return state_->failed; }

void FakeTlsSession::PutRaw(std::string_view bytes) {
  if (state_->failed || bytes.empty()) return;
  BIO_write(state_->in, bytes.data(), static_cast<int>(bytes.size()));
}

// Drains the output BIO in 16 KiB reads until it is empty.
std::string FakeTlsSession::TakeRaw() {
  std::string raw;
  if (state_->failed) return raw;
  char buffer[16384];
  int got;
  while ((got = BIO_read(state_->out, buffer, sizeof buffer)) > 0) {
    raw.append(buffer, static_cast<size_t>(got));
  }
  return raw;
}

FakeTlsSession::Step FakeTlsSession::Handshake() {
  State& s = *state_;
  if (s.failed) return Step::kFailed;
  // SSL_do_handshake is never called, so the client's bytes sit unread and no answer is produced.
  if (s.stall) return Step::kNeedMore;
  const int result = SSL_do_handshake(s.ssl);
  if (result == 1) return Step::kDone;
  // Any other error marks the session failed for good; later calls return kFailed without touching
  // OpenSSL.
  if (SSL_get_error(s.ssl, result) == SSL_ERROR_WANT_READ) return Step::kNeedMore;
  ERR_clear_error();
  s.failed = true;
  return Step::kFailed;
}

FakeTlsSession::Step FakeTlsSession::ReadPlain(std::string* text) {
  State& s = *state_;
  if (s.failed) return Step::kFailed;
  char buffer[4096];
  // Reads at most 4096 bytes per call, so callers repeat while kDone. Application data that
  // arrived with the last handshake bytes is already buffered and is found here.
  const int got = SSL_read(s.ssl, buffer, sizeof buffer);
  if (got > 0) {
    text->append(buffer, static_cast<size_t>(got));
    return Step::kDone;
  }
  const int error = SSL_get_error(s.ssl, got);
  if (error == SSL_ERROR_WANT_READ) return Step::kNeedMore;
  // The client's close_notify: kDone with nothing appended.
  if (error == SSL_ERROR_ZERO_RETURN) return Step::kDone;
  ERR_clear_error();
  s.failed = true;
  return Step::kFailed;
}

void FakeTlsSession::WritePlain(std::string_view text) {
  State& s = *state_;
  while (!s.failed && !text.empty()) {
    // SSL_write takes an int length, so the text goes in pieces of at most 16384 bytes; 40000
    // bytes go as 16384, 16384 and 7232.
    const int chunk = static_cast<int>(std::min<size_t>(text.size(), 16384));
    const int written = SSL_write(s.ssl, text.data(), chunk);
    if (written <= 0) {
      ERR_clear_error();
      s.failed = true;
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void FakeTlsSession::Shutdown() {
  // Queues close_notify for TakeRaw without waiting for the client's reply.
  if (!state_->failed) SSL_shutdown(state_->ssl);
}

}  // namespace trawlfeed
