#include "http/response_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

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
  return DecimalValue(digits, kMaxLengthDigits);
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

ResponseReader ResponseReader::CappedAt(size_t body_cap) {
  ResponseReader reader;
  reader.body_cap_ = body_cap;
  return reader;
}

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
  if (body_cap_ && head_ && (framing_ == BodyFraming::kBadLength || Body().size() >= *body_cap_)) {
    complete_ = true;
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
                                       : !StatusLineCode(first_line)) {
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
    // The head, read once; its first line is a status line.
    head_ = ParseHttpHead(std::string_view(raw_).substr(0, body_start_));
    // An interim answer (1xx) comes before the final one: it is passed over.
    if (head_->status >= 100 && head_->status <= 199) {
      head_.reset();
      raw_.erase(0, body_start_);
      body_start_ = 0;
      continue;
    }
    break;
  }
  const HttpHeaders& headers = head_->headers;
  const std::vector<std::string_view> codings = headers.FindAll("Transfer-Encoding");
  if (!codings.empty()) {
    // The last coding applied decides; a body coded otherwise runs to the
    // end of the connection, whatever a Content-Length says.
    const std::vector<std::string_view> items = ListItems(codings.back());
    framing_ = EqualsIgnoringCase(items.back(), "chunked") ? BodyFraming::kChunked
                                                            : BodyFraming::kUntilClose;
    chunk_at_ = body_start_;
    return;
  }
  const std::vector<std::string_view> lengths = headers.FindAll("Content-Length");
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
  if (body_cap_ && head_) return ResponseVerdict::kWhole;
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
  // Whatever the framing says, a document is whole only when it has ended.
  return DocumentEnd(Body()) ? ResponseVerdict::kWhole : ResponseVerdict::kCutShort;
}

std::optional<size_t> ResponseReader::DocumentEnd(std::string_view body) const {
  if (!document_end_) return body.size();
  const std::optional<size_t> end = document_end_(body);
  if (end && *end > body.size()) return body.size();
  return end;
}

HttpResponse ResponseReader::TakeResponse() {
  HttpResponse response;
  std::string_view body = Body();
  if (body_cap_) body = body.substr(0, *body_cap_);
  response.body = std::string(body.substr(0, DocumentEnd(body).value_or(body.size())));
  if (head_) {
    response.status = head_->status;
    response.headers = std::move(head_->headers);
  }
  head_.reset();
  raw_.clear();
  raw_.shrink_to_fit();
  decoded_.clear();
  decoded_.shrink_to_fit();
  return response;
}

}  // namespace trawlfeed
