#include "report/report_entry.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/web_link.h"
#include "report/report_format.h"

namespace trawlfeed {
namespace {

// The bytes that could break the report's markup or its one-line-per-entry
// layout, or make it no text (a byte 0); inside an attribute '"' too.
constexpr std::array<bool, 256> MakeSpecialTable(bool quote) {
  std::array<bool, 256> table{};
  for (char c : {'<', '>', '\r', '\n', '\x1a', '\0'}) table[static_cast<unsigned char>(c)] = true;
  table[static_cast<unsigned char>('"')] = quote;
  return table;
}

constexpr std::array<bool, 256> kSpecialInText = MakeSpecialTable(false);
constexpr std::array<bool, 256> kSpecialInAttribute = MakeSpecialTable(true);

// The reference that stands for special byte `c`.
std::string_view Reference(char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    case '\n': return "&#10;";
    case '\x1a': return "&#26;";
    case '\0': return "&#0;";
    default: return "&quot;";
  }
}

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// Nonzero when some byte of `word` is below `limit` (at most 0x80).
constexpr uint64_t ByteBelow(uint64_t word, uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHighBits;
}

// False only when none of the 8 bytes of `word` is special. The bytes below
// 0x20 and "<", ">" (and '"' when `quote`) make it true; the caller looks
// at each byte of such a word.
constexpr bool MayHoldSpecial(uint64_t word, bool quote) {
  // "<" and ">" are the only bytes that give ">" with bit 1 set.
  const uint64_t angle = ByteBelow((word | kOnes * 0x02) ^ (kOnes * '>'), 1);
  const uint64_t control = ByteBelow(word, 0x20);
  const uint64_t quote_mark = quote ? ByteBelow(word ^ (kOnes * '"'), 1) : 0;
  return (angle | control | quote_mark) != 0;
}

// Appends `text` with the bytes that could break the report's markup or
// its one-line-per-entry layout replaced by references. `quote` also
// replaces '"', for the inside of an attribute. Entries are composed for
// every item of every feed, so this is the hot path of detection: the text
// is passed over 8 bytes at a time while none can be special, and the bytes
// between special ones go in as whole runs.
void AppendEscaped(std::string& out, std::string_view text, bool quote) {
  const std::array<bool, 256>& special = quote ? kSpecialInAttribute : kSpecialInText;
  const char* at = text.data();
  const char* const end = at + text.size();
  const char* run = at;
  while (at != end) {
    if (end - at >= 8) {
      uint64_t word;
      std::memcpy(&word, at, sizeof(word));
      if (!MayHoldSpecial(word, quote)) {
        at += 8;
        continue;
      }
    }
    if (special[static_cast<unsigned char>(*at)]) {
      out.append(run, static_cast<size_t>(at - run));
      out += Reference(*at);
      run = at + 1;
    }
    ++at;
  }
  out.append(run, static_cast<size_t>(end - run));
}

}  // namespace

EntryKey ComposeEntryInto(std::string_view date, std::string_view link, std::string_view title,
                          std::string& entry) {
  entry.clear();
  entry.reserve(date.size() + link.size() + title.size() + 20 + kNewMark.size());
  AppendEscaped(entry, date, false);
  const size_t link_start = entry.size();
  entry += kEntryLinkStart;
  if (IsWebLink(link)) {
    AppendEscaped(entry, link, true);
  } else {
    entry += '#';
  }
  entry += kEntryLinkTextStart;
  AppendEscaped(entry, title, false);
  entry += kEntryLinkEnd;
  const std::string_view identity = entry;
  return EntryKey{identity, identity.substr(link_start)};
}

std::string ComposeEntry(std::string_view date, std::string_view link, std::string_view title) {
  std::string entry;
  ComposeEntryInto(date, link, title, entry);
  return entry;
}

void AppendEntryFields(const EntryFields& fields, std::string& entry) {
  entry.reserve(entry.size() + fields.price.size() + fields.place.size() + fields.city.size() +
                fields.query.size() + fields.category.size() + 96 + kNewMark.size());
  if (!fields.price.empty()) {
    entry += kPriceStart;
    AppendEscaped(entry, fields.price, false);
    entry += kFieldEnd;
  }
  if (!fields.place.empty()) {
    entry += kPlaceStart;
    AppendEscaped(entry, fields.place, false);
    entry += kFieldEnd;
  }
  entry += kWhereFromStart;
  AppendWhereFrom(fields.city, fields.query, fields.category, entry);
  entry += kFieldEnd;
}

void AppendEscapedText(std::string_view text, std::string& out) { AppendEscaped(out, text, false); }

void AppendWhereFrom(std::string_view city, std::string_view query, std::string_view category,
                     std::string& out) {
  AppendEscaped(out, city, false);
  out += ": ";
  AppendEscaped(out, query, false);
  out += " (";
  AppendEscaped(out, category, false);
  out += ')';
}

std::string_view WithoutWhereFrom(std::string_view entry) {
  // Fields are escaped, so the field's start stands nowhere else.
  const size_t start = entry.rfind(kWhereFromStart);
  return start == std::string_view::npos ? entry : entry.substr(0, start);
}

std::string_view StoredEntryIdentity(std::string_view entry) {
  const size_t end = entry.rfind(kEntryLinkEnd);
  return end == std::string_view::npos ? entry : entry.substr(0, end + kEntryLinkEnd.size());
}

EntryKey StoredEntryKey(std::string_view entry) {
  const std::string_view identity = StoredEntryIdentity(entry);
  const size_t link_start = identity.find(kEntryLinkStart);
  return EntryKey{identity, link_start == std::string_view::npos ? std::string_view()
                                                                 : identity.substr(link_start)};
}

std::string_view WithoutNewMark(std::string_view entry) {
  if (entry.size() >= kNewMark.size() && entry.substr(entry.size() - kNewMark.size()) == kNewMark) {
    entry.remove_suffix(kNewMark.size());
  }
  return entry;
}

}  // namespace trawlfeed
