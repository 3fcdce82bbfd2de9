#include "notify/notify_url.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "http/authority.h"
#include "http/url.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kPublicNtfyHost = "ntfy.sh";

// The ports of mail: plain SMTP, submission with STARTTLS, and SMTP over
// TLS from the first byte.
constexpr int kSmtpPort = 25;
constexpr int kSubmissionPort = 587;
constexpr int kSmtpsPort = 465;

// A reader that remembers the first fault it met.
class Reader {
 public:
  // `text` with its %XX escapes decoded; a control byte, encoded or not,
  // is a fault (it could end a header or a mail command line early).
  std::string Decoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '%') {
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          Fail(NotifyUrlFault::kBadEscape);
          return decoded;
        }
        c = static_cast<char>(high * 16 + low);
        i += 2;
      }
      if (IsAsciiControl(c)) Fail(NotifyUrlFault::kBadBytes);
      decoded += c;
    }
    return decoded;
  }

  void Fail(NotifyUrlFault fault) {
    if (!fault_) fault_ = fault;
  }
  const std::optional<NotifyUrlFault>& fault() const { return fault_; }

 private:
  std::optional<NotifyUrlFault> fault_;
};

// The parts of an address between its scheme and its end.
struct UrlParts {
  std::string_view userinfo;
  bool has_userinfo = false;
  std::string_view host_port;
  std::vector<std::string_view> segments;  // the path's non-empty parts
  std::string_view path;                   // from its "/" on; empty when none
  std::vector<std::pair<std::string_view, std::string_view>> options;
};

UrlParts SplitUrl(std::string_view rest) {
  UrlParts parts;
  std::string_view query;
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = rest.substr(slash);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.has_userinfo = true;
    parts.userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  parts.host_port = authority;
  std::string_view path = parts.path;
  while (!path.empty()) {
    const size_t next = path.find('/');
    const std::string_view segment = path.substr(0, next);
    if (!segment.empty()) parts.segments.push_back(segment);
    if (next == std::string_view::npos) break;
    path = path.substr(next + 1);
  }
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view option = query.substr(0, amp);
    if (!option.empty()) {
      const size_t equals = option.find('=');
      parts.options.emplace_back(option.substr(0, equals), equals == std::string_view::npos
                                                               ? std::string_view()
                                                               : option.substr(equals + 1));
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return parts;
}

// The value of the option `name` (letter case ignored), decoded; the last
// one given counts.
std::optional<std::string> Option(const UrlParts& parts, std::string_view name, Reader& reader) {
  std::optional<std::string> value;
  for (const auto& [key, text] : parts.options) {
    if (AsciiLowerText(key) == name) value = reader.Decoded(text);
  }
  return value;
}

bool IsTopic(std::string_view topic) {
  return !topic.empty() && topic.size() <= 64 &&
         std::all_of(topic.begin(), topic.end(), IsAsciiNameChar);
}

bool IsHeaderName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsAsciiNameChar);
}

// The headers that the request writes itself, or that decide its framing.
bool IsOwnHeader(std::string_view name) {
  static constexpr std::string_view kOwn[] = {"Host", "Content-Length", "Transfer-Encoding",
                                              "Connection"};
  return std::any_of(std::begin(kOwn), std::end(kOwn),
                     [name](std::string_view own) { return EqualsIgnoringCase(name, own); });
}

// Whether the header `name` may hold a secret: Authorization, and any
// header named for a token, key or secret.
bool IsSecretHeader(std::string_view name) {
  static constexpr std::string_view kWords[] = {"token", "key", "auth", "secret"};
  return std::any_of(std::begin(kWords), std::end(kWords), [name](std::string_view word) {
    return FindIgnoringCase(name, word) != std::string_view::npos;
  });
}

bool IsMailAddress(std::string_view address) {
  const size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == address.size()) return false;
  return address.find_first_of("<>,;\" ") == std::string_view::npos;
}

// ntfy's priorities by name, and by number as ntfy also takes them.
std::optional<std::string> NtfyPriority(std::string_view value) {
  static constexpr std::string_view kNames[] = {"min", "low", "default", "high", "max"};
  const std::string lowered = AsciiLowerText(value);
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (lowered == kNames[i] || lowered == std::to_string(i + 1)) return std::string(kNames[i]);
  }
  if (lowered == "urgent") return "max";
  return std::nullopt;
}

