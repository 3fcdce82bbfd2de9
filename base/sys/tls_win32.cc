// The TLS client on Windows with Schannel through SSPI (secur32) and the
// chain checks of crypt32. Schannel only carries the records: it is told to
// leave the server's certificate alone (manual validation), and the program
// checks the chain itself once the handshake is done. First trust, dates
// aside: the system's chain, then, when further anchors were given, a chain
// built with them as an additional store that ends in one of them. Then the
// dates of the trusted chain, then the host name: this order is that of
// TlsOpenFailure, so each check runs only when the ones before passed. The
// name is one of the certificate's subject alternative names, never its
// common name: a DNS name as the SSL policy matches it (once the program
// has seen that there is a DNS name to match), an IP address compared by
// the program itself. An IP address is not sent as the server name.
// Every record goes through TcpSend and TcpReceive.
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif

#include <windows.h>
// The SSPI and certificate headers need windows.h first; SCH_CREDENTIALS
// needs SCHANNEL_USE_BLACKLISTS and UNICODE_STRING (subauth.h).
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sys/tls.h"

namespace trawlfeed {
namespace {

// The SSL policy's fdwChecks bits (the values of SECURITY_FLAG_IGNORE_*,
// whose header is not needed else): an unknown root passes (the program
// then checks the root itself), and dates pass (the program reads them from
// the chain's status).
constexpr DWORD kIgnoreUnknownCa = 0x00000100;
constexpr DWORD kIgnoreDateInvalid = 0x00002000;

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

// The largest TLS record with its header (16 KB of data plus expansion).
constexpr int kReadPiece = 16384 + 2048;

// The most bytes a server may send in one handshake: a certificate chain
// of 100 KiB, as OpenSSL allows, and room for the other messages. Real
// chains are a few KiB.
constexpr size_t kMaxHandshakeBytes = (size_t{100} << 10) + (size_t{16} << 10);

// The fewest bits of an RSA key in the server's chain, as OpenSSL's
// default security level asks.
constexpr DWORD kMinRsaKeyBits = 2048;

}  // namespace

struct TlsSession {
  TcpConnection tcp;
  std::wstring target;  // the host, for the checks
  std::string address;  // the host's bytes when it is an IP address
  CredHandle credentials{};
  bool have_credentials = false;
  CtxtHandle context{};
  bool have_context = false;
  SecPkgContext_StreamSizes sizes{};
  std::string incoming;  // received records not yet decrypted
  std::string plain;     // decrypted bytes not yet handed out
  // How the stream ended once it has (decrypted bytes may still wait).
  StreamEnd finished = StreamEnd::kOpen;
  // False once the stream met an error or a time limit, and until the
  // handshake is done: no close_notify goes out then.
  bool sound = false;

  ~TlsSession() {
    if (have_context) DeleteSecurityContext(&context);
    if (have_credentials) FreeCredentialsHandle(&credentials);
  }
};

namespace {

// The name sent to the server (SNI): the host, none for an IP address.
SEC_WCHAR* ServerName(TlsSession& session) {
  return session.address.empty() ? const_cast<SEC_WCHAR*>(session.target.c_str()) : nullptr;
}

// Sends an output token that SSPI allocated, then frees it. False when the
// send failed.
bool SendToken(TlsSession& session, SecBuffer& token) {
  bool ok = true;
  if (token.pvBuffer != nullptr) {
    if (token.cbBuffer > 0) {
      ok = TcpSend(session.tcp,
                   std::string_view(static_cast<const char*>(token.pvBuffer), token.cbBuffer));
    }
    FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
  }
  return ok;
}

// Appends what TcpReceive gives to `incoming`; false at the end of the
// stream, on a time limit or an error.
bool ReceiveMore(TlsSession& session) {
  const std::string piece = TcpReceive(session.tcp, kReadPiece);
  if (piece.empty()) return false;
  session.incoming += piece;
  return true;
}

// The credentials for TLS 1.2 and 1.3: 1.3 too where the system has it,
// else 1.2 alone. Systems that know TLS 1.3 take it only through
// SCH_CREDENTIALS, where every other version is named as disabled; older
// ones know only SCHANNEL_CRED. False when there are none.
bool AcquireCredentials(TlsSession& session) {
  TLS_PARAMETERS versions{};
  versions.grbitDisabledProtocols =
      ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
  SCH_CREDENTIALS modern{};
  modern.dwVersion = SCH_CREDENTIALS_VERSION;
  modern.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  modern.cTlsParameters = 1;
  modern.pTlsParameters = &versions;
  TimeStamp expiry;
  if (AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W),
                                SECPKG_CRED_OUTBOUND, nullptr, &modern, nullptr, nullptr,
                                &session.credentials, &expiry) == SEC_E_OK) {
    session.have_credentials = true;
    return true;
  }
  for (const DWORD protocols : {static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT),
                                static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT)}) {
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = protocols;
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    if (AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W),
                                  SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr, nullptr,
                                  &session.credentials, &expiry) == SEC_E_OK) {
      session.have_credentials = true;
      return true;
    }
  }
  return false;
}

