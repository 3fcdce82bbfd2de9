// The portable part of the TLS client: reading trust anchors from PEM text,
// telling IP addresses from names.
#include "base/sys/tls.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/base64.h"
#include "base/sys/os_file.h"
#include "base/text.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// A trust file larger than this is not read (a bundle of every public CA is
// about 200 KB).
constexpr size_t kMaxFileBytes = 16 << 20;

// Why a trust file gave no anchors, besides the causes of FileError.
constexpr std::string_view kNotPem = "not a PEM certificate";
constexpr std::string_view kFileNotFound = "file not found";
constexpr std::string_view kTooLarge = "larger than 16 MiB";

// The four bytes of a dotted decimal IPv4 address, appended to `out`.
bool ParseIpv4(std::string_view text, std::string* out) {
  int parts = 0;
  size_t at = 0;
  for (;;) {
    size_t digits = 0;
    while (at + digits < text.size() && IsAsciiDigit(text[at + digits])) ++digits;
    const std::optional<uint64_t> value = DecimalValue(text.substr(at, digits), 3);
    // 0 alone, or a number that starts with another digit, up to 255.
    if (!value || *value > 255 || (digits > 1 && text[at] == '0')) return false;
    out->push_back(static_cast<char>(*value));
    at += digits;
    if (++parts == 4) return at == text.size();
    if (at == text.size() || text[at] != '.') return false;
    ++at;
  }
}

// Groups of one to four hex digits joined by ":", the last of them may be
// an IPv4 address when `ipv4_last`; their bytes are appended to `out`.
// Empty text has no group.
bool ParseGroups(std::string_view text, bool ipv4_last, std::string* out) {
  if (text.empty()) return true;
  for (;;) {
    const size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && ipv4_last && group.find('.') != std::string_view::npos) {
      return ParseIpv4(group, out);
    }
    if (group.empty() || group.size() > 4) return false;
    int value = 0;
    for (char c : group) {
      const int digit = HexValue(c);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    out->push_back(static_cast<char>(value >> 8));
    out->push_back(static_cast<char>(value & 0xFF));
    if (colon == std::string_view::npos) return true;
    text.remove_prefix(colon + 1);
  }
}

// The sixteen bytes of an IPv6 address, "::" standing for one or more
// groups of zeros.
std::string ParseIpv6(std::string_view text) {
  const size_t gap = text.find("::");
  std::string head;
  std::string tail;
  if (gap == std::string_view::npos) {
    if (!ParseGroups(text, true, &head) || head.size() != 16) return std::string();
    return head;
  }
  if (!ParseGroups(text.substr(0, gap), false, &head) ||
      !ParseGroups(text.substr(gap + 2), true, &tail) || head.size() + tail.size() > 14) {
    return std::string();
  }
  return head + std::string(16 - head.size() - tail.size(), '\0') + tail;
}

}  // namespace

std::string IpAddressBytes(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return ParseIpv6(host);
  std::string bytes;
  if (!ParseIpv4(host, &bytes)) bytes.clear();
  return bytes;
}

std::optional<TrustAnchors> ParseTrustAnchors(std::string_view pem) {
  TrustAnchors anchors;
  size_t at = 0;
  for (;;) {
    const size_t begin = pem.find(kBegin, at);
    if (begin == std::string_view::npos) break;
    const size_t body = begin + kBegin.size();
    const size_t end = pem.find(kEnd, body);
    if (end == std::string_view::npos) return std::nullopt;
    std::optional<std::string> der = FromBase64(pem.substr(body, end - body));
    if (!der || der->empty() || !TlsCertificateIsValid(*der)) return std::nullopt;
    anchors.certificates.push_back(std::move(*der));
    at = end + kEnd.size();
  }
  if (anchors.certificates.empty()) return std::nullopt;
  return anchors;
}

std::optional<TrustAnchors> LoadTrustAnchors(std::string_view path, std::string* cause) {
  // Each cause is decided here, so that every system gives the same words.
  const auto fail = [cause](std::string text) -> std::optional<TrustAnchors> {
    if (cause != nullptr) *cause = std::move(text);
    return std::nullopt;
  };
  // A device (AUX, CON, a FIFO) would be opened as one, and could hang.
  if (!FileExistsAnyAttributes(path)) {
    return fail(FolderExists(path) ? FileError{FileErrorKind::kIsFolder}.Text()
                                   : std::string(kFileNotFound));
  }
  OsFile file;
  if (!file.OpenRead(path)) return fail(FileErrorOf(file.last_error()).Text());
  std::string text;
  char buffer[8192];
  for (;;) {
    const int got = file.Read(buffer, sizeof buffer);
    if (got < 0) return fail(FileErrorOf(file.last_error()).Text());
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMaxFileBytes) return fail(std::string(kTooLarge));
  }
  std::optional<TrustAnchors> anchors = ParseTrustAnchors(text);
  if (!anchors) return fail(std::string(kNotPem));
  return anchors;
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
