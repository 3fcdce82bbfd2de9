// The server side of TLS for the fake feed service, driven by the service's
// own socket loop: raw bytes from the client go in with PutRaw, raw bytes
// for the client come out of TakeRaw, and the plain text of the session is
// read and written in between. OpenSSL on POSIX; the Windows build of the
// test library has no TLS server (FakeTlsSupported() is false there), so its
// suites reach TLS through the native fake feed program.
#ifndef TRAWLFEED_TESTING_FAKE_TLS_H_
#define TRAWLFEED_TESTING_FAKE_TLS_H_

#include <memory>
#include <string>
#include <string_view>

namespace trawlfeed {

// The certificate (PEM, the server's own first, then its chain) and private
// key (PEM) that the service shows, read from these files.
struct FakeTlsIdentity {
  std::string certificate_file;
  std::string key_file;
  // Reads the client's first handshake bytes and then answers nothing, as a
  // server stalling in the middle of the handshake.
  bool stall_handshake = false;
};

bool FakeTlsSupported();

class FakeTlsSession {
 public:
  enum class Step { kDone, kNeedMore, kFailed };

  // A session showing `identity`; Failed() when its files do not load.
  explicit FakeTlsSession(const FakeTlsIdentity& identity);
  ~FakeTlsSession();
  FakeTlsSession(const FakeTlsSession&) = delete;
  FakeTlsSession& operator=(const FakeTlsSession&) = delete;

  bool Failed() const;

  // Raw bytes received from the client.
  void PutRaw(std::string_view bytes);
  // Raw bytes waiting to be sent to the client (taken out).
  std::string TakeRaw();

  // Advances the handshake with what PutRaw gave so far.
  Step Handshake();

  // Plain text the client sent: appended to `text`. kDone with nothing
  // appended means the client ended the session (close_notify); kNeedMore
  // asks for more raw bytes.
  Step ReadPlain(std::string* text);

  // Encrypts `text` for the client; the records come out of TakeRaw.
  void WritePlain(std::string_view text);

  // Announces the end of the session (close_notify) through TakeRaw.
  void Shutdown();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_FAKE_TLS_H_
