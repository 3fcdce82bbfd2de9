#include "http/http_response.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "http/authority.h"

namespace trawlfeed {

void HttpHeaders::Add(std::string_view name, std::string_view value) {
  fields_.push_back({std::string(name), std::string(value)});
}

std::optional<std::string_view> HttpHeaders::Find(std::string_view name) const {
  for (const HttpHeaderField& field : fields_) {
    if (EqualsIgnoringCase(field.name, name)) return std::string_view(field.value);
  }
  return std::nullopt;
}

std::vector<std::string_view> HttpHeaders::FindAll(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const HttpHeaderField& field : fields_) {
    if (EqualsIgnoringCase(field.name, name)) values.push_back(field.value);
  }
  return values;
}

std::optional<int> StatusLineCode(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // "HTTP/d.d ddd", then a blank or the end.
  if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || !IsAsciiDigit(line[5]) ||
      line[6] != '.' || !IsAsciiDigit(line[7]) || line[8] != ' ' ||
      (line.size() > 12 && line[12] != ' ')) {
    return std::nullopt;
  }
  const std::optional<uint64_t> code = DecimalValue(line.substr(9, 3), 3);
  if (!code) return std::nullopt;
  return static_cast<int>(*code);
}

bool MayBeStatusLine(std::string_view start) {
  if (!start.empty() && start.back() == '\r') start.remove_suffix(1);
  // The form, byte by byte: "HTTP/" 0-9 "." 0-9 " " 0-9 0-9 0-9, then
  // anything after a blank.
  static constexpr std::string_view kForm = "HTTP/9.9 999";
  for (size_t i = 0; i < start.size() && i < kForm.size(); ++i) {
    const char want = kForm[i];
    if (want == '9' ? !IsAsciiDigit(start[i]) : start[i] != want) return false;
  }
  return start.size() <= kForm.size() || start[kForm.size()] == ' ';
}

size_t HeadEnd(std::string_view response) {
  for (size_t at = response.find('\n'); at != std::string_view::npos;
       at = response.find('\n', at + 1)) {
    if (at + 1 < response.size() && response[at + 1] == '\n') return at + 2;
    if (at + 2 < response.size() && response[at + 1] == '\r' && response[at + 2] == '\n') {
      return at + 3;
    }
  }
  return std::string_view::npos;
}

bool IsRedirectCode(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

std::optional<HttpHead> ParseHttpHead(std::string_view head) {
  const size_t first_end = head.find('\n');
  const std::optional<int> code = StatusLineCode(head.substr(0, first_end));
  if (!code) return std::nullopt;
  HttpHead parsed;
  parsed.status = *code;
  for (size_t at = first_end; at != std::string_view::npos;) {
    ++at;
    const size_t end = head.find('\n', at);
    std::string_view line = head.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      parsed.headers.Add(line.substr(0, colon), TrimBlanksAndTabs(line.substr(colon + 1)));
    }
    at = end;
  }
  return parsed;
}

std::optional<long long> RetryAfterSeconds(const HttpHeaders& headers) {
  constexpr long long kDay = 86400;
  std::optional<std::string_view> value = headers.Find("Retry-After");
  if (!value || value->empty()) return std::nullopt;
  const std::optional<uint64_t> seconds = DecimalValueUpTo(*value, kDay);
  if (!seconds) return std::nullopt;
  return static_cast<long long>(*seconds);
}

std::optional<Url> RedirectTarget(const Url& from, std::string_view location) {
  // The fragment is the client's own; it is never sent.
  location = location.substr(0, location.find('#'));
  std::string reference;
  reference.reserve(location.size());
  for (char c : location) {
    const auto byte = static_cast<unsigned char>(c);
    // A blank or a control byte (a line end above all) could change the
    // request; such a location is refused, never cleaned.
    if (byte < 33 || byte == 127) return std::nullopt;
    if (byte > 127) {
      AppendPercentByte(byte, reference);
    } else {
      reference += c;
    }
  }
  std::string_view rest = reference;

  Url next;
  next.https = from.https;
  const size_t scheme_end = rest.find_first_of(":/?");
  if (scheme_end != std::string_view::npos && rest[scheme_end] == ':') {
    const std::string_view scheme = rest.substr(0, scheme_end);
    if (EqualsIgnoringCase(scheme, "http")) {
      next.https = false;
    } else if (EqualsIgnoringCase(scheme, "https")) {
      next.https = true;
    } else {
      return std::nullopt;  // another scheme, or a name that is none
    }
    rest.remove_prefix(scheme_end + 1);
    // "http:path" without an authority names no host.
    if (rest.substr(0, 2) != "//") return std::nullopt;
  }

  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t authority_end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    // Credentials (which would end up in the Host line and the TLS name), a
    // bad IPv6 address or port: no usable target.
    const Authority parsed = ParseAuthority(authority);
    if (!parsed.ok()) return std::nullopt;
    next.port = parsed.port.value_or(DefaultPort(next.https));
    next.host = std::string(parsed.host);
    const size_t query = rest.find('?');
    std::string path = RemoveDotSegments(rest.substr(0, query));
    if (path.empty()) path = "/";
    if (query != std::string_view::npos) path += rest.substr(query);
    next.path = std::move(path);
    return next;
  }

  // A reference on the same scheme, host and port.
  next = from;
  const std::string_view base = from.path;
  const std::string_view base_path = base.substr(0, base.find('?'));
  if (rest.empty()) return next;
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
