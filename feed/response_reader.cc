#include "feed/response_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trawlfeed {
namespace {

constexpr std::string_view kHeadersEnd = "\r\n\r\n";
constexpr std::string_view kStatusStart = "HTTP/";
// The longest chunk-size or trailer line read; real ones are a few bytes.
constexpr size_t kMaxChunkLine = 4096;
// The most digits of a length; 18 digits cannot overflow 64 bits.
constexpr size_t kMaxLengthDigits = 18;
// The most hexadecimal digits of a chunk size (2^60 - 1 at most).
constexpr size_t kMaxChunkDigits = 15;

// The values of every header line named `name` (letter case ignored) in
// `headers`, the header lines each ending in CR LF, in order.
std::vector<std::string_view> HeaderValues(std::string_view headers, std::string_view name) {
  std::vector<std::string_view> values;
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find("\r\n", at);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(at, end - at);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        EqualsIgnoringCase(line.substr(0, name.size()), name)) {
      values.push_back(TrimBlanksAndTabs(line.substr(name.size() + 1)));
    }
    at = end + 2;
  }
  return values;
}

// The parts of a comma-separated header value, each trimmed.
std::vector<std::string_view> ListItems(std::string_view value) {
  std::vector<std::string_view> items;
  size_t at = 0;
  for (;;) {
    const size_t comma = value.find(',', at);
    items.push_back(TrimBlanksAndTabs(value.substr(at, comma - at)));
    if (comma == std::string_view::npos) return items;
    at = comma + 1;
  }
}

std::optional<uint64_t> DecimalLength(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxLengthDigits) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The size of a chunk-size line (without its line end): hexadecimal digits,
// then optional blanks or tabs and a ";" extension. Nothing when the line
// has another form.
std::optional<uint64_t> ChunkSize(std::string_view line) {
  size_t digits = 0;
  uint64_t size = 0;
  while (digits < line.size() && HexValue(line[digits]) >= 0) {
    if (digits == kMaxChunkDigits) return std::nullopt;
    size = size * 16 + static_cast<uint64_t>(HexValue(line[digits]));
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  std::string_view rest = line.substr(digits);
  const size_t extension = rest.find(';');
  if (!TrimBlanksAndTabs(rest.substr(0, extension)).empty()) return std::nullopt;
  return size;
}

}  // namespace

void ResponseReader::Add(std::string_view piece) {
  raw_ += piece;
  if (framing_ == BodyFraming::kUnknown) ReadFraming();
  switch (framing_) {
    case BodyFraming::kLength: complete_ = raw_.size() - body_start_ >= length_; break;
    case BodyFraming::kChunked: DecodeChunks(); break;
    case BodyFraming::kUnknown:
    case BodyFraming::kUntilClose:
    case BodyFraming::kBadLength: break;
  }
}

void ResponseReader::ReadFraming() {
  // A response without a status line is a body alone, read to the end.
  const size_t start = std::min(raw_.size(), kStatusStart.size());
  if (std::string_view(raw_).substr(0, start) != kStatusStart.substr(0, start)) {
    framing_ = BodyFraming::kUntilClose;
    body_start_ = 0;
    return;
  }
  // Only the bytes new since the last look can complete the blank line.
  const size_t blank = raw_.find(kHeadersEnd, blank_search_from_);
  if (blank == std::string::npos) {
    blank_search_from_ = raw_.size() >= 3 ? raw_.size() - 3 : 0;
    return;
  }
  body_start_ = blank + kHeadersEnd.size();
  const size_t first_end = raw_.find("\r\n");
  const std::string_view headers =
      std::string_view(raw_).substr(first_end + 2, blank + 2 - (first_end + 2));

  const std::vector<std::string_view> codings = HeaderValues(headers, "Transfer-Encoding");
  if (!codings.empty()) {
    // The last coding applied decides; a body coded otherwise runs to the
    // end of the connection, whatever a Content-Length says.
    const std::vector<std::string_view> items = ListItems(codings.back());
    framing_ = EqualsIgnoringCase(items.back(), "chunked") ? BodyFraming::kChunked
                                                            : BodyFraming::kUntilClose;
    chunk_at_ = body_start_;
    return;
  }
  const std::vector<std::string_view> lengths = HeaderValues(headers, "Content-Length");
  if (lengths.empty()) {
    framing_ = BodyFraming::kUntilClose;
    return;
  }
  std::optional<uint64_t> length;
  for (std::string_view value : lengths) {
    for (std::string_view item : ListItems(value)) {
      const std::optional<uint64_t> one = DecimalLength(item);
      if (!one || (length && *one != *length)) {
        framing_ = BodyFraming::kBadLength;
        return;
      }
      length = one;
    }
  }
  framing_ = BodyFraming::kLength;
  length_ = *length;
}

