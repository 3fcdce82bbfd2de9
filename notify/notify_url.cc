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

// The parts of `text` between the bytes `stop`: one (empty) for the empty
// text.
std::vector<std::string_view> SplitByByte(std::string_view text, char stop) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t at = text.find(stop);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// An address read by Url::Parse, with its path's parts and its options.
struct UrlParts {
  UrlRead read;
  std::vector<std::string_view> segments;  // the path's non-empty parts
  std::vector<std::pair<std::string_view, std::string_view>> options;
};

// The "&"-separated parts of `query`, each cut at its first "=": name and
// value (empty when there is no "=").
std::vector<std::pair<std::string_view, std::string_view>> QueryOptions(std::string_view query) {
  std::vector<std::pair<std::string_view, std::string_view>> options;
  for (std::string_view option : SplitByByte(query, '&')) {
    if (option.empty()) continue;
    const size_t equals = option.find('=');
    options.emplace_back(option.substr(0, equals), equals == std::string_view::npos
                                                       ? std::string_view()
                                                       : option.substr(equals + 1));
  }
  return options;
}

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts{Url::Parse(url), {}, {}};
  for (std::string_view segment : SplitByByte(parts.read.path, '/')) {
    if (!segment.empty()) parts.segments.push_back(segment);
  }
  parts.options = QueryOptions(parts.read.query.value_or(std::string_view()));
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
  if (const std::optional<AuthorityFault> fault = parts.read.fault) {
    reader.Fail(*fault == AuthorityFault::kBadPort ? NotifyUrlFault::kBadPort
                                                   : NotifyUrlFault::kNoHost);
    return false;
  }
  address.host = parts.read.url.host;
  address.port = parts.read.named_port.value_or(default_port);
  return true;
}

void ReadCredentials(const UrlParts& parts, NotifyAddress& address, Reader& reader) {
  const std::optional<UrlLogin>& login = parts.read.url.login;
  if (!login) return;
  address.user = reader.Decoded(login->user);
  if (login->password) address.password = reader.Decoded(*login->password);
}

void ReadNtfy(const UrlParts& parts, NotifyAddress& address, Reader& reader) {
  ReadCredentials(parts, address, reader);
  if (parts.segments.empty()) {
    // ntfy://topic: the public server, always over https.
    const std::string_view topic = parts.read.authority;
    if (topic.empty()) return reader.Fail(NotifyUrlFault::kNoTopic);
    if (!IsTopic(topic)) return reader.Fail(NotifyUrlFault::kBadTopic);
    address.topics.emplace_back(topic);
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
  address.path = parts.read.url.PathWithoutQuery();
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
  const std::string domain = Unbracketed(address.host);
  std::optional<std::string> smtp = Option(parts, "smtp", reader);
  // Gmail's own server, as Apprise finds it for a gmail.com address; its
  // login is the whole address.
  const bool gmail = !smtp && (EqualsIgnoringCase(domain, "gmail.com") ||
                               EqualsIgnoringCase(domain, "googlemail.com"));
  if (gmail) {
    smtp = "smtp.gmail.com";
    if (secure && !parts.read.named_port) {
      address.security = MailSecurity::kStartTls;
      address.port = kSubmissionPort;
    }
  }
  if (smtp) {
    const Authority server = ParseAuthority(*smtp);
    if (!server.ok() || server.port) return reader.Fail(NotifyUrlFault::kNoHost);
    address.host = std::string(server.host);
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
  const UrlParts parts = SplitUrl(url);
  if (!parts.read.has_scheme || parts.read.scheme.empty()) {
    return {std::nullopt, NotifyUrlFault::kNotUrl};
  }
  for (char c : url) {
    if (!IsVisibleAscii(c)) return {std::nullopt, NotifyUrlFault::kBadBytes};
  }
  const std::string scheme = AsciiLowerText(parts.read.scheme);
  NotifyAddress address;
  address.shown = ShownNotifyUrl(url);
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
  // Without a scheme, what looks like a login is hidden all the same.
  const UrlParts parts = SplitUrl(url);
  std::string shown = parts.read.RedactedUpToQuery();
  // The query, with the values of secret options hidden.
  if (const std::optional<std::string_view> query = parts.read.query) {
    shown += '?';
    bool first = true;
    for (std::string_view option : SplitByByte(*query, '&')) {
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
    }
  }
  for (char& c : shown) {
    if (IsAsciiControl(c)) c = '?';
  }
  return shown;
}

}  // namespace trawlfeed
