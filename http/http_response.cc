/*
 * Parses the head of a raw HTTP response. HeadEnd finds the blank line that closes the head,
 * StatusLineCode checks and reads the first line, and ParseHttpHead turns the status and header
 * lines into an HttpHead whose HttpHeaders keeps every field in arrival order. MayBeStatusLine
 * lets a reader reject a response from its first bytes, before a whole line has come.
 */
#include "http/http_response.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace trawlfeed {

// Duplicate names are kept, so FindAll returns each repeated header while Find gives only the
// first.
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
  // Only the bytes already present are compared, so a prefix such as "HTTP/1.1 2" passes; past
  // twelve bytes, the thirteenth must be a blank.
  for (size_t i = 0; i < start.size() && i < kForm.size(); ++i) {
    const char want = kForm[i];
    if (want == '9' ? !IsAsciiDigit(start[i]) : start[i] != want) return false;
  }
  return start.size() <= kForm.size() || start[kForm.size()] == ' ';
}

size_t HeadEnd(std::string_view response) {
  for (size_t at = response.find('\n'); at != std::string_view::npos;
       at = response.find('\n', at + 1)) {
    // For "HTTP/1.1 200 OK\r\n\r\nX" the LF at index 16 is followed by CR LF, giving 19, the index
    // of X; a trailing lone CR is not enough.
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
  // When the head has no LF, first_end is npos and the loop never runs; ++at steps past each LF,
  // and a line without a colon is skipped.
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
  // The bound handed over is one day in seconds.
  const std::optional<uint64_t> seconds = DecimalValueUpTo(*value, kDay);
  if (!seconds) return std::nullopt;
  return static_cast<long long>(*seconds);
}

}  // namespace trawlfeed
