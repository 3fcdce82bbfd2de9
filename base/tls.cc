// The portable part of the TLS client: reading trust anchors from PEM text.
#include "base/tls.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/os_file.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// A trust file larger than this is not read (a bundle of every public CA is
// about 200 KB).
constexpr size_t kMaxFileBytes = 16 << 20;

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes base64 text in which blanks and line ends may stand anywhere;
// "=" padding only at the end. False on any other character or a length
// that does not make whole bytes.
bool DecodeBase64(std::string_view text, std::string* out) {
  out->clear();
  unsigned int bits = 0;
  int held = 0;
  int digits = 0;
  int padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding > 0) return false;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    held += 6;
    ++digits;
    if (held >= 8) {
      held -= 8;
      out->push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  if (padding > 2 || (digits + padding) % 4 != 0 || digits % 4 == 1) return false;
  return !out->empty();
}

}  // namespace

std::optional<TrustAnchors> ParseTrustAnchors(std::string_view pem) {
  TrustAnchors anchors;
  size_t at = 0;
  for (;;) {
    const size_t begin = pem.find(kBegin, at);
    if (begin == std::string_view::npos) break;
    const size_t body = begin + kBegin.size();
    const size_t end = pem.find(kEnd, body);
    if (end == std::string_view::npos) return std::nullopt;
    std::string der;
    if (!DecodeBase64(pem.substr(body, end - body), &der) || !TlsCertificateIsValid(der)) {
      return std::nullopt;
    }
    anchors.certificates.push_back(std::move(der));
    at = end + kEnd.size();
  }
  if (anchors.certificates.empty()) return std::nullopt;
  return anchors;
}

std::optional<TrustAnchors> LoadTrustAnchors(std::string_view path) {
  OsFile file;
  if (!file.OpenRead(path)) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const int got = file.Read(buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMaxFileBytes) return std::nullopt;
  }
  return ParseTrustAnchors(text);
}

TlsConnection::TlsConnection() = default;

TlsConnection::~TlsConnection() { TlsClose(*this); }

TlsConnection::TlsConnection(TlsConnection&& other) noexcept
    : session_(std::move(other.session_)),
      end_(std::exchange(other.end_, StreamEnd::kOpen)),
      failure_(std::exchange(other.failure_, TlsFailure::kNone)) {}

TlsConnection& TlsConnection::operator=(TlsConnection&& other) noexcept {
  if (this != &other) {
    TlsClose(*this);
    session_ = std::move(other.session_);
    end_ = std::exchange(other.end_, StreamEnd::kOpen);
    failure_ = std::exchange(other.failure_, TlsFailure::kNone);
  }
  return *this;
}

TlsFailure TlsOpenFailure(const TlsConnection& connection) { return connection.failure_; }

StreamEnd TlsStreamEnd(const TlsConnection& connection) {
  return connection.is_open() ? connection.end_ : StreamEnd::kFailed;
}

}  // namespace trawlfeed
