// The Windows build of the test library serves plain http only.
#include "testing/fake_tls.h"

namespace trawlfeed {

// No state is needed: every session reports Failed, matching FakeTlsSupported() being false.
struct FakeTlsSession::State {};

bool FakeTlsSupported() { return false; }

FakeTlsSession::FakeTlsSession(const FakeTlsIdentity&) {}
FakeTlsSession::~FakeTlsSession() = default;
bool FakeTlsSession::Failed() const { return true; }
void FakeTlsSession::PutRaw(std::string_view) {}
std::string FakeTlsSession::TakeRaw() { return std::string(); }
// Handshake and ReadPlain always fail, so any caller's TLS loop stops at its first step.
FakeTlsSession::Step FakeTlsSession::Handshake() { return Step::kFailed; }
FakeTlsSession::Step FakeTlsSession::ReadPlain(std::string*) { return Step::kFailed; }
void FakeTlsSession::WritePlain(std::string_view) {}
void FakeTlsSession::Shutdown() {}

}  // namespace trawlfeed
