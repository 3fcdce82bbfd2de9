// Text in UTF-8, the one encoding of the report: checking it, and turning
// text of the other encodings the tool meets (Windows-1252, which browsers
// also use for ISO-8859-1 and US-ASCII) into it.
#ifndef TRAWLFEED_BASE_UTF8_H_
#define TRAWLFEED_BASE_UTF8_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace trawlfeed {

// The encodings text is turned into UTF-8 from.
enum class TextEncoding {
  kUtf8,
  kWindows1252,  // ISO-8859-1, US-ASCII and their other names too
  kOther,        // one the tool does not convert: text is kept as it came
};

// The encoding that a label names, as browsers read labels: letter case and
// the blanks around it do not count; "utf-8", "utf8" and "unicode-1-1-utf-8"
// give kUtf8; "windows-1252", "cp1252", "iso-8859-1", "latin1", "l1",
// "us-ascii", "ascii" and the other labels browsers give Windows-1252 give
// kWindows1252; anything else kOther.
TextEncoding EncodingOfLabel(std::string_view label);

// Appends the UTF-8 bytes of the character `code` (at most U+10FFFF; a
// surrogate's code is written as it is) to `out`.
void AppendCodePoint(uint32_t code, std::string& out);

// True when `text` is well-formed UTF-8: no stray continuation byte, no
// sequence cut short, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

// Appends `text`, in `encoding`, to `out` as UTF-8. From UTF-8, each
// ill-formed part (each maximal part of a sequence that cannot go on, as
// browsers decode) becomes U+FFFD; from Windows-1252, each byte becomes its
// character (bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D the control characters
// of the same number, as browsers decode them); kOther is appended as it is.
void AppendUtf8(std::string_view text, TextEncoding encoding, std::string& out);

// UTF-16 text (after its byte-order mark) as UTF-8, its code units in
// `big_end_first` order or the other: a lone surrogate or a last odd byte
// becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool big_end_first);

// `text` turned into UTF-8 in place, as AppendUtf8 does; text of plain ASCII
// bytes is left as it is, at the cost of one look at each byte.
void MakeUtf8(std::string& text, TextEncoding encoding);

// The byte-order marks of UTF-16: FF FE, little end first, as Notepad's
// "Unicode" and PowerShell 5 save text; FE FF, big end first.
inline constexpr std::string_view kUtf16LittleEndMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BigEndMark = "\xFE\xFF";

// True when `bytes` begin with either of them.
bool StartsWithUtf16Mark(std::string_view bytes);

// When `bytes` begin with a UTF-16 byte-order mark (FF FE, little end
// first, as Notepad's "Unicode" and PowerShell 5 save text; or FE FF), sets
// `text` to the rest of them as UTF-8, a lone surrogate or a last odd byte
// becoming U+FFFD, and returns true. Otherwise returns false and leaves
// `text` as it was.
bool Utf16TextOf(std::string_view bytes, std::string& text);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_UTF8_H_
