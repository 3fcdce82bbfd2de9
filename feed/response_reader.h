// Receiving one HTTP response: pieces go in as they arrive, and the
// response's framing says when it is whole. With Content-Length, that many
// body bytes (reading may end as soon as they are in); with
// "Transfer-Encoding: chunked", the chunks up to the last (zero) one, decoded;
// with neither, the connection's end, and then only a document that is
// complete: one that opens a feed's root element must end with its closing
// tag. Anything else is a response cut short, so that no half listing is
// ever taken for a whole one.
#ifndef TRAWLFEED_FEED_RESPONSE_READER_H_
#define TRAWLFEED_FEED_RESPONSE_READER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feed/http_response.h"

namespace trawlfeed {

// How a response's body is framed, as its headers say.
enum class BodyFraming {
  kUnknown,     // the headers have not all arrived yet
  kLength,      // a Content-Length of digits alone (equal values repeated count once)
  kChunked,     // Transfer-Encoding whose last coding is "chunked"
  kUntilClose,  // neither: the body runs until the connection ends
  kBadLength,   // a Content-Length that is not a plain number, or values that differ
};

// The verdict on a response once receiving has ended.
enum class ResponseVerdict { kWhole, kCutShort, kBadLength };

class ResponseReader {
 public:
  // Takes the next piece received.
  void Add(std::string_view piece);

  // True once the framing shows the whole response is in: the body of a
  // Content-Length, or the last chunk and the trailer after it. Nothing
  // more need be received then.
  bool complete() const { return complete_; }

  // The framing, once the headers have arrived.
  BodyFraming framing() const { return framing_; }

  // The bytes received so far, as they came.
  int64_t received() const { return static_cast<int64_t>(raw_.size()); }

  // Judges the response once receiving has ended as `end` says.
  ResponseVerdict Finish(ResponseEnd end) const;

  // The response to hand on once Finish said kWhole: the status line and
  // header lines as received, then the body: exactly Content-Length bytes,
  // or the chunks decoded, or all that came.
  std::string TakeDocument();

 private:
  void ReadFraming();
  void DecodeChunks();

  std::string raw_;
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

// True when `body` is a complete document: when it opens a feed's root
// element ("<rdf:RDF", "<rss" or "<feed", followed by a blank, a tab, a
// line end, ">" or "/"), it must end with that element's closing tag (blanks,
// tabs and line ends after it allowed), unless the root element closes
// itself. A body without such a root is complete as it is.
bool DocumentIsComplete(std::string_view body);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_RESPONSE_READER_H_