// Reads the host and port of `parts` into `address`, `default_port` when
// none is named. False, with the fault, when they are not usable.
bool ReadServer(const UrlParts& parts, int default_port, NotifyAddress& address, Reader& reader) {
  const Authority authority = ParseAuthority(parts.host_port);
  if (!authority.ok()) {
    reader.Fail(*authority.fault == AuthorityFault::kBadPort ? NotifyUrlFault::kBadPort
                                                             : NotifyUrlFault::kNoHost);
    return false;
  }
  address.host = Unbracketed(authority.host);
  address.port = authority.port.value_or(default_port);
  return true;
}

void ReadCredentials(const UrlParts& parts, NotifyAddress& address, Reader& reader) {
  if (!parts.has_userinfo) return;
  const size_t colon = parts.userinfo.find(':');
  address.user = reader.Decoded(parts.userinfo.substr(0, colon));
  if (colon != std::string_view::npos) {
    address.password = reader.Decoded(parts.userinfo.substr(colon + 1));
  }
}

void ReadNtfy(const UrlParts& parts, NotifyAddress& address, Reader& reader) {
  ReadCredentials(parts, address, reader);
  if (parts.segments.empty()) {
    // ntfy://topic: the public server, always over https.
    if (parts.host_port.empty()) return reader.Fail(NotifyUrlFault::kNoTopic);
    if (!IsTopic(parts.host_port)) return reader.Fail(NotifyUrlFault::kBadTopic);
    address.topics.emplace_back(parts.host_port);
    address.host = kPublicNtfyHost;
    address.port = kHttpsPort;
    address.https = true;
  } else {
    if (!ReadServer(parts, DefaultPort(address.https), address, reader)) {
      return;
    }
    for (std::string_view topic : parts.segments) {
      if (!IsTopic(topic)) return reader.Fail(NotifyUrlFault::kBadTopic);
      address.topics.emplace_back(topic);
    }
  }
  if (std::optional<std::string> priority = Option(parts, "priority", reader); priority) {
    std::optional<std::string> known = NtfyPriority(*priority);
    if (!known) return reader.Fail(NotifyUrlFault::kBadPriority);
    if (*known != "default") address.priority = *known;
  }
  if (std::optional<std::string> tags = Option(parts, "tags", reader); tags) {
    address.tags = *tags;
  }
}

void ReadJson(const UrlParts& parts, NotifyAddress& address, Reader& reader) {
  ReadCredentials(parts, address, reader);
  if (!ReadServer(parts, DefaultPort(address.https), address, reader)) {
    return;
  }
  address.path = parts.path.empty() ? std::string("/") : std::string(parts.path);
  for (const auto& [key, value] : parts.options) {
    if (key.empty() || key.front() != '+') continue;
    const std::string name = reader.Decoded(key.substr(1));
    if (!IsHeaderName(name)) return reader.Fail(NotifyUrlFault::kBadHeader);
    if (IsOwnHeader(name)) return reader.Fail(NotifyUrlFault::kOwnHeader);
    // The login is sent as the Authorization header: a second one would
    // leave the server to choose.
    if ((!address.user.empty() || !address.password.empty()) &&
        EqualsIgnoringCase(name, "Authorization")) {
      return reader.Fail(NotifyUrlFault::kLoginHeader);
    }
    address.headers.emplace_back(name, reader.Decoded(value));
  }
}

// The address of a "Name <address>" or a bare address; the name goes to
// `*name` when there is one.
std::string MailboxAddress(std::string_view text, std::string* name) {
  const size_t open = text.find('<');
  if (open == std::string_view::npos || text.back() != '>')
    return std::string(TrimBlanksAndTabs(text));
  *name = std::string(TrimBlanksAndTabs(text.substr(0, open)));
  return std::string(text.substr(open + 1, text.size() - open - 2));
}

// Adds the addresses of a to=, cc= or bcc= value, parted by commas or
// blanks, to `list`.
void AddMailList(const std::optional<std::string>& value, std::vector<std::string>& list) {
  if (!value) return;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const size_t stop = rest.find_first_of(", ");
    const std::string_view one = rest.substr(0, stop);
    if (!one.empty()) list.emplace_back(one);
    if (stop == std::string_view::npos) break;
    rest = rest.substr(stop + 1);
  }
}

