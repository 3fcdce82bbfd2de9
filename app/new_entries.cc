/*
 * Builds report entries from feed items and decides which items are new against the report
 * history. NewEntryDetector keeps two open-addressing sets of string views. One holds identities,
 * filled from the history at construction; the other holds link-and-title keys, filled only when a
 * link-and-title item is not found by identity. CollectNewEntries composes each item's entry,
 * checks the sets, stores a new entry's text and adds its key to them, so repeats within one
 * collection are caught too. TakeNewEntries hands the texts over and empties both sets.
 */
#include "app/new_entries.h"

#include <string>
#include <string_view>

#include "report/readable_text.h"
#include "report/report_entry.h"

namespace trawlfeed {

namespace {

EntryFields FieldsOf(const FeedItem& item, const FeedSearch& search) {
  return EntryFields{item.price, item.place, search.city, search.line->query,
                     search.line->category};
}

}  // namespace

std::string ComposeEntry(const FeedItem& item) {
  return ComposeEntry(item.date, item.link, item.title);
}

std::string ComposeEntry(const FeedItem& item, const FeedSearch& search) {
  std::string entry = ComposeEntry(item);
  AppendEntryFields(FieldsOf(item, search), entry);
  return entry;
}

// The capacity is the smallest power of two from 16 up that keeps count at most three quarters
// full. For 100, 128 gives 384 < 400, so it doubles to 256. The table only grows, and every old
// slot is placed again, because its position depends on the size through the mask.
void NewEntryDetector::TextSet::Reserve(size_t count) {
  size_t capacity = 16;
  while (capacity * 3 < count * 4) capacity *= 2;
  if (capacity > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot());
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.data != nullptr) InsertSlot(slot);
    }
  }
}

// Linear probing stops at the first empty slot, which exists because Insert keeps a quarter of the
// slots free. Only the low 32 bits of the hash are stored and compared, so the text itself is
// still checked.
bool NewEntryDetector::TextSet::Contains(std::string_view text, size_t hash) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  const uint32_t low = static_cast<uint32_t>(hash);
  for (size_t i = low & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.data == nullptr) return false;
    if (slot.hash == low && std::string_view(slot.data, slot.size) == text) return true;
  }
}

void NewEntryDetector::TextSet::InsertSlot(const Slot& slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = slot.hash & mask;
  while (slots_[i].data != nullptr) i = (i + 1) & mask;
  slots_[i] = slot;
  ++used_;
}

// No duplicate check is made here; each caller asks Contains first. On an empty set, 4 > 0 makes
// the first insert reserve 16 slots.
void NewEntryDetector::TextSet::Insert(std::string_view text, size_t hash) {
  // At most three quarters full, so that probes stay short and a free slot
  // exists, while a large report's set stays small.
  if ((used_ + 1) * 4 > slots_.size() * 3) Reserve(used_ + 1);
  // The empty text has no storage of its own to point at.
  InsertSlot(Slot{text.data() != nullptr ? text.data() : "", static_cast<uint32_t>(text.size()),
                  static_cast<uint32_t>(hash)});
}

// identity_size and link_start rebuild the key's views: the identity is the text's prefix, and the
// link and title are the identity's tail, both lying before the appended fields.
EntryKey NewEntryDetector::NewEntry::Key() const {
  const std::string_view identity = std::string_view(text).substr(0, identity_size);
  return EntryKey{identity, identity.substr(link_start)};
}

void NewEntryDetector::RememberLink(std::string_view link_and_title) {
  // An entry without a link is known by its whole identity only.
  if (link_and_title.empty()) return;
  const size_t hash = std::hash<std::string_view>()(link_and_title);
  if (!known_links_.Contains(link_and_title, hash)) known_links_.Insert(link_and_title, hash);
}

// Once links are prepared, each remembered entry adds its link and title too, so that set stays
// whole for later items.
void NewEntryDetector::Remember(const EntryKey& key, size_t hash) {
  // Equal identities need to be in a set only once.
  if (!known_.Contains(key.identity, hash)) known_.Insert(key.identity, hash);
  if (links_ready_) RememberLink(key.link_and_title);
}

// Runs once until TakeNewEntries clears links_ready_. It covers the history and the entries stored
// so far, with room for 1024 more.
void NewEntryDetector::PrepareLinks() {
  links_ready_ = true;
  known_links_.Reserve(history_.size() + new_entries_.size() + 1024);
  for (std::string_view entry : history_.entries()) {
    RememberLink(StoredEntryKey(entry).link_and_title);
  }
  for (const NewEntry& entry : new_entries_) RememberLink(entry.Key().link_and_title);
}

NewEntryDetector::NewEntryDetector(const ReportHistory& history) : history_(history) {
  known_.Reserve(history.size() + 1024);
  const std::hash<std::string_view> hasher;
  // The links and titles wait until an item asks about them.
  for (std::string_view entry : history.entries()) {
    const std::string_view identity = StoredEntryIdentity(entry);
    const size_t hash = hasher(identity);
    if (!known_.Contains(identity, hash)) known_.Insert(identity, hash);
  }
}

int NewEntryDetector::CollectNewEntries(std::span<const FeedItem> items, const FeedSearch& search,
                                        std::vector<Listing>* listings) {
  const std::hash<std::string_view> hasher;
  int found = 0;
  std::string entry;
  for (const FeedItem& item : items) {
    const EntryKey key = ComposeEntryInto(item.date, item.link, item.title, entry);
    const size_t hash = hasher(key.identity);
    bool is_known = known_.Contains(key.identity, hash);
    if (!is_known && item.identity == ItemIdentity::kLinkAndTitle) {
      if (!links_ready_) PrepareLinks();
      is_known = known_links_.Contains(key.link_and_title, hasher(key.link_and_title));
    }
    if (is_known) continue;
    ++found;
    // The key's parts keep their places when the fields follow them.
    const auto identity_size = static_cast<uint32_t>(key.identity.size());
    const auto link_start = static_cast<uint32_t>(identity_size - key.link_and_title.size());
    AppendEntryFields(FieldsOf(item, search), entry);
    const NewEntry& stored =
        new_entries_.emplace_back(NewEntry{std::move(entry), identity_size, link_start});
    Remember(stored.Key(), hash);
    // The moved-from buffer is reset to a fresh string before the next item is composed into it.
    entry = std::string();
    if (listings) {
      // As the report shows the entry: its feed text decoded once.
      listings->push_back(Listing{ReadableText(item.title), ReadableLink(item.link),
                                  ReadableText(item.date), ReadableText(item.price),
                                  ReadableText(item.place), search});
    }
  }
  return found;
}

// After this both sets are empty, and the link set is refilled by PrepareLinks only if an item
// again needs it.
std::vector<std::string> NewEntryDetector::TakeNewEntries() {
  std::vector<std::string> entries;
  entries.reserve(new_entries_.size());
  for (NewEntry& entry : new_entries_) entries.push_back(std::move(entry.text));
  new_entries_.clear();
  known_ = TextSet();
  known_links_ = TextSet();
  links_ready_ = false;
  return entries;
}

}  // namespace trawlfeed
