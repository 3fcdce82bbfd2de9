// A search for a fixed text in a document, such as "</channel>" or "<item":
// the result of std::string_view::find, but a "<" that begins no
// occurrence costs a glance at the byte after it instead of a call of the
// library's search, so that a document made of "<" costs about as much as
// an ordinary one.
#ifndef TRAWLFEED_FEED_TEXT_SEARCH_H_
#define TRAWLFEED_FEED_TEXT_SEARCH_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace trawlfeed {

// The offset of the first byte at or after `at` that is not `c`, or the
// size of `text`: a run of one byte is passed 8 bytes at a time.
inline size_t EndOfRun(std::string_view text, size_t at, char c) {
  uint64_t run;
  std::memset(&run, c, sizeof(run));
  while (text.size() - at >= sizeof(run)) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof(word));
    if (word != run) break;
    at += sizeof(run);
  }
  while (at < text.size() && text[at] == c) ++at;
  return at;
}

// Offset of the first `c` in `text` at or after `from`, or
// std::string_view::npos. Tags stand close together, most a few dozen bytes
// apart: the next 64 bytes are looked at 8 at a time before paying for a
// library call.
inline size_t FindByteNear(std::string_view text, char c, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  const size_t n = text.size();
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  for (const size_t near = std::min(n, from + 64); from + 8 <= near; from += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + from, sizeof(word));
    word ^= pattern;
    // Nonzero exactly when some byte of `word` is zero, that is equal to c.
    if (((word - kOnes) & ~word & kHighBits) != 0) break;
  }
  for (const size_t near = std::min(n, from + 8); from < near; ++from) {
    if (text[from] == c) return from;
  }
  if (from >= n) return std::string_view::npos;
  const void* found = std::memchr(text.data() + from, c, n - from);
  return found == nullptr ? std::string_view::npos
                          : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

// Offset of the first occurrence of `pattern` (at least 2 bytes, the
// second unlike the first) in `text` at or after `from`;
// std::string_view::npos when there is none.
inline size_t FindMarkup(std::string_view text, std::string_view pattern, size_t from = 0) {
  const size_t n = text.size();
  const size_t m = pattern.size();
  const char first = pattern[0];
  const char second = pattern[1];
  for (size_t at = from; at < n && n - at >= m; ++at) {
    at = FindByteNear(text, first, at);
    if (at == std::string_view::npos || n - at < m) return std::string_view::npos;
    if (text[at + 1] == second &&
        std::memcmp(text.data() + at + 2, pattern.data() + 2, m - 2) == 0) {
      return at;
    }
    // In a run of the first byte only the last can start the pattern.
    if (text[at + 1] == first) at = EndOfRun(text, at + 1, first) - 2;
  }
  return std::string_view::npos;
}

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_TEXT_SEARCH_H_
