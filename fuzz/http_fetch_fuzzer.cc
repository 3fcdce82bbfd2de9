// The response handling of one fetch, redirects and https hops included,
// against fake feed services on 127.0.0.1.
//
// The input: one settings byte, then the responses the services give, one
// per connection in turn, cut at each "\n--8<--\n". Settings bits: 1 a small
// response size limit (64 bytes; else the usual 32 MiB); 2 short waits
// (120 ms; else 10 s, so that a wait running out means a hang); 4 https hops
// go to a service that speaks no TLS (else to one that does, with the test
// certificate for "localhost" and *.craigslist.org, trusted through the
// test CA); 8 a short total time (80 ms, always shorter than a wait).
// Each response starts with a byte saying how its connection ends (low two
// bits): 0 closed once everything is sent; 1 reset once everything is
// sent; 2 reset after the first size * (byte >> 2) / 64 bytes; 3 held open
// until the fetch closes it (the fetch then waits one wait: short waits are
// used whenever a response holds).
//
// Whatever the responses, the fetch must end, with at most 11 connections;
// its outcome must be a failure with no text, or the body of its last
// connection as a plain reading of the framing gives it, and never a
// redirect nor a status outside 200-299. The first line must be a status
// line ("HTTP/" digit "." digit, blank, three digits, blank or line end);
// interim answers (1xx) before the final one are passed over; head lines end
// in LF with or without CR. The framing: a Content-Length of digits (equal
// values repeated count once) gives exactly that many body bytes, whatever
// follows; "Transfer-Encoding: chunked" gives the decoded chunks up to the
// last one and its trailer; neither gives the body up to the connection's
// clean end. Whatever the framing, a body that opens a feed root is whole
// only once that root has ended, and ends there (with the blanks after it).
// Anything else is a cut or badly framed response, which
// leads nowhere: the fetch stops there with no result, so nothing of it
// reaches the item extraction. Every connection after the first must ask for
// the host and path that the response before it named in its Location
// header, resolved against the address that answered (RFC 3986 section 5:
// absolute http or https, scheme-relative, absolute path, query, relative
// path; the fragment dropped, bytes over 127 percent-encoded; control bytes,
// blanks, credentials, other schemes refused; never empty, never the address
// just asked), after a redirect status code;
// an https hop never gives a request on a service without TLS nor for a
// host the certificate does not name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sys/tls.h"
#include "feed/feed_document.h"
#include "http/http_fetch.h"
#include "fuzz/fuzz_support.h"
#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kCut = "\n--8<--\n";
constexpr std::string_view kFirstHost = "city.example";
constexpr std::string_view kFirstPath = "/search/sss?query=bike&format=rss";

enum Settings : unsigned {
  kSmallLimit = 1,
  kShortWaits = 2,
  kNoTlsService = 4,
  kShortTotalTime = 8,
};

enum class Ending { kClose, kResetAtEnd, kResetPartway, kHold };

// One scripted connection: the bytes that go out and how it ends.
struct Scripted {
  std::string bytes;  // all of the response
  size_t sent = 0;    // how many of them go out
  Ending ending = Ending::kClose;
};

Scripted ScriptedFrom(std::string_view segment) {
  Scripted scripted;
  if (segment.empty()) return scripted;
  const unsigned char control = static_cast<unsigned char>(segment[0]);
  scripted.bytes = std::string(segment.substr(1));
  scripted.sent = scripted.bytes.size();
  scripted.ending = static_cast<Ending>(control & 3);
  if (scripted.ending == Ending::kResetPartway) {
    scripted.sent = scripted.bytes.size() * (control >> 2) / 64;
  }
  return scripted;
}

std::vector<Scripted> ScriptedResponses(std::string_view input) {
  std::vector<Scripted> responses;
  for (;;) {
    const size_t cut = input.find(kCut);
    responses.push_back(ScriptedFrom(input.substr(0, cut)));
    if (cut == std::string_view::npos) return responses;
    input.remove_prefix(cut + kCut.size());
  }
}

FakeResponse ToFake(const Scripted& scripted) {
  FakeResponse response;
  response.bytes = scripted.bytes;
  switch (scripted.ending) {
    case Ending::kClose: break;
    case Ending::kResetAtEnd:
    case Ending::kResetPartway: response.reset_after = static_cast<int>(scripted.sent); break;
    case Ending::kHold: response.hold_ms = kHoldUntilClosed; break;
  }
  return response;
}