void ReadMail(const UrlParts& parts, bool secure, NotifyAddress& address, Reader& reader) {
  ReadCredentials(parts, address, reader);
  if (std::optional<std::string> user = Option(parts, "user", reader); user) address.user = *user;
  if (std::optional<std::string> pass = Option(parts, "pass", reader); pass) {
    address.password = *pass;
  }
  address.security = secure ? MailSecurity::kStartTls : MailSecurity::kNone;
  if (std::optional<std::string> mode = Option(parts, "mode", reader); mode) {
    const std::string lowered = AsciiLowerText(*mode);
    if (lowered == "ssl") {
      if (secure) address.security = MailSecurity::kTls;
    } else if (lowered != "starttls") {
      return reader.Fail(NotifyUrlFault::kBadMode);
    }
  }
  const int default_port = address.security == MailSecurity::kTls        ? kSmtpsPort
                           : address.security == MailSecurity::kStartTls ? kSubmissionPort
                                                                         : kSmtpPort;
  if (!ReadServer(parts, default_port, address, reader)) return;
  const std::string domain = address.host;
  std::optional<std::string> smtp = Option(parts, "smtp", reader);
  // Gmail's own server, as Apprise finds it for a gmail.com address; its
  // login is the whole address.
  const bool gmail = !smtp && (EqualsIgnoringCase(domain, "gmail.com") ||
                               EqualsIgnoringCase(domain, "googlemail.com"));
  if (gmail) {
    smtp = "smtp.gmail.com";
    if (secure && parts.host_port.find(':') == std::string_view::npos) {
      address.security = MailSecurity::kStartTls;
      address.port = kSubmissionPort;
    }
  }
  if (smtp) {
    const Authority server = ParseAuthority(*smtp);
    if (!server.ok() || server.port) return reader.Fail(NotifyUrlFault::kNoHost);
    address.host = Unbracketed(server.host);
  }
  if (std::optional<std::string> from = Option(parts, "from", reader); from) {
    address.from = MailboxAddress(*from, &address.from_name);
  } else if (!address.user.empty()) {
    address.from =
        address.user.find('@') != std::string::npos ? address.user : address.user + "@" + domain;
  } else {
    return reader.Fail(NotifyUrlFault::kNoSender);
  }
  if (std::optional<std::string> name = Option(parts, "name", reader); name) {
    address.from_name = *name;
  }
  if (!IsMailAddress(address.from)) return reader.Fail(NotifyUrlFault::kBadAddress);
  address.login =
      gmail && address.user.find('@') == std::string::npos ? address.from : address.user;
  std::vector<std::string> to;
  for (std::string_view segment : parts.segments) to.push_back(reader.Decoded(segment));
  AddMailList(Option(parts, "to", reader), to);
  // With no recipient the mail goes to its sender, as Apprise sends it.
  if (to.empty()) to.push_back(address.from);
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  AddMailList(Option(parts, "cc", reader), cc);
  AddMailList(Option(parts, "bcc", reader), bcc);
  for (const auto* list : {&to, &cc, &bcc}) {
    for (const std::string& one : *list) {
      if (!IsMailAddress(one)) return reader.Fail(NotifyUrlFault::kBadAddress);
    }
  }
  // As Apprise sends them: a recipient in to gets no copy, and one in bcc
  // no visible one.
  const auto in = [](const std::vector<std::string>& list, const std::string& one) {
    return std::find(list.begin(), list.end(), one) != list.end();
  };
  for (std::string& one : bcc) {
    if (!in(to, one) && !in(address.bcc, one)) address.bcc.push_back(std::move(one));
  }
  for (std::string& one : cc) {
    if (!in(to, one) && !in(address.bcc, one) && !in(address.cc, one)) {
      address.cc.push_back(std::move(one));
    }
  }
  address.to = std::move(to);
}

}  // namespace

NotifyUrlRead ReadNotifyUrl(std::string_view url, bool desktop) {
  const size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0)
    return {std::nullopt, NotifyUrlFault::kNotUrl};
  for (char c : url) {
    if (!IsVisibleAscii(c)) return {std::nullopt, NotifyUrlFault::kBadBytes};
  }
  const std::string scheme = AsciiLowerText(url.substr(0, separator));
  NotifyAddress address;
  address.shown = ShownNotifyUrl(url);
  const UrlParts parts = SplitUrl(url.substr(separator + 3));
  Reader reader;
  if (scheme == "ntfy" || scheme == "ntfys") {
    address.kind = NotifyKind::kNtfy;
    address.https = scheme == "ntfys";
    ReadNtfy(parts, address, reader);
  } else if (scheme == "json" || scheme == "jsons") {
    address.kind = NotifyKind::kJson;
    address.https = scheme == "jsons";
    ReadJson(parts, address, reader);
  } else if (scheme == "mailto" || scheme == "mailtos") {
    address.kind = NotifyKind::kMail;
    ReadMail(parts, scheme == "mailtos", address, reader);
  } else if (scheme == "windows") {
    address.kind = NotifyKind::kDesktop;
    if (!desktop) reader.Fail(NotifyUrlFault::kNotOnThisSystem);
  } else {
    return {std::nullopt, NotifyUrlFault::kUnknownKind};
  }
  if (reader.fault()) return {std::nullopt, *reader.fault()};
  return {std::move(address), NotifyUrlFault::kNotUrl};
}

