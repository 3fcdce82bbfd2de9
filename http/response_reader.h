// Receiving one HTTP response: pieces go in as they arrive, and the
// response's framing says when it is whole. The first line must be a
// status line; interim answers (1xx) before the final one are passed over.
// Header lines end in CR LF or a bare LF. With Content-Length, that many
// body bytes (reading may end as soon as they are in); with
// "Transfer-Encoding: chunked", the chunks up to the last (zero) one,
// decoded; with neither, the connection's end. Whatever the framing, when
// the reader was given a DocumentEndRule, a body is whole only once the
// rule finds its document's end, and what follows that end is dropped.
// Anything else is a response cut short, so that no half listing is ever
// taken for a whole one. The head is parsed once, when it has arrived.
// A reader with a body cap is for answers whose head alone counts (the
// answer to a POST): see ResponseReader::CappedAt.
#ifndef TRAWLFEED_HTTP_RESPONSE_READER_H_
#define TRAWLFEED_HTTP_RESPONSE_READER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/http_response.h"

namespace trawlfeed {

// How a response's body is framed, as its headers say.
enum class BodyFraming {
  kUnknown,     // the headers have not all arrived yet
  kLength,      // a Content-Length of digits alone (equal values repeated count once)
  kChunked,     // Transfer-Encoding whose last coding is "chunked"
  kUntilClose,  // neither: the body runs until the connection ends
  kBadLength,   // a Content-Length that is not a plain number, or values that differ
  kBadAnswer,   // the first line is not a status line
};

// The verdict on a response once receiving has ended.
enum class ResponseVerdict { kWhole, kCutShort, kBadLength, kBadAnswer };

class ResponseReader {
 public:
  // A reader whose bodies end as their framing says, and, with
  // `document_end`, where that rule finds their document's end.
  explicit ResponseReader(DocumentEndRule document_end = nullptr)
      : document_end_(std::move(document_end)) {}

  // A reader for an answer whose head alone counts: it is complete once
  // the final head has come and its body holds `body_cap` bytes (or the
  // framing shows the body whole, or unreadable, before that), and Finish
  // judges it whole as soon as that head has come, however its body ends.
  // Its body is what came of it, at most `body_cap` bytes.
  static ResponseReader CappedAt(size_t body_cap);

  // Takes the next piece received.
  void Add(std::string_view piece);

  // True once the framing shows the whole response is in (the body of a
  // Content-Length, or the last chunk and the trailer after it), or that it
  // is no answer at all. Nothing more need be received then.
  bool complete() const { return complete_; }

  // The framing, once the headers have arrived.
  BodyFraming framing() const { return framing_; }

  // The number of bytes received so far, interim answers included.
  int64_t received() const { return received_; }

  // Judges the response once receiving has ended as `end` says.
  ResponseVerdict Finish(ResponseEnd end) const;

  // The answer to hand on once Finish said kWhole: the status code and
  // headers of the final answer, and its body: exactly Content-Length
  // bytes, or the chunks decoded, or all that came; up to the document's
  // end when the reader has a DocumentEndRule. Its address is left empty.
  HttpResponse TakeResponse();

 private:
  void ReadFraming();
  void DecodeChunks();
  // The body as the framing gives it (empty before the head has ended).
  std::string_view Body() const;
  // Where the document of `body` ends: by the rule, or at the body's end.
  std::optional<size_t> DocumentEnd(std::string_view body) const;

  DocumentEndRule document_end_;
  std::optional<size_t> body_cap_;
  std::optional<HttpHead> head_;  // the final answer's, once it has come
  int64_t received_ = 0;
  std::string raw_;  // the final answer's (interim answers dropped)
  size_t body_start_ = 0;  // after the blank line, once known
  size_t blank_search_from_ = 0;
  BodyFraming framing_ = BodyFraming::kUnknown;
  uint64_t length_ = 0;    // kLength
  bool complete_ = false;
  bool broken_ = false;    // chunked framing that cannot be read

  // Chunked decoding: where the undecoded bytes start in raw_, and what
  // they are expected to be.
  enum class ChunkState { kSizeLine, kData, kDataEnd, kTrailer, kDone };
  ChunkState chunk_state_ = ChunkState::kSizeLine;
  size_t chunk_at_ = 0;
  uint64_t chunk_left_ = 0;
  std::string decoded_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_RESPONSE_READER_H_