// Rounds of received records and answers until Schannel reports the context
// complete: the first handshake from its ClientHello (`first`), or one that
// the server started on an open stream with the records in `incoming`.
// False when it failed, or when the server sent more than
// kMaxHandshakeBytes.
bool HandshakeRounds(TlsSession& session, bool first) {
  SEC_WCHAR* target = ServerName(session);
  TimeStamp expiry;
  size_t received = session.incoming.size();
  bool need_data = false;
  for (;;) {
    if (need_data) {
      const size_t before = session.incoming.size();
      if (!ReceiveMore(session)) return false;
      received += session.incoming.size() - before;
      if (received > kMaxHandshakeBytes) return false;
    }
    SecBuffer in[2];
    in[0].BufferType = SECBUFFER_TOKEN;
    in[0].pvBuffer = session.incoming.data();
    in[0].cbBuffer = static_cast<unsigned long>(session.incoming.size());
    in[1].BufferType = SECBUFFER_EMPTY;
    in[1].pvBuffer = nullptr;
    in[1].cbBuffer = 0;
    SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1];
    out[0].BufferType = SECBUFFER_TOKEN;
    out[0].pvBuffer = nullptr;
    out[0].cbBuffer = 0;
    SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    SECURITY_STATUS status = InitializeSecurityContextW(
        &session.credentials, first ? nullptr : &session.context, target, kContextFlags, 0, 0,
        first ? nullptr : &in_desc, 0, first ? &session.context : nullptr, &out_desc, &attributes,
        &expiry);
    if (first) {
      session.have_context = !FAILED(status);
      first = false;
    }
    // The token goes out also with an error: it may be the alert.
    const bool sent = SendToken(session, out[0]);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      need_data = true;
      continue;
    }
    if (FAILED(status) || !sent) return false;
    // The input was used up but for the bytes of a next message.
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 &&
        in[1].cbBuffer <= session.incoming.size()) {
      session.incoming.erase(0, session.incoming.size() - in[1].cbBuffer);
    } else {
      session.incoming.clear();
    }
    if (status == SEC_E_OK) return true;
    if (status != SEC_I_CONTINUE_NEEDED) return false;
    need_data = session.incoming.empty();
  }
}

// The handshake: credentials, then the ClientHello and the rounds after it.
bool Handshake(TlsSession& session) {
  return AcquireCredentials(session) && HandshakeRounds(session, true);
}

// A chain for `certificate` with `additional` as further certificates, for
// servers; null when none could be built.
PCCERT_CHAIN_CONTEXT BuildChain(PCCERT_CONTEXT certificate, HCERTSTORE additional) {
  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, additional, &para, 0, nullptr,
                               &chain)) {
    return nullptr;
  }
  return chain;
}

// The SSL policy's error for `chain` with the policy checks `checks`, the
// name checked against `host` unless it is null; nonzero also when the
// policy could not be run.
DWORD PolicyError(PCCERT_CHAIN_CONTEXT chain, const wchar_t* host, DWORD checks) {
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = checks;
  ssl.pwszServerName = const_cast<wchar_t*>(host);
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
    return static_cast<DWORD>(E_FAIL);
  }
  return status.dwError;
}

