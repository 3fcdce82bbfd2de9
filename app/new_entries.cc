#include "app/new_entries.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "report/history_reader.h"

namespace trawlfeed {
namespace {

// The bytes that could break the report's markup or its one-line-per-entry
// layout; inside an attribute '"' too.
constexpr std::array<bool, 256> MakeSpecialTable(bool quote) {
  std::array<bool, 256> table{};
  for (char c : {'<', '>', '\r', '\n', '\x1a'}) table[static_cast<unsigned char>(c)] = true;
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

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Only plain web addresses may become links: anything else (script and data
// addresses in any disguise, relative links) could run in the report.
bool IsWebLink(std::string_view link) {
  return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://");
}

// Composes the entry of `item` into `entry`, replacing what it
// held; its storage is reused, so composing costs no allocation once it is
// large enough. Room is left for the new-entry mark.
void ComposeEntryInto(const FeedItem& item, std::string& entry) {
  const std::string& date = item.date;
  const std::string& link = item.link;
  const std::string& title = item.title;
  entry.clear();
  entry.reserve(date.size() + link.size() + title.size() + 20 + kNewMark.size());
  AppendEscaped(entry, date, false);
  entry += " <a href=\"";
  if (IsWebLink(link)) {
    AppendEscaped(entry, link, true);
  } else {
    entry += '#';
  }
  entry += "\">";
  AppendEscaped(entry, title, false);
  entry += "</a>";
}

}  // namespace

std::string ComposeEntry(const FeedItem& item) {
  std::string entry;
  ComposeEntryInto(item, entry);
  return entry;
}

void NewEntryDetector::TextSet::Reserve(size_t count) {
  size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;
  if (capacity > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot());
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.data != nullptr) Insert(std::string_view(slot.data, slot.size), slot.hash);
    }
  }
}

bool NewEntryDetector::TextSet::Contains(std::string_view text, size_t hash) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.data == nullptr) return false;
    if (slot.hash == hash && std::string_view(slot.data, slot.size) == text) return true;
  }
}

void NewEntryDetector::TextSet::Insert(std::string_view text, size_t hash) {
  // At most half full, so that probes stay short and a free slot exists.
  if ((used_ + 1) * 2 > slots_.size()) Reserve(used_ + 1);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].data != nullptr) i = (i + 1) & mask;
  // The empty text has no storage of its own to point at.
  slots_[i] = Slot{hash, text.data() != nullptr ? text.data() : "", text.size()};
  ++used_;
}

NewEntryDetector::NewEntryDetector(const std::vector<std::string>& history) {
  known_.Reserve(history.size() + 1024);
  const std::hash<std::string_view> hasher;
  for (const std::string& entry : history) {
    const size_t hash = hasher(entry);
    // Equal entries in the history need to be in the set only once.
    if (!known_.Contains(entry, hash)) known_.Insert(entry, hash);
  }
}

int NewEntryDetector::CollectNewEntries(std::span<const FeedItem> items) {
  const std::hash<std::string_view> hasher;
  int known = 0;
  std::string entry;
  for (const FeedItem& item : items) {
    ComposeEntryInto(item, entry);
    const size_t hash = hasher(entry);
    if (known_.Contains(entry, hash)) {
      ++known;
      continue;
    }
    entry += kNewMark;
    const std::string& stored = new_entries_.emplace_back(std::move(entry));
    known_.Insert(std::string_view(stored).substr(0, stored.size() - kNewMark.size()), hash);
    entry = std::string();
  }
  return known;
}

std::vector<std::string> NewEntryDetector::TakeNewEntries() {
  std::vector<std::string> entries(std::make_move_iterator(new_entries_.begin()),
                                   std::make_move_iterator(new_entries_.end()));
  new_entries_.clear();
  known_ = TextSet();
  return entries;
}

}  // namespace trawlfeed
