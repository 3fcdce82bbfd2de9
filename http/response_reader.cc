#include "http/response_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/text_search.h"

namespace trawlfeed {
namespace {

// The longest status line waited for; real ones are a few dozen bytes.
constexpr size_t kMaxStatusLine = 4096;
// The longest chunk-size or trailer line read; real ones are a few bytes.
constexpr size_t kMaxChunkLine = 4096;
// The most digits of a length; 18 digits cannot overflow 64 bits.
constexpr size_t kMaxLengthDigits = 18;
// The most hexadecimal digits of a chunk size (2^60 - 1 at most).
constexpr size_t kMaxChunkDigits = 15;

// The values of every header line named `name` (letter case ignored) in
// the head `head`, in order.
std::vector<std::string_view> HeaderValues(std::string_view head, std::string_view name) {
  std::vector<std::string_view> values;
  ForEachHeaderLine(head, [&](std::string_view line) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        EqualsIgnoringCase(line.substr(0, name.size()), name)) {
      values.push_back(TrimBlanksAndTabs(line.substr(name.size() + 1)));
    }
  });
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

bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsTagNameEnd(char c) { return IsBlankOrLineEnd(c) || c == '>' || c == '/'; }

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
  received_ += static_cast<int64_t>(piece.size());
  raw_ += piece;
  if (framing_ == BodyFraming::kUnknown) ReadFraming();
  switch (framing_) {
    case BodyFraming::kLength: complete_ = raw_.size() - body_start_ >= length_; break;
    case BodyFraming::kChunked: DecodeChunks(); break;
    case BodyFraming::kUnknown:
    case BodyFraming::kUntilClose:
    case BodyFraming::kBadLength:
    case BodyFraming::kBadAnswer: break;
  }
}