// Frees a chain context when it goes.
struct ChainDeleter {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

// The chain's status bits that only say that a date does not hold.
constexpr DWORD kDateFaults = CERT_TRUST_IS_NOT_TIME_VALID;

// The system's chain for the server's certificate when the system trusts
// it, dates aside: no fault in the chain's status but dates, and the SSL
// policy passes it without the name. (Wine's SSL policy lets a partial
// chain pass; its status says so.) Null otherwise.
ChainPtr SystemChain(PCCERT_CONTEXT certificate) {
  ChainPtr chain(BuildChain(certificate, certificate->hCertStore));
  if (chain != nullptr && ((chain->TrustStatus.dwErrorStatus & ~kDateFaults) != 0 ||
                           PolicyError(chain.get(), nullptr, kIgnoreDateInvalid) != 0)) {
    chain.reset();
  }
  return chain;
}

// True when `a` and `b` are the same certificate, byte for byte.
bool SameBytes(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return a->cbCertEncoded == b->cbCertEncoded &&
         std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}

// The chain for the server's certificate that ends in one of `extra` and
// has no fault, dates aside, but that root's being unknown to the system;
// null when there is none.
ChainPtr AnchoredChain(PCCERT_CONTEXT certificate, const TrustAnchors& extra) {
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (store == nullptr) return nullptr;
  std::vector<PCCERT_CONTEXT> anchors;
  bool ok = true;
  for (const std::string& der : extra.certificates) {
    PCCERT_CONTEXT added = nullptr;
    if (!CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, &added)) {
      ok = false;
      break;
    }
    anchors.push_back(added);
  }
  // The intermediates the server sent.
  for (PCCERT_CONTEXT sent = nullptr;
       ok && (sent = CertEnumCertificatesInStore(certificate->hCertStore, sent)) != nullptr;) {
    CertAddCertificateContextToStore(store, sent, CERT_STORE_ADD_USE_EXISTING, nullptr);
  }
  ChainPtr chain(ok ? BuildChain(certificate, store) : nullptr);
  ok = chain != nullptr && chain->cChain > 0 &&
       (chain->TrustStatus.dwErrorStatus &
        ~(kDateFaults | static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT))) == 0 &&
       PolicyError(chain.get(), nullptr, kIgnoreUnknownCa | kIgnoreDateInvalid) == 0;
  if (ok) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    ok = simple->cElement > 0;
    if (ok) {
      // The root must be one of the anchors itself, or bear its key: issuer
      // and serial number alone are what anyone can copy into a root of
      // their own.
      PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
      ok = std::any_of(anchors.begin(), anchors.end(), [root](PCCERT_CONTEXT anchor) {
        return SameBytes(root, anchor) ||
               CertComparePublicKeyInfo(X509_ASN_ENCODING,
                                        &root->pCertInfo->SubjectPublicKeyInfo,
                                        &anchor->pCertInfo->SubjectPublicKeyInfo) != FALSE;
      });
    }
  }
  if (!ok) chain.reset();
  for (PCCERT_CONTEXT anchor : anchors) CertFreeCertificateContext(anchor);
  // The chain keeps what it holds of the store.
  CertCloseStore(store, 0);
  return chain;
}

// What the subject alternative names of `certificate` hold: whether one is
// a DNS name, and whether one is the IP address of the bytes `address`.
struct AltNames {
  bool dns_name = false;
  bool address = false;
};

AltNames ReadAltNames(PCCERT_CONTEXT certificate, const std::string& address) {
  AltNames found;
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (extension == nullptr ||
      !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                           &size)) {
    return found;
  }
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
      found.dns_name = true;
    } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && !address.empty() &&
               std::string_view(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                                entry.IPAddress.cbData) == address) {
      found.address = true;
    }
  }
  LocalFree(names);
  return found;
}

// True when a certificate of `chain` bears an RSA key of fewer than
// kMinRsaKeyBits bits.
bool HasWeakKey(const CERT_CHAIN_CONTEXT& chain) {
  for (DWORD c = 0; c < chain.cChain; ++c) {
    const CERT_SIMPLE_CHAIN* simple = chain.rgpChain[c];
    for (DWORD e = 0; e < simple->cElement; ++e) {
      CERT_PUBLIC_KEY_INFO& key = simple->rgpElement[e]->pCertContext->pCertInfo->SubjectPublicKeyInfo;
      if (key.Algorithm.pszObjId != nullptr &&
          std::string_view(key.Algorithm.pszObjId) == szOID_RSA_RSA &&
          CertGetPublicKeyLength(X509_ASN_ENCODING, &key) < kMinRsaKeyBits) {
        return true;
      }
    }
  }
  return false;
}