// --- A plain reading of the responses, to check the fetch against. ---

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The header lines: from the second line to the blank line (or the end),
// each ended by LF with or without a CR before it.
std::vector<std::string_view> HeaderLines(std::string_view response) {
  std::vector<std::string_view> lines;
  size_t at = response.find('\n');
  while (at != std::string_view::npos) {
    at += 1;
    const size_t end = response.find('\n', at);
    std::string_view line = response.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the blank line
    lines.push_back(line);
    at = end;
  }
  return lines;
}

// Just behind the blank line after the head (an empty line ended by LF or
// CR LF); npos when there is none.
size_t HeadEnd(std::string_view response) {
  for (size_t at = response.find('\n'); at != std::string_view::npos;
       at = response.find('\n', at + 1)) {
    if (response.substr(at + 1, 1) == "\n") return at + 2;
    if (response.substr(at + 1, 2) == "\r\n") return at + 3;
  }
  return std::string_view::npos;
}

// The value of the first header line named `name`, blanks and tabs trimmed.
std::optional<std::string_view> Header(std::string_view response, std::string_view name) {
  for (std::string_view line : HeaderLines(response)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameIgnoringCase(line.substr(0, colon), name)) {
      continue;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
  }
  return std::nullopt;
}

// The three digits of the status code of the response's first line, or the
// empty text when it is no status line: "HTTP/", digit, ".", digit, blank,
// three digits, then a blank or the line's end (LF, a CR before it dropped).
std::string_view StatusCode(std::string_view response) {
  std::string_view line = response.substr(0, response.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto digit = [&line](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || !digit(5) || line[6] != '.' ||
      !digit(7) || line[8] != ' ' || !digit(9) || !digit(10) || !digit(11) ||
      (line.size() > 12 && line[12] != ' ')) {
    return {};
  }
  return line.substr(9, 3);
}

bool IsRedirect(std::string_view response) {
  const std::string_view code = StatusCode(response);
  return code == "301" || code == "302" || code == "303" || code == "307" || code == "308";
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Every value of the header lines named `name`, blanks and tabs trimmed.
std::vector<std::string_view> Headers(std::string_view response, std::string_view name) {
  std::vector<std::string_view> values;
  for (std::string_view line : HeaderLines(response)) {
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && SameIgnoringCase(line.substr(0, colon), name)) {
      values.push_back(Trimmed(line.substr(colon + 1)));
    }
  }
  return values;
}

// The comma-separated items of every value, trimmed.
std::vector<std::string_view> Items(const std::vector<std::string_view>& values) {
  std::vector<std::string_view> items;
  for (std::string_view value : values) {
    for (;;) {
      const size_t comma = value.find(',');
      items.push_back(Trimmed(value.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  return items;
}

// Where the document of `body` ends: the first start tag whose name, after
// any prefix, is "RDF", "rss" or "feed" is the root; it ends at the last end
// tag of its name after it (or at once when it closes itself), and the
// blanks and line ends after that belong to it. The whole body when there
// is no root; nothing when the root has not ended.
std::optional<size_t> TextDocumentEnd(std::string_view body) {
  const auto name_byte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == ':' || c == '_' || c == '-' || c == '.';
  };
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto past_blanks = [&](size_t at) {
    while (at < body.size() && blank(body[at])) ++at;
    return at;
  };
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '<') continue;
    size_t end = i + 1;
    while (end < body.size() && end - i <= 64 && name_byte(body[end])) ++end;
    if (end >= body.size() || !(blank(body[end]) || body[end] == '>' || body[end] == '/')) {
      continue;
    }
    const std::string_view name = body.substr(i + 1, end - i - 1);
    const size_t colon = name.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (local != "RDF" && local != "rss" && local != "feed") continue;
    const size_t close = body.find('>', i);
    if (close == std::string_view::npos) return std::nullopt;
    if (body[close - 1] == '/') return past_blanks(close + 1);
    const std::string end_tag = "</" + std::string(name);
    for (size_t at = body.size(); at > close;) {
      at = body.rfind(end_tag, at - 1);
      if (at == std::string_view::npos || at <= close) break;
      const size_t after = past_blanks(at + end_tag.size());
      if (after < body.size() && body[after] == '>') return past_blanks(after + 1);
    }
    return std::nullopt;
  }
  return body.size();
}

// The same for a body in UTF-16 (its byte-order mark first, or "<" as its
// first code unit): its text decides, and the end is the byte where the
// code unit of the text's end begins (the body's end behind its last one).
std::optional<size_t> DocumentEnd(std::string_view body) {
  const bool marked = body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF");
  if (!marked && !body.starts_with(std::string_view("<\0", 2)) &&
      !body.starts_with(std::string_view("\0<", 2))) {
    return TextDocumentEnd(body);
  }
  const bool big_end_first = marked ? body[0] == '\xFE' : body[0] == '\0';
  const auto unit = [&](size_t at) {
    const unsigned first = static_cast<unsigned char>(body[at]);
    const unsigned second = static_cast<unsigned char>(body[at + 1]);
    return big_end_first ? (first << 8 | second) : (second << 8 | first);
  };
  std::string text;
  std::vector<size_t> begins;  // the body's byte where each text byte's character begins
  for (size_t at = marked ? 2 : 0; at < body.size();) {
    const size_t begin = at;
    unsigned code = 0xFFFD;
    if (at + 1 < body.size()) {
      code = unit(at);
      at += 2;
      if (code >= 0xD800 && code <= 0xDFFF) {
        const bool paired = code <= 0xDBFF && at + 1 < body.size() && unit(at) >= 0xDC00 &&
                            unit(at) <= 0xDFFF;
        code = paired ? 0x10000 + ((code - 0xD800) << 10) + (unit(at) - 0xDC00) : 0xFFFD;
        if (paired) at += 2;
      }
    } else {
      at = body.size();  // a last odd byte
    }
    std::string bytes;
    if (code < 0x80) {
      bytes = {static_cast<char>(code)};
    } else if (code < 0x800) {
      bytes = {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
      bytes = {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
               static_cast<char>(0x80 | (code & 0x3F))};
    } else {
      bytes = {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
               static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    text += bytes;
    begins.insert(begins.end(), bytes.size(), begin);
  }
  const std::optional<size_t> end = TextDocumentEnd(text);
  if (!end) return std::nullopt;
  return *end < text.size() ? begins[*end] : body.size();
}

enum class Framed { kWhole, kCut, kBad };

struct Reading {
  Framed framed = Framed::kCut;
  std::string document;  // when whole
};

// The chunks of `body` decoded; kCut when they stop before the last chunk
// and the end of its trailer, kBad when a size line or a chunk's end cannot
// be read.
Reading Dechunked(std::string_view body) {
  constexpr size_t kMaxLine = 4096;
  Reading reading;
  std::string decoded;
  auto line_at = [&](size_t at, std::string_view* line, size_t* after) -> Framed {
    const size_t newline = body.find('\n', at);
    if (newline == std::string_view::npos) {
      return body.size() - at > kMaxLine + 1 ? Framed::kBad : Framed::kCut;
    }
    *line = body.substr(at, newline - at);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    *after = newline + 1;
    return line->size() > kMaxLine ? Framed::kBad : Framed::kWhole;
  };
  size_t at = 0;
  for (;;) {
    std::string_view line;
    const Framed got = line_at(at, &line, &at);
    if (got != Framed::kWhole) return {got, {}};
    std::string_view digits = line.substr(0, line.find(';'));
    digits = Trimmed(digits);
    // Blanks may follow the digits but never precede them.
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return {Framed::kBad, {}};
    if (digits.empty() || digits.size() > 15) return {Framed::kBad, {}};
    uint64_t size = 0;
    for (char c : digits) {
      const char lower = Lower(c);
      int value = -1;
      if (lower >= '0' && lower <= '9') value = lower - '0';
      if (lower >= 'a' && lower <= 'f') value = lower - 'a' + 10;
      if (value < 0) return {Framed::kBad, {}};
      size = size * 16 + static_cast<uint64_t>(value);
    }
    if (size == 0) break;
    if (body.size() - at < size) return {Framed::kCut, {}};
    decoded += body.substr(at, static_cast<size_t>(size));
    at += static_cast<size_t>(size);
    if (at == body.size()) return {Framed::kCut, {}};
    if (body[at] == '\n') {
      at += 1;
    } else if (body[at] != '\r') {
      return {Framed::kBad, {}};
    } else if (at + 1 == body.size()) {
      return {Framed::kCut, {}};
    } else if (body[at + 1] != '\n') {
      return {Framed::kBad, {}};
    } else {
      at += 2;
    }
  }
  for (;;) {  // the trailer, up to an empty line
    std::string_view line;
    const Framed got = line_at(at, &line, &at);
    if (got != Framed::kWhole) return {got, {}};
    if (line.empty()) break;
  }
  reading.framed = Framed::kWhole;
  reading.document = std::move(decoded);
  return reading;
}

// How the fetch must read the response of `scripted`: whole (and what it
// hands on), cut short, or badly framed.
Reading Read(const Scripted& scripted, unsigned settings) {
  std::string_view received = std::string_view(scripted.bytes).substr(0, scripted.sent);
  // Whether receiving ended in order: the server closed, or stopped sending
  // for a wait; not a reset, and not the total time running out.
  bool clean_end = false;
  switch (scripted.ending) {
    case Ending::kClose: clean_end = true; break;
    case Ending::kResetAtEnd:
    case Ending::kResetPartway: break;
    case Ending::kHold: clean_end = (settings & kShortTotalTime) == 0; break;
  }
  // The first line must be a status line; interim answers (1xx) before
  // the final one are passed over.
  size_t head_end = std::string_view::npos;
  for (;;) {
    if (received.find('\n') == std::string_view::npos) return {Framed::kCut, {}};
    const std::string_view code = StatusCode(received);
    if (code.empty()) return {Framed::kBad, {}};
    head_end = HeadEnd(received);
    if (head_end == std::string_view::npos) return {Framed::kCut, {}};
    if (code[0] != '1') break;
    received.remove_prefix(head_end);
  }
  const std::string_view head = received.substr(0, head_end);
  const std::string_view body = received.substr(head_end);
  const std::vector<std::string_view> codings = Headers(head, "Transfer-Encoding");
  const std::vector<std::string_view> lengths = Headers(head, "Content-Length");
  Reading reading;
  std::string framed_body;
  if (!codings.empty() && SameIgnoringCase(Items({codings.back()}).back(), "chunked")) {
    reading = Dechunked(body);
    if (reading.framed != Framed::kWhole) return reading;
    framed_body = reading.document;
  } else if (codings.empty() && !lengths.empty()) {
    std::optional<std::string_view> length;
    for (std::string_view item : Items(lengths)) {
      std::string_view digits = item;
      while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
      if (!AllDigits(item) || item.size() > 18 || (length && *length != digits)) {
        return {Framed::kBad, {}};
      }
      length = digits;
    }
    const uint64_t size = std::stoull(std::string(*length));
    if (body.size() < size) return {Framed::kCut, {}};
    framed_body = std::string(body.substr(0, static_cast<size_t>(size)));
  } else {
    if (!clean_end) return {Framed::kCut, {}};
    framed_body = std::string(body);
  }
  // Whatever the framing, a feed is whole only once its root has ended.
  const std::optional<size_t> end = DocumentEnd(framed_body);
  if (!end) return {Framed::kCut, {}};
  reading.framed = Framed::kWhole;
  reading.document = framed_body.substr(0, *end);
  return reading;
}

struct Hop {
  bool https = false;
  std::string host;
  std::string path;  // with its query
  int port = 80;

  // What the Host line names: the host, and the port when it is not the
  // scheme's own.
  std::string HostLine() const {
    return port == (https ? 443 : 80) ? host : host + ":" + std::to_string(port);
  }
};

// `path` with "." and ".." segments resolved, segment by segment.
std::string WithoutDots(const std::string& path) {
  std::vector<std::string> segments;
  size_t at = 0;
  const bool absolute = !path.empty() && path[0] == '/';
  if (absolute) at = 1;
  bool ends_in_folder = path.empty() || path.back() == '/';
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const std::string segment =
        path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    const bool last = slash == std::string::npos;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) ends_in_folder = true;
    } else if (segment == ".") {
      if (last) ends_in_folder = true;
    } else if (!last || !segment.empty()) {
      segments.push_back(segment);
      if (last) ends_in_folder = false;
    }
    if (last) break;
    at = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += "/";
    out += segments[i];
  }
  if (ends_in_folder && !segments.empty()) out += "/";
  return out;
}

// Where a redirect from `from` with the Location value `location` leads.
std::optional<Hop> NextHop(const Hop& from, std::string_view location) {
  std::string ref;
  for (char c : location.substr(0, location.find('#'))) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte == 127) return std::nullopt;
    if (byte >= 128) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      ref += hex;
    } else {
      ref += c;
    }
  }
  Hop next = from;
  std::string rest = ref;
  const size_t colon = rest.find(':');
  if (colon != std::string::npos && rest.find_first_of("/?") > colon) {
    const std::string scheme = rest.substr(0, colon);
    if (SameIgnoringCase(scheme, "http")) {
      next.https = false;
    } else if (SameIgnoringCase(scheme, "https")) {
      next.https = true;
    } else {
      return std::nullopt;
    }
    rest = rest.substr(colon + 1);
    if (rest.rfind("//", 0) != 0) return std::nullopt;
  }
  std::string query;
  if (rest.rfind("//", 0) == 0) {
    rest = rest.substr(2);
    const size_t end = rest.find_first_of("/?");
    std::string authority = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end);
    if (authority.find('@') != std::string::npos) return std::nullopt;
    next.port = next.https ? 443 : 80;
    // The port: after the last ":" that follows any "]".
    const size_t bracket = authority.rfind(']');
    const size_t port_colon = authority.rfind(':');
    if (!authority.empty() && authority[0] == '[' &&
        (bracket == std::string::npos ||
         (bracket + 1 < authority.size() && authority[bracket + 1] != ':'))) {
      return std::nullopt;
    }
    if (port_colon != std::string::npos &&
        (bracket == std::string::npos || port_colon > bracket)) {
      const std::string port = authority.substr(port_colon + 1);
      if (!port.empty()) {
        if (!AllDigits(port) || port.size() > 5) return std::nullopt;
        const int value = std::stoi(port);
        if (value < 1 || value > 65535) return std::nullopt;
        next.port = value;
      }
      authority = authority.substr(0, port_colon);
    }
    if (authority.empty() || authority == "[]") return std::nullopt;
    next.host = authority;
    const size_t q = rest.find('?');
    if (q != std::string::npos) query = rest.substr(q);
    const std::string path = WithoutDots(rest.substr(0, q));
    next.path = (path.empty() ? "/" : path) + query;
    return next;
  }
  if (rest.empty()) return next;
  const size_t q = rest.find('?');
  if (q != std::string::npos) query = rest.substr(q);
  const std::string ref_path = rest.substr(0, q);
  const std::string base_path = from.path.substr(0, from.path.find('?'));
  std::string path;
  if (ref_path.empty()) {
    path = base_path;
  } else if (ref_path[0] == '/') {
    path = WithoutDots(ref_path);
  } else {
    path = WithoutDots(base_path.substr(0, base_path.rfind('/') + 1) + ref_path);
  }
  next.path = (path.empty() ? "/" : path) + query;
  return next;
}