void ResponseReader::DecodeChunks() {
  while (!broken_ && chunk_state_ != ChunkState::kDone && chunk_at_ < raw_.size()) {
    switch (chunk_state_) {
      case ChunkState::kSizeLine:
      case ChunkState::kTrailer: {
        const size_t newline = raw_.find('\n', chunk_at_);
        if (newline == std::string::npos) {
          // Too long even if a CR LF came next.
          broken_ = raw_.size() - chunk_at_ > kMaxChunkLine + 1;
          return;
        }
        std::string_view line = std::string_view(raw_).substr(chunk_at_, newline - chunk_at_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        chunk_at_ = newline + 1;
        if (line.size() > kMaxChunkLine) {
          broken_ = true;
        } else if (chunk_state_ == ChunkState::kTrailer) {
          if (line.empty()) chunk_state_ = ChunkState::kDone;
        } else if (const std::optional<uint64_t> size = ChunkSize(line)) {
          chunk_left_ = *size;
          chunk_state_ = *size == 0 ? ChunkState::kTrailer : ChunkState::kData;
        } else {
          broken_ = true;
        }
        break;
      }
      case ChunkState::kData: {
        const uint64_t take = std::min<uint64_t>(chunk_left_, raw_.size() - chunk_at_);
        decoded_.append(raw_, chunk_at_, static_cast<size_t>(take));
        chunk_at_ += static_cast<size_t>(take);
        chunk_left_ -= take;
        if (chunk_left_ == 0) chunk_state_ = ChunkState::kDataEnd;
        break;
      }
      case ChunkState::kDataEnd:
        // CR LF after the data; a bare LF is taken too.
        if (raw_[chunk_at_] == '\n') {
          ++chunk_at_;
          chunk_state_ = ChunkState::kSizeLine;
        } else if (raw_[chunk_at_] != '\r') {
          broken_ = true;
        } else if (chunk_at_ + 1 < raw_.size()) {
          broken_ = raw_[chunk_at_ + 1] != '\n';
          chunk_at_ += 2;
          chunk_state_ = ChunkState::kSizeLine;
        } else {
          return;  // the LF is still to come
        }
        break;
      case ChunkState::kDone: break;
    }
  }
  complete_ = chunk_state_ == ChunkState::kDone;
}

ResponseVerdict ResponseReader::Finish(ResponseEnd end) const {
  switch (framing_) {
    case BodyFraming::kBadLength: return ResponseVerdict::kBadLength;
    case BodyFraming::kLength: return complete_ ? ResponseVerdict::kWhole : ResponseVerdict::kCutShort;
    case BodyFraming::kChunked:
      if (complete_) return ResponseVerdict::kWhole;
      return broken_ ? ResponseVerdict::kBadLength : ResponseVerdict::kCutShort;
    case BodyFraming::kUnknown:
      // The blank line after the headers never came: there is no body.
      // Headers that announced one were cut short.
      if (const size_t first_end = raw_.find("\r\n"); first_end != std::string::npos) {
        const std::string_view headers = std::string_view(raw_).substr(first_end + 2);
        if (!HeaderValues(headers, "Content-Length").empty() ||
            !HeaderValues(headers, "Transfer-Encoding").empty()) {
          return ResponseVerdict::kCutShort;
        }
      }
      [[fallthrough]];
    case BodyFraming::kUntilClose: {
      const bool ended = end == ResponseEnd::kClosed || end == ResponseEnd::kTimedOut;
      const std::string_view body =
          framing_ == BodyFraming::kUnknown ? std::string_view()
                                            : std::string_view(raw_).substr(body_start_);
      return ended && DocumentIsComplete(body) ? ResponseVerdict::kWhole
                                               : ResponseVerdict::kCutShort;
    }
  }
  return ResponseVerdict::kCutShort;
}

std::string ResponseReader::TakeDocument() {
  switch (framing_) {
    case BodyFraming::kLength: raw_.resize(body_start_ + static_cast<size_t>(length_)); break;
    case BodyFraming::kChunked:
      raw_.resize(body_start_);
      raw_ += decoded_;
      decoded_.clear();
      break;
    case BodyFraming::kUnknown:
    case BodyFraming::kUntilClose:
    case BodyFraming::kBadLength: break;
  }
  return std::move(raw_);
}

bool DocumentIsComplete(std::string_view body) {
  struct Root {
    std::string_view open;
    std::string_view close;
  };
  static constexpr std::array<Root, 3> kRoots = {{{"<rdf:RDF", "</rdf:RDF>"},
                                                  {"<rss", "</rss>"},
                                                  {"<feed", "</feed>"}}};
  constexpr std::string_view kFollowers = " \t\r\n>/";
  size_t root_at = std::string_view::npos;
  const Root* root = nullptr;
  for (const Root& candidate : kRoots) {
    for (size_t at = body.find(candidate.open); at != std::string_view::npos && at < root_at;
         at = body.find(candidate.open, at + 1)) {
      const size_t next = at + candidate.open.size();
      if (next < body.size() && kFollowers.find(body[next]) != std::string_view::npos) {
        root_at = at;
        root = &candidate;
        break;
      }
    }
  }
  if (root == nullptr) return true;
  const size_t tag_end = body.find('>', root_at);
  if (tag_end == std::string_view::npos) return false;
  if (body[tag_end - 1] == '/') return true;  // <feed/>: nothing inside
  const size_t last = body.find_last_not_of(" \t\r\n");
  const std::string_view content = body.substr(0, last + 1);
  return content.size() >= root->close.size() &&
         content.substr(content.size() - root->close.size()) == root->close;
}

}  // namespace trawlfeed
