#include "http/url.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "http/authority.h"

namespace trawlfeed {

namespace {

constexpr std::string_view kSchemeEnd = "://";

}  // namespace

UrlRead Url::Parse(std::string_view text) {
  UrlRead read;
  std::string_view rest = text;
  if (const size_t end = text.find(kSchemeEnd); end != std::string_view::npos) {
    read.scheme = text.substr(0, end);
    read.has_scheme = true;
    rest = text.substr(end + kSchemeEnd.size());
  }
  const size_t authority_end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authority_end);
  const std::string_view after =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // The last "@": a password may hold one of its own.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    read.login = authority.substr(0, at);
    read.has_login = true;
    authority = authority.substr(at + 1);
  }
  read.authority = authority;
  const size_t question = after.find('?');
  read.path = after.substr(0, question);
  if (question != std::string_view::npos) read.query = after.substr(question + 1);

  Url& url = read.url;
  url.https = EqualsIgnoringCase(read.scheme, "https");
  const Authority parsed = ParseAuthority(authority);
  if (parsed.ok()) {
    url.host = std::string(parsed.host);
    read.named_port = parsed.port;
  } else {
    read.fault = parsed.fault;
  }
  const bool web = url.https || EqualsIgnoringCase(read.scheme, "http");
  url.port = read.named_port.value_or(web ? DefaultPort(url.https) : 0);
  url.path.reserve(after.size() + 1);
  url.path = read.path.empty() ? std::string_view("/") : read.path;
  if (read.query) {
    url.path += '?';
    url.path += *read.query;
  }
  if (read.has_login) {
    const size_t colon = read.login.find(':');
    url.login.emplace();
    url.login->user = std::string(read.login.substr(0, colon));
    if (colon != std::string_view::npos) {
      url.login->password = std::string(read.login.substr(colon + 1));
    }
  }
  return read;
}

std::string UrlRead::RedactedUpToQuery() const {
  std::string shown;
  if (has_scheme) {
    shown.append(scheme);
    shown.append(kSchemeEnd);
  }
  if (has_login) {
    const size_t colon = login.find(':');
    shown.append(login.substr(0, colon));
    if (colon != std::string_view::npos) shown.append(":***");
    shown += '@';
  }
  shown.append(authority);
  shown.append(path);
  return shown;
}

std::optional<Url> Url::Resolve(std::string_view reference) const {
  reference = WithoutFragment(reference);
  std::string cleaned;
  cleaned.reserve(reference.size());
  for (char c : reference) {
    const auto byte = static_cast<unsigned char>(c);
    // A blank or a control byte (a line end above all) could change the
    // request; such a reference is refused, never cleaned.
    if (byte < 33 || byte == 127) return std::nullopt;
    if (byte > 127) {
      AppendPercentByte(byte, cleaned);
    } else {
      cleaned += c;
    }
  }
  std::string_view rest = cleaned;

  // A scheme of its own: only http and https, always with an authority
  // ("http:path" names no host).
  const size_t scheme_end = rest.find_first_of(":/?");
  const bool has_scheme = scheme_end != std::string_view::npos && rest[scheme_end] == ':';
  if (has_scheme) {
    const std::string_view scheme = rest.substr(0, scheme_end);
    if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
      return std::nullopt;
    }
    if (rest.substr(scheme_end + 1, 2) != "//") return std::nullopt;
  }
  if (has_scheme || rest.substr(0, 2) == "//") {
    // A scheme-relative reference takes this address's scheme.
    const std::string absolute =
        has_scheme ? std::string() : std::string(https ? "https:" : "http:").append(rest);
    UrlRead read = Parse(has_scheme ? rest : std::string_view(absolute));
    // A login (which would end up in the Host line and the TLS name), a bad
    // IPv6 address or port: no usable target.
    if (read.has_login || read.fault) return std::nullopt;
    Url next = std::move(read.url);
    std::string path = RemoveDotSegments(read.path);
    if (path.empty()) path = "/";
    if (read.query) {
      path += '?';
      path += *read.query;
    }
    next.path = std::move(path);
    return next;
  }

  // A reference on the same scheme, host and port.
  Url next = *this;
  next.login.reset();
  if (rest.empty()) return next;
  const std::string_view base_path = PathWithoutQuery();
  const size_t query = rest.find('?');
  const std::string_view ref_path = rest.substr(0, query);
  std::string path;
  if (ref_path.empty()) {
    path = std::string(base_path);  // "?query": the same path
  } else if (ref_path.front() == '/') {
    path = RemoveDotSegments(ref_path);
  } else {
    // Relative to the folder of the base path.
    const size_t slash = base_path.rfind('/');
    std::string merged(slash == std::string_view::npos ? "/" : base_path.substr(0, slash + 1));
    merged += ref_path;
    path = RemoveDotSegments(merged);
  }
  if (path.empty()) path = "/";
  if (query != std::string_view::npos) path += rest.substr(query);
  next.path = std::move(path);
  return next;
}

std::string Url::HostAndPort() const {
  if (port == DefaultPort(https)) return host;
  return host + ":" + std::to_string(port);
}

std::string Url::Hostname() const { return Unbracketed(host); }

std::string_view Url::PathWithoutQuery() const {
  return std::string_view(path).substr(0, path.find('?'));
}

std::string_view Url::Query() const {
  const size_t question = path.find('?');
  if (question == std::string::npos) return {};
  return std::string_view(path).substr(question + 1);
}

std::string Url::Text() const {
  return (https ? "https://" : "http://") + HostAndPort() + path;
}

std::string Url::TextWithLogin() const {
  if (!login) return Text();
  std::string text = https ? "https://" : "http://";
  text += login->user;
  if (login->password) text += ":" + *login->password;
  return text + "@" + HostAndPort() + path;
}

std::string Url::Redacted() const {
  if (!login || !login->password) return TextWithLogin();
  Url shown = *this;
  shown.login->password = "***";
  return shown.TextWithLogin();
}

std::string_view WithoutFragment(std::string_view text) { return text.substr(0, text.find('#')); }

std::string RemoveDotSegments(std::string_view path) {
  std::string output;
  while (!path.empty()) {
    if (path.substr(0, 3) == "../") {
      path.remove_prefix(3);
    } else if (path.substr(0, 2) == "./") {
      path.remove_prefix(2);
    } else if (path.substr(0, 3) == "/./") {
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.substr(0, 4) == "/../" || path == "/..") {
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      const size_t last = output.rfind('/');
      output.resize(last == std::string::npos ? 0 : last);
    } else if (path == "." || path == "..") {
      path = std::string_view();
    } else {
      const size_t next = path.find('/', 1);
      output += path.substr(0, next);
      path = next == std::string_view::npos ? std::string_view() : path.substr(next);
    }
  }
  return output;
}

}  // namespace trawlfeed