// The checks of the server's certificate for the session's host, in the
// order of TlsOpenFailure: a chain that the system or `extra` (may be null)
// trusts, dates that hold, then the name.
TlsFailure CheckCertificate(PCCERT_CONTEXT certificate, const TlsSession& session,
                            const TrustAnchors* extra) {
  ChainPtr chain = SystemChain(certificate);
  if (chain == nullptr && extra != nullptr) chain = AnchoredChain(certificate, *extra);
  if (chain == nullptr || HasWeakKey(*chain)) return TlsFailure::kUntrusted;
  if ((chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
    return TlsFailure::kExpired;
  }
  const AltNames names = ReadAltNames(certificate, session.address);
  // Without a DNS name among the alternative names the policy would take
  // the common name.
  const bool named =
      session.address.empty()
          ? names.dns_name && PolicyError(chain.get(), session.target.c_str(),
                                          kIgnoreUnknownCa | kIgnoreDateInvalid) == 0
          : names.address;
  return named ? TlsFailure::kNone : TlsFailure::kOtherHost;
}

// The checks after the handshake: TLS 1.2 or 1.3 (else kHandshake), and a
// server certificate for the host that the system or `extra` trusts.
TlsFailure Verify(TlsSession& session, const TrustAnchors* extra) {
  SecPkgContext_ConnectionInfo info{};
  if (QueryContextAttributesW(&session.context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK ||
      (info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) == 0) {
    return TlsFailure::kHandshake;
  }
  PCCERT_CONTEXT certificate = nullptr;
  if (QueryContextAttributesW(&session.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
          SEC_E_OK ||
      certificate == nullptr) {
    return TlsFailure::kHandshake;
  }
  const TlsFailure failure = CheckCertificate(certificate, session, extra);
  CertFreeCertificateContext(certificate);
  return failure;
}

// The content type of a TLS 1.2 record that holds an alert.
constexpr unsigned char kAlertRecord = 21;

// Decrypts the records in `incoming` into `plain`, as far as they are
// whole. kOpen when it may go on (more data may be needed), kClosed on
// close_notify, kFailed on an error. Windows reports close_notify as
// SEC_I_CONTEXT_EXPIRED; Wine decrypts it as a record without data, which
// on TLS 1.2 (the only version asked for) shows as an alert record that
// passed its integrity check: only warnings get that far, and the peer
// sends none but close_notify here.
StreamEnd DecryptWhole(TlsSession& session) {
  while (!session.incoming.empty()) {
    const bool alert = static_cast<unsigned char>(session.incoming[0]) == kAlertRecord;
    SecBuffer buffers[4];
    buffers[0].BufferType = SECBUFFER_DATA;
    buffers[0].pvBuffer = session.incoming.data();
    buffers[0].cbBuffer = static_cast<unsigned long>(session.incoming.size());
    for (int i = 1; i < 4; ++i) {
      buffers[i].BufferType = SECBUFFER_EMPTY;
      buffers[i].pvBuffer = nullptr;
      buffers[i].cbBuffer = 0;
    }
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = DecryptMessage(&session.context, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return StreamEnd::kOpen;
    if (status == SEC_I_CONTEXT_EXPIRED) return StreamEnd::kClosed;
    if (status == SEC_I_RENEGOTIATE) {
      // The server starts a new handshake (TLS 1.2), or sends a message of
      // the handshake after it (a TLS 1.3 session ticket): the records
      // after the one just read go to the handshake.
      std::string rest;
      for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer <= session.incoming.size()) {
          rest = session.incoming.substr(session.incoming.size() - buffer.cbBuffer);
        }
      }
      session.incoming = std::move(rest);
      if (!HandshakeRounds(session, false)) return StreamEnd::kFailed;
      continue;
    }
    if (status != SEC_E_OK) return StreamEnd::kFailed;
    unsigned long extra = 0;
    unsigned long data = 0;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer != nullptr) {
        session.plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        data += buffer.cbBuffer;
      } else if (buffer.BufferType == SECBUFFER_EXTRA) {
        extra = buffer.cbBuffer;
      }
    }
    if (alert && data == 0) return StreamEnd::kClosed;
    if (extra > session.incoming.size()) return StreamEnd::kFailed;
    session.incoming.erase(0, session.incoming.size() - extra);
  }
  return StreamEnd::kOpen;
}

}  // namespace

bool TlsCertificateIsValid(std::string_view der) {
  PCCERT_CONTEXT certificate = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  if (certificate == nullptr) return false;
  CertFreeCertificateContext(certificate);
  return true;
}

void TlsSessionDeleter::operator()(TlsSession* session) const { delete session; }

