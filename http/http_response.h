// The parts of an HTTP response that the client reads: the status line and
// header lines, parsed once into an HttpHead, and where a redirect leads.
#ifndef TRAWLFEED_HTTP_HTTP_RESPONSE_H_
#define TRAWLFEED_HTTP_HTTP_RESPONSE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/url.h"

namespace trawlfeed {

// Where the document in a body ends, for bodies whose own end the framing
// does not show well enough (the caller knows the documents it reads): the
// length of the document, or nothing when it has not ended yet (the answer
// was cut short). What follows the document's end is no part of it.
using DocumentEndRule = std::function<std::optional<size_t>(std::string_view body)>;

// One header line of a response: its name as sent and its value, the
// blanks and tabs around the value removed.
struct HttpHeaderField {
  std::string name;
  std::string value;

  bool operator==(const HttpHeaderField&) const = default;
};

// The header lines of a response in the order received.
class HttpHeaders {
 public:
  void Add(std::string_view name, std::string_view value);

  // The value of the first line named `name` (letter case of A-Z ignored);
  // nothing when there is none.
  std::optional<std::string_view> Find(std::string_view name) const;

  // The values of every line named `name`, in order.
  std::vector<std::string_view> FindAll(std::string_view name) const;

  const std::vector<HttpHeaderField>& fields() const { return fields_; }

 private:
  std::vector<HttpHeaderField> fields_;
};

// The head of a response: the code of its status line and its headers.
struct HttpHead {
  int status = 0;
  HttpHeaders headers;
};

// One answer as the client hands it on: its status code, its headers, its
// body (decoded from chunks, cut to its Content-Length or to where the
// document ends) and the address that gave it, against which the document's
// relative links resolve. Nothing of the head is in the body.
struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  Url address;
};

// The three-digit status code of `line` (the first line of a response,
// without its line end; a CR at its end is dropped): "HTTP/1.1 301 Moved
// Permanently" gives 301. Nothing when the line is not exactly "HTTP/", a
// digit, ".", a digit, a blank, three digits, then a blank or the line's
// end.
std::optional<int> StatusLineCode(std::string_view line);

// True when `start` (the first bytes of a response, no LF among them) may
// still become a status line as StatusLineCode reads it.
bool MayBeStatusLine(std::string_view start);

// Where the body starts: just behind the blank line that ends the head
// (an empty line, ended by CR LF or by a bare LF); npos when it has not
// come.
size_t HeadEnd(std::string_view response);

// Reads `head` (a response's status line and header lines, each ended by
// CR LF or a bare LF, up to the blank line or the end of `head`): the
// status code and every header line that has a ":" (the name is what comes
// before it). Nothing when the first line is not a status line.
std::optional<HttpHead> ParseHttpHead(std::string_view head);

// True for the codes of a redirect that names its target in a Location
// header: 301, 302, 303, 307 and 308.
bool IsRedirectCode(int code);

// The seconds of a "Retry-After" header when its value is digits alone (an
// HTTP date gives nothing); values past a day are given as a day.
std::optional<long long> RetryAfterSeconds(const HttpHeaders& headers);

// How receiving a response ended.
enum class ResponseEnd {
  kClosed,    // the server closed the connection in order (TLS: close_notify)
  kTimedOut,  // nothing more arrived for one wait; the connection stayed open
  kFailed,    // reset, a receive error, or a TLS stream that ended unannounced
  kOutOfTime  // the fetch's total time ran out while data was arriving
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_HTTP_RESPONSE_H_
