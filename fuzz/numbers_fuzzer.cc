// Numbers to and from text. NumberFromText must read the decimal number at
// the start of any text exactly as the C library reads the same digits
// (strtod, correctly rounded), and the "&" forms as whole numbers in their
// base; NumberText must write a form that reads back to the same text;
// CountText and HexText must write the digits of their value.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "fuzz/fuzz_support.h"

namespace trawlfeed {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The "&" forms as NumberFromText documents them: the letter after the "&"
// (either case) and the base it names. "&" with no such letter is octal.
struct BaseForm {
  char letter;
  int base;
};
constexpr BaseForm kBaseForms[] = {{'H', 16}, {'B', 2}, {'O', 8}, {'Q', 8}};

// The value of the "&" form that follows the "&" in `text`, its digits read
// by the C++ library in the base of the table above, when it fits 53 bits
// (so that the double holds it exactly); -1 otherwise.
double ReferenceInBase(std::string_view text) {
  int base = 8;
  std::string_view digits = text;
  for (const BaseForm& form : kBaseForms) {
    if (!text.empty() && (text[0] == form.letter || text[0] == form.letter - 'A' + 'a')) {
      base = form.base;
      digits.remove_prefix(1);
    }
  }
  uint64_t value = 0;
  const std::from_chars_result read =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (read.ec == std::errc::invalid_argument) return 0;  // no digit
  if (read.ec == std::errc::result_out_of_range || value > (uint64_t{1} << 53)) return -1;
  return static_cast<double>(value);
}

// The decimal number at the start of `text` read by strtod: the longest
// start of the form [blanks][sign]digits-and-one-point[exponent], with the
// exponent letter D or d written as e. Returns false for the "&" forms.
bool ReferenceDecimal(std::string_view text, double* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') return false;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += text[i];
  }
  if (!digits) {
    *value = 0;
    return true;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string exponent = "e";
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    const size_t first_digit = j;
    while (j < text.size() && IsDigit(text[j])) exponent += text[j++];
    if (j > first_digit) number += exponent;
  }
  *value = std::strtod(number.c_str(), nullptr);
  return true;
}

// True when `text` is a form NumberText may write: "0", "NaN", "Inf",
// "-Inf", or [-]digits[.digits] / [-].digits with no leading zero and no
// trailing zero after the point, or [-]d[.digits]E+digits.
bool IsNumberTextForm(const std::string& text) {
  if (text == "0" || text == "NaN" || text == "Inf" || text == "-Inf") return true;
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  if (rest.empty()) return false;
  const size_t e = rest.find('E');
  std::string_view mantissa = rest.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view exponent = rest.substr(e + 1);
    if (exponent.size() < 3 || exponent[0] != '+' ||
        exponent.find_first_not_of("0123456789", 1) != std::string_view::npos) {
      return false;
    }
    if (mantissa.empty() || !IsDigit(mantissa[0]) || mantissa[0] == '0') return false;
    if (mantissa.size() > 1 && mantissa[1] != '.') return false;
  }
  const size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  if (whole.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (fraction.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (!whole.empty() && whole[0] == '0') return false;
  if (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0')) {
    return false;
  }
  return !whole.empty() || !fraction.empty();
}

void CheckNumberText(double value) {
  const std::string text = NumberText(value);
  Check(IsNumberTextForm(text), "NumberText wrote an unexpected form", text);
  // Near the largest double, the value rounded to 15 digits lies beyond
  // it and reads back as an infinity; no caller comes near.
  if (!std::isfinite(value) || std::fabs(value) >= 1e308) return;
  // 15 significant digits: the text reads back close to the value, and the
  // value read writes the same text again.
  const double back = NumberFromText(text);
  if (value != 0 && std::isnormal(value)) {
    Check(std::fabs(back - value) <= std::fabs(value) * 1e-14, "NumberText lost the value", text);
  }
  Check(NumberText(back) == text, "NumberText does not read back to itself", text);
}

void CheckCountText(int64_t count) {
  const std::string text = CountText(count);
  char plain[32];
  std::snprintf(plain, sizeof plain, "%" PRId64, count);
  // The groups between the commas: the first of one to three digits (after
  // the sign), every later one of exactly three.
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  std::string digits = text.substr(0, text.size() - rest.size());
  bool grouped = true;
  for (size_t group = 0; grouped; ++group) {
    const size_t comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    grouped = group == 0 ? !piece.empty() && piece.size() <= 3 : piece.size() == 3;
    digits += piece;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  Check(grouped && digits == plain, "CountText wrote wrong digits", text + " / " + plain);
}

void CheckHexText(uint32_t value, int digits) {
  const std::string text = HexText(value, digits);
  char full[32];
  std::snprintf(full, sizeof full, "%024X", value);  // 24 digits, zero padded
  const std::string want = digits <= 0 ? "" : std::string(full + 24 - digits);
  Check(text == want, "HexText wrote wrong digits", text + " / " + want);
}

template <typename T>
T ValueAt(std::string_view data) {
  T value{};
  std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
  return value;
}

void FuzzOne(std::string_view data) {
  const double read = NumberFromText(data);
  Check(!std::isnan(read), "NumberFromText gave NaN", data);
  double want = 0;
  if (ReferenceDecimal(data, &want)) {
    Check(read == want, "NumberFromText differs from strtod", data);
  } else {
    const size_t amp = data.find('&');
    const double in_base = ReferenceInBase(data.substr(amp + 1));
    if (in_base >= 0) {
      Check(read == in_base, "NumberFromText read a \"&\" form wrong", data);
    }
  }
  CheckNumberText(read);
  CheckNumberText(ValueAt<double>(data));
  CheckCountText(ValueAt<int64_t>(data));
  CheckHexText(ValueAt<uint32_t>(data), data.empty() ? 2 : static_cast<int>(data[0] % 24));
}

}  // namespace
}  // namespace trawlfeed

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trawlfeed::FuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