// True when the test certificate certainly does not name `host`.
bool CertificateCannotName(std::string_view host) {
  std::string lower;
  for (char c : host) lower += Lower(c);
  return lower.find("localhost") == std::string::npos &&
         lower.find("craigslist") == std::string::npos;
}

// --- The services. ---

// The host and path of a request the fetch sent.
struct Asked {
  std::string host;
  std::string path;
};

Asked AskedBy(const std::string& request) {
  Asked asked;
  asked.path = FakeRequestPath(request);
  const std::string_view host_line = "\r\nHost: ";
  const size_t at = request.find(host_line);
  if (at != std::string::npos) {
    const size_t start = at + host_line.size();
    asked.host = request.substr(start, request.find("\r\n", start) - start);
  }
  return asked;
}

// What the services answer and what they were asked, for the current
// input, whichever service a connection reached.
struct Exchange {
  std::mutex mutex;
  std::vector<FakeResponse> responses;
  std::vector<std::string> requests;
};

Exchange& TheExchange() {
  static Exchange exchange;
  return exchange;
}

// The host of the request that Settle sends.
constexpr std::string_view kSettleHost = "settle.fuzz.invalid";

FakeResponse Respond(const std::string& request, const std::string&) {
  // A TLS handshake that reached the service without TLS is read as a
  // request once the fetch gave up on it: not one of the fetch's requests.
  if (request.rfind("GET ", 0) != 0) return FakeResponse();
  if (AskedBy(request).host == kSettleHost) return FakeResponse();
  Exchange& exchange = TheExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  FakeResponse response;  // past the list: closed with nothing sent
  if (exchange.requests.size() < exchange.responses.size()) {
    response = exchange.responses[exchange.requests.size()];
  }
  exchange.requests.push_back(request);
  return response;
}