std::string_view NotifyUrlFaultText(NotifyUrlFault fault) {
  switch (fault) {
    case NotifyUrlFault::kNotUrl: return "not an address: KIND://...";
    case NotifyUrlFault::kUnknownKind:
      return "unknown kind: ntfy, ntfys, json, jsons, mailto, mailtos or windows";
    case NotifyUrlFault::kBadBytes: return "a blank, control or non-ASCII byte";
    case NotifyUrlFault::kBadEscape: return "a \"%\" without two hexadecimal digits";
    case NotifyUrlFault::kNoHost: return "no usable server name";
    case NotifyUrlFault::kBadPort: return "the port is not a number from 1 to 65535";
    case NotifyUrlFault::kNoTopic: return "no topic";
    case NotifyUrlFault::kBadTopic: return "a topic is not 1 to 64 letters, digits, \"-\" or \"_\"";
    case NotifyUrlFault::kBadPriority: return "priority is not min, low, default, high or max";
    case NotifyUrlFault::kBadHeader: return "a +header name that is not a header name";
    case NotifyUrlFault::kOwnHeader:
      return "a +header that the program writes itself: Host, Content-Length, "
             "Transfer-Encoding or Connection";
    case NotifyUrlFault::kLoginHeader:
      return "a +Authorization header beside the address's user and password";
    case NotifyUrlFault::kBadMode: return "mode is not ssl or starttls";
    case NotifyUrlFault::kNoSender: return "no address to mail from: give a user or from=";
    case NotifyUrlFault::kBadAddress: return "a mail address that is not NAME@DOMAIN";
    case NotifyUrlFault::kNotOnThisSystem: return "windows:// works on Windows only";
  }
  return "not usable";
}

std::vector<std::string_view> SplitNotifyUrls(std::string_view value) {
  std::vector<std::string_view> urls;
  while (true) {
    value = TrimBlanksAndTabs(value);
    if (value.empty()) return urls;
    const size_t stop = value.find_first_of(" \t");
    urls.push_back(value.substr(0, stop));
    if (stop == std::string_view::npos) return urls;
    value = value.substr(stop);
  }
}

std::string ShownNotifyUrl(std::string_view url) {
  std::string shown;
  // Without a scheme, what looks like credentials is hidden all the same.
  const size_t separator = url.find("://");
  size_t start = separator == std::string_view::npos ? 0 : separator + 3;
  const size_t authority_end = url.find_first_of("/?", start);
  const std::string_view authority = url.substr(start, authority_end - start);
  const size_t at = authority.rfind('@');
  shown.append(url.substr(0, start));
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const size_t colon = userinfo.find(':');
    shown.append(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) shown.append(":***");
    start += at;
  }
  // The rest, with the values of secret options hidden.
  std::string_view rest = url.substr(start);
  const size_t question = rest.find('?');
  shown.append(rest.substr(0, question));
  if (question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    shown += '?';
    bool first = true;
    while (true) {
      const size_t amp = query.find('&');
      const std::string_view option = query.substr(0, amp);
      const size_t equals = option.find('=');
      const std::string name = AsciiLowerText(option.substr(0, equals));
      if (!first) shown += '&';
      first = false;
      // A header's name is read as the address's reader reads it.
      Reader header_reader;
      const bool secret_header = !name.empty() && name.front() == '+' &&
                                 IsSecretHeader(header_reader.Decoded(name.substr(1)));
      if (equals != std::string_view::npos &&
          (name == "pass" || name == "password" || name == "token" || secret_header)) {
        shown.append(option.substr(0, equals + 1));
        shown.append("***");
      } else {
        shown.append(option);
      }
      if (amp == std::string_view::npos) break;
      query = query.substr(amp + 1);
    }
  }
  for (char& c : shown) {
    if (IsAsciiControl(c)) c = '?';
  }
  return shown;
}

}  // namespace trawlfeed