TlsConnection TlsOpen(TcpConnection&& tcp, std::string_view host, const TrustAnchors* extra,
                      std::optional<TcpDeadline> deadline) {
  TlsConnection connection;
  connection.failure_ = TlsFailure::kHandshake;
  auto session = std::make_unique<TlsSession>();
  session->tcp = std::move(tcp);
  if (!session->tcp.is_open() || host.empty()) return connection;
  for (char c : host) {
    // A host name is ASCII; anything else (a byte 0 among it) is refused.
    if (c <= 0) return connection;
    session->target.push_back(static_cast<wchar_t>(c));
  }
  session->address = IpAddressBytes(host);
  if (deadline) TcpSetDeadline(session->tcp, deadline);
  if (!Handshake(*session)) return connection;
  const TlsFailure failure = Verify(*session, extra);
  if (failure != TlsFailure::kNone) {
    connection.failure_ = failure;
    return connection;
  }
  if (QueryContextAttributesW(&session->context, SECPKG_ATTR_STREAM_SIZES, &session->sizes) !=
          SEC_E_OK ||
      session->sizes.cbMaximumMessage == 0) {
    return connection;
  }
  session->sound = true;
  connection.session_.reset(session.release());
  connection.end_ = StreamEnd::kOpen;
  connection.failure_ = TlsFailure::kNone;
  return connection;
}

bool TlsSend(TlsConnection& connection, std::string_view text) {
  if (!connection.is_open()) return false;
  TlsSession& session = *connection.session_;
  if (!session.sound) return false;
  const SecPkgContext_StreamSizes& sizes = session.sizes;
  std::string record;
  while (!text.empty()) {
    const size_t chunk = std::min<size_t>(text.size(), sizes.cbMaximumMessage);
    record.assign(sizes.cbHeader + chunk + sizes.cbTrailer, '\0');
    std::copy(text.begin(), text.begin() + chunk, record.begin() + sizes.cbHeader);
    SecBuffer buffers[4];
    buffers[0] = {sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()};
    buffers[1] = {static_cast<unsigned long>(chunk), SECBUFFER_DATA,
                  record.data() + sizes.cbHeader};
    buffers[2] = {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER,
                  record.data() + sizes.cbHeader + chunk};
    buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&session.context, 0, &desc, 0) != SEC_E_OK ||
        !TcpSend(session.tcp,
                 std::string_view(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer +
                                                     buffers[2].cbBuffer))) {
      session.sound = false;
      return false;
    }
    text.remove_prefix(chunk);
  }
  return true;
}

std::string TlsReceive(TlsConnection& connection, int max_bytes) {
  if (!connection.is_open() || max_bytes <= 0) return std::string();
  TlsSession& session = *connection.session_;
  while (session.plain.empty() && session.finished == StreamEnd::kOpen) {
    const StreamEnd end = DecryptWhole(session);
    if (end != StreamEnd::kOpen) {
      session.finished = end;
    } else if (session.plain.empty() && !ReceiveMore(session)) {
      // A close without close_notify is a cut stream.
      session.finished = TcpStreamEnd(session.tcp) == StreamEnd::kTimedOut ? StreamEnd::kTimedOut
                                                                           : StreamEnd::kFailed;
    }
  }
  if (session.finished != StreamEnd::kOpen && session.finished != StreamEnd::kClosed) {
    session.sound = false;
  }
  // Bytes decrypted before the stream ended are handed out first.
  if (session.plain.empty()) {
    connection.end_ = session.finished;
    return std::string();
  }
  const size_t take = std::min<size_t>(session.plain.size(), static_cast<size_t>(max_bytes));
  std::string piece = session.plain.substr(0, take);
  session.plain.erase(0, take);
  connection.end_ = StreamEnd::kOpen;
  return piece;
}

void TlsClose(TlsConnection& connection) {
  if (!connection.is_open()) return;
  TlsSession& session = *connection.session_;
  if (session.sound) {
    // close_notify: the shutdown token, then the alert that it makes.
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc control_desc{SECBUFFER_VERSION, 1, &control};
    if (ApplyControlToken(&session.context, &control_desc) == SEC_E_OK) {
      SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, &out};
      unsigned long attributes = 0;
      TimeStamp expiry;
      InitializeSecurityContextW(&session.credentials, &session.context, ServerName(session),
                                 kContextFlags, 0, 0, nullptr, 0, nullptr, &out_desc, &attributes,
                                 &expiry);
      SendToken(session, out);
    }
  }
  TcpClose(session.tcp);
  connection.session_.reset();
}

}  // namespace trawlfeed
