/*
 * Encodes bytes as Base64 with "=" padding, either on one line or cut into CR LF lines, and
 * decodes it back. Both ways share one alphabet. Encoding indexes it by each 6-bit value, and
 * decoding uses a 256-entry reverse table built from it at compile time, in which -1 marks bytes
 * outside the alphabet.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/text.h"

namespace trawlfeed {
namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a Base64 digit; -1 for a byte that is none.
constexpr std::array<int8_t, 256> MakeDigitValues() {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  // The cast keeps a negative char from indexing before the array.
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kDigits[i])] = static_cast<int8_t>(i);
  return values;
}

constexpr std::array<int8_t, 256> kDigitValues = MakeDigitValues();

}  // namespace

std::string Base64(std::string_view bytes) {
  std::string out;
  // Every started group of 3 bytes takes 4 characters: 4 bytes reserve (6 / 3) * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    // Up to three bytes are packed into 24 bits; the missing ones stay zero. For "f" (0x66), the
    // group 0x660000 gives digits 25 and 32, "Zg", and then "==".
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string Base64Lines(std::string_view bytes, size_t line_length) {
  const std::string encoded = Base64(bytes);
  std::string lines;
  for (size_t i = 0; i < encoded.size(); i += line_length) {
    // append stops at the end of the string, so the last line may be shorter. Empty input gives an
    // empty string, with no CR LF.
    lines.append(encoded, i, line_length);
    lines += "\r\n";
  }
  return lines;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::string out;
  // `bits` gathers 6 bits per digit, and `held` counts those not yet written out. Older bits shift
  // out of the unsigned value, and only the low held + 8 are used.
  unsigned int bits = 0;
  int held = 0;
  int digits = 0;
  int padding = 0;
  for (char c : text) {
    if (IsBlankOrLineEnd(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = kDigitValues[static_cast<unsigned char>(c)];
    if (value < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    held += 6;
    ++digits;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // A lone digit in a group gives 6 bits, no whole byte. "Zg==" passes, with 2 digits and 2 pads
  // making 4, and yields one byte; "Zg" fails, with 2 not a multiple of 4.
  if (padding > 2 || (digits + padding) % 4 != 0 || digits % 4 == 1) return std::nullopt;
  return out;
}

}  // namespace trawlfeed