void ResponseReader::ReadFraming() {
  for (;;) {
    // The first line must be a status line; anything else is no answer to
    // read, and is known as soon as its first bytes differ.
    const size_t first_end = raw_.find('\n');
    const std::string_view first_line = std::string_view(raw_).substr(0, first_end);
    if (first_end == std::string::npos ? !MayBeStatusLine(first_line) ||
                                             first_line.size() > kMaxStatusLine
                                       : !HttpStatusCode(raw_)) {
      framing_ = BodyFraming::kBadAnswer;
      complete_ = true;
      return;
    }
    // Only the bytes new since the last look can complete the blank line.
    const size_t head_end = HeadEnd(std::string_view(raw_).substr(blank_search_from_));
    if (head_end == std::string::npos) {
      blank_search_from_ = raw_.size() >= 2 ? raw_.size() - 2 : 0;
      return;
    }
    body_start_ = blank_search_from_ + head_end;
    blank_search_from_ = 0;
    // An interim answer (1xx) comes before the final one: it is passed over.
    const int code = *HttpStatusCode(raw_);
    if (code >= 100 && code <= 199) {
      raw_.erase(0, body_start_);
      body_start_ = 0;
      continue;
    }
    break;
  }
  const std::string_view head = std::string_view(raw_).substr(0, body_start_);

  const std::vector<std::string_view> codings = HeaderValues(head, "Transfer-Encoding");
  if (!codings.empty()) {
    // The last coding applied decides; a body coded otherwise runs to the
    // end of the connection, whatever a Content-Length says.
    const std::vector<std::string_view> items = ListItems(codings.back());
    framing_ = EqualsIgnoringCase(items.back(), "chunked") ? BodyFraming::kChunked
                                                            : BodyFraming::kUntilClose;
    chunk_at_ = body_start_;
    return;
  }
  const std::vector<std::string_view> lengths = HeaderValues(head, "Content-Length");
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

std::string_view ResponseReader::Body() const {
  switch (framing_) {
    case BodyFraming::kLength:
      return std::string_view(raw_).substr(body_start_, static_cast<size_t>(length_));
    case BodyFraming::kChunked: return decoded_;
    case BodyFraming::kUntilClose: return std::string_view(raw_).substr(body_start_);
    case BodyFraming::kUnknown:
    case BodyFraming::kBadLength:
    case BodyFraming::kBadAnswer: break;
  }
  return std::string_view();
}

ResponseVerdict ResponseReader::Finish(ResponseEnd end) const {
  switch (framing_) {
    case BodyFraming::kBadAnswer: return ResponseVerdict::kBadAnswer;
    case BodyFraming::kBadLength: return ResponseVerdict::kBadLength;
    case BodyFraming::kUnknown:
      // The blank line after the head never came: the answer was cut
      // short, whatever its head announced.
      return ResponseVerdict::kCutShort;
    case BodyFraming::kLength:
      if (!complete_) return ResponseVerdict::kCutShort;
      break;
    case BodyFraming::kChunked:
      if (!complete_) return broken_ ? ResponseVerdict::kBadLength : ResponseVerdict::kCutShort;
      break;
    case BodyFraming::kUntilClose:
      if (end != ResponseEnd::kClosed && end != ResponseEnd::kTimedOut) {
        return ResponseVerdict::kCutShort;
      }
      break;
  }
  // Whatever the framing says, a feed is whole only when its root ends.
  return DocumentEnd(Body()) ? ResponseVerdict::kWhole : ResponseVerdict::kCutShort;
}

std::string ResponseReader::TakeDocument() {
  std::string document = raw_.substr(0, body_start_);
  const std::string_view body = Body();
  document += body.substr(0, DocumentEnd(body).value_or(body.size()));
  raw_.clear();
  raw_.shrink_to_fit();
  decoded_.clear();
  decoded_.shrink_to_fit();
  return document;
}

namespace {

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '_' || c == '-' || c == '.';
}

// The root's name when a start tag with a feed's root name begins at `at`
// ("<" then a name whose part after its last ":" is "RDF", "rss" or "feed",
// then a blank, a tab, a line end, ">" or "/"); empty otherwise.
std::string_view RootNameAt(std::string_view body, size_t at) {
  constexpr size_t kLongestName = 64;
  size_t end = at + 1;
  while (end < body.size() && end - at <= kLongestName && IsNameByte(body[end])) ++end;
  if (end >= body.size() || !IsTagNameEnd(body[end])) return {};
  const std::string_view name = body.substr(at + 1, end - at - 1);
  const size_t colon = name.rfind(':');
  const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  return local == "RDF" || local == "rss" || local == "feed" ? name : std::string_view();
}

}  // namespace

std::optional<size_t> DocumentEnd(std::string_view body) {
  size_t root_at = std::string_view::npos;
  std::string_view root;
  for (size_t at = FindByteNear(body, '<', 0); at != std::string_view::npos;
       at = FindByteNear(body, '<', at + 1)) {
    // Of a run of "<" only the last can start a tag.
    if (at + 1 < body.size() && body[at + 1] == '<') at = EndOfRun(body, at + 1, '<') - 1;
    root = RootNameAt(body, at);
    if (!root.empty()) {
      root_at = at;
      break;
    }
  }
  if (root_at == std::string_view::npos) return body.size();
  const size_t tag_end = body.find('>', root_at);
  if (tag_end == std::string_view::npos) return std::nullopt;
  if (body[tag_end - 1] == '/') {  // <feed/>: nothing inside
    size_t next = tag_end + 1;
    while (next < body.size() && IsBlankOrLineEnd(body[next])) ++next;
    return next;
  }
  // The last end tag of the root's name ends it, so that one inside an
  // item's CDATA cannot end it early.
  const std::string close = "</" + std::string(root);
  for (size_t at = body.rfind(close); at != std::string_view::npos && at > tag_end;
       at = body.rfind(close, at - 1)) {
    size_t next = at + close.size();
    while (next < body.size() && IsBlankOrLineEnd(body[next])) ++next;
    if (next < body.size() && body[next] == '>') {
      for (++next; next < body.size() && IsBlankOrLineEnd(body[next]);) ++next;
      return next;
    }
  }
  return std::nullopt;
}

}  // namespace trawlfeed