std::string CertFile(const char* name) {
  return std::string(TRAWLFEED_SOURCE_DIR) + "/testing/certs/" + name;
}

// The services, made afresh every kInputsPerService inputs. One per input
// would leave a listening port and the closed ends of its connections
// behind every time, and the system would run out of ports within minutes;
// one for the whole run would keep every request it ever received.
constexpr int kInputsPerService = 10000;

struct Services {
  std::unique_ptr<FakeFeedService> plain;  // speaks no TLS
  std::unique_ptr<FakeFeedService> tls;    // TLS for a handshake, else plain
  std::shared_ptr<const TrustAnchors> trust;
};

std::shared_ptr<const TrustAnchors> TestCa() {
  std::optional<TrustAnchors> anchors = LoadTrustAnchors(CertFile("ca.ca.pem"));
  Check(anchors.has_value(), "the test CA did not load");
  return std::make_shared<const TrustAnchors>(std::move(*anchors));
}

Services& TheServices() {
  // Loaded first: the TLS library's own clean-up at exit is then set up
  // before the services', which therefore runs first and stops the
  // services' threads while their TLS state can still be freed.
  static const std::shared_ptr<const TrustAnchors> trust = TestCa();
  static Services services;
  static int inputs = 0;
  if (!services.plain || ++inputs == kInputsPerService) {
    inputs = 0;
    services.plain.reset();
    services.tls.reset();
    services.plain = std::make_unique<FakeFeedService>();
    services.tls = std::make_unique<FakeFeedService>();
    Check(services.plain->ok() && services.tls->ok(), "the fake feed services did not start");
    Check(FakeTlsSupported(), "the fake feed service has no TLS here");
    services.tls->SetTls(FakeTlsIdentity{CertFile("good.pem"), CertFile("server.key")});
    services.plain->SetResponder(Respond);
    services.tls->SetResponder(Respond);
    services.trust = trust;
  }
  return services;
}

int ConnectionsSoFar(const Services& services) {
  return services.plain->Connections() + services.tls->Connections();
}

// Returns once both services are done with every connection made so far:
// each serves its connections in order, so once a request of its own got
// its answer, the fetch's connections have all been served (a fetch that
// gave up on one may leave its request to be read after it returned).
// Makes one connection to each.
void Settle(const Services& services) {
  for (const FakeFeedService* service : {services.plain.get(), services.tls.get()}) {
    HttpFetchOptions options;
    options.connect_to = ConnectTarget{"127.0.0.1", service->port()};
    options.timeout_ms = 10000;
    HttpGetDocument(kSettleHost, "/", options);
  }
}

void FuzzOne(std::string_view input) {
  unsigned settings = 0;
  if (!input.empty()) {
    settings = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
  }
  const std::vector<Scripted> scripted = ScriptedResponses(input);
  bool holds = false;
  for (const Scripted& s : scripted) holds = holds || s.ending == Ending::kHold;

  HttpFetchOptions options;
  options.max_response_bytes = (settings & kSmallLimit) != 0 ? 64 : int64_t{32} << 20;
  // The services send and close at once; a long wait means a hang. A wait
  // that must run out (a held connection, a handshake that the service
  // without TLS never answers) is short.
  options.timeout_ms = (settings & (kShortWaits | kNoTlsService)) != 0 || holds ? 120 : 10000;
  if ((settings & kShortTotalTime) != 0) options.total_time_ms = 80;

  Services& services = TheServices();
  Exchange& exchange = TheExchange();
  {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    exchange.responses.clear();
    for (const Scripted& s : scripted) exchange.responses.push_back(ToFake(s));
    exchange.requests.clear();
  }
  options.connect_to = ConnectTarget{"127.0.0.1", services.plain->port()};
  options.connect_to_tls = ConnectTarget{
      "127.0.0.1", ((settings & kNoTlsService) != 0 ? services.plain : services.tls)->port()};
  options.trust = services.trust;
  // The feed's own rule; the model above has one written apart from it.
  options.document_end = FeedDocumentEnd;
  const int connections_before = ConnectionsSoFar(services);

  const HttpDocument document = HttpGetDocument(kFirstHost, kFirstPath, options);
  const std::string& result = document.response.body;
  const bool read = document.outcome.ok();
  // A refusal comes with its page, for what it may say.
  const bool refused = document.outcome.failure == FailureKind::kHttpStatus;
  Check(read || refused || result.empty(), "a failure with a text", result);
  Settle(services);
  const int connections = ConnectionsSoFar(services) - connections_before - 2;

  std::vector<std::string> requests;
  {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    requests = exchange.requests;
  }
  // HTTP_FETCH_FUZZ_TRACE=1 shows what each input did, for replaying one.
  static const bool trace = std::getenv("HTTP_FETCH_FUZZ_TRACE") != nullptr;
  if (trace) {
    std::fprintf(stderr, "settings %u: %zu connections, %zu requests, result %zu bytes\n", settings,
                 static_cast<size_t>(connections), requests.size(), result.size());
    for (const std::string& request : requests) {
      std::fprintf(stderr, "  %s\n",
                   Escaped(request.substr(0, request.find("\r\nUser-Agent"))).c_str());
    }
  }
  Check(connections <= 1 + kMaxRedirects, "the fetch made more than 11 connections");
  Check(requests.size() <= 1 + kMaxRedirects, "the fetch made more than 11 requests");
  const Scripted none;
  const auto nth = [&](size_t i) -> const Scripted& {
    return i < scripted.size() ? scripted[i] : none;
  };

  // Each request against the hop the response before it named.
  Hop hop{false, std::string(kFirstHost), std::string(kFirstPath)};
  bool https_may_work = true;  // the hop before the current one, when https
  for (size_t i = 0; i < requests.size(); ++i) {
    const Asked asked = AskedBy(requests[i]);
    Check(asked.host == hop.HostLine() && asked.path == hop.path,
          "a request for another host or path than the redirect named", requests[i]);
    Check(https_may_work, "an https hop got through without working TLS", requests[i]);
    if (i + 1 == requests.size()) break;
    const Scripted& before = nth(i);
    const std::string_view sent = std::string_view(before.bytes).substr(0, before.sent);
    Check(Read(before, settings).framed == Framed::kWhole,
          "a response cut short or badly framed was followed", sent);
    Check(IsRedirect(sent), "a connection after a response that is no redirect", sent);
    const std::optional<std::string_view> location = Header(sent, "Location");
    Check(location.has_value(), "a redirect without a Location was followed", sent);
    Check(!location->empty(), "a redirect with an empty Location was followed", sent);
    const std::optional<Hop> next = NextHop(hop, *location);
    Check(next.has_value(), "a redirect to an unusable Location was followed", sent);
    Check(next->https != hop.https || next->port != hop.port || next->path != hop.path ||
              !SameIgnoringCase(next->host, hop.host),
          "a redirect to the address just asked was followed", sent);
    hop = *next;
    https_may_work =
        !hop.https || ((settings & kNoTlsService) == 0 && !CertificateCannotName(hop.host));
  }

  if (requests.empty()) {
    Check(!read, "a result without any request");
    return;
  }
  const Scripted& last = nth(requests.size() - 1);
  const Reading reading = Read(last, settings);
  if (reading.framed != Framed::kWhole) {
    Check(!read, "a response cut short or badly framed gave a result", result);
  }
  if (refused) {
    Check(reading.framed == Framed::kWhole, "a response cut short or badly framed was a refusal",
          result);
    Check(result == reading.document, "a refusal's page is not its body as its framing gives it",
          result);
  }
  if (!read) return;
  const int status = document.response.status;
  Check(!IsRedirectCode(status), "a redirect was returned as the result", result);
  Check(status >= 200 && status <= 299, "a refusal was returned as the result", result);
  Check(static_cast<int64_t>(result.size()) <= options.max_response_bytes,
        "a response past the limit was returned", result);
  Check(result == reading.document, "the result is not the last body as its framing gives it",
        result);

}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
