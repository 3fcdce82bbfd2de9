#include "app/new_entries.h"

#include <optional>
#include <string>
#include <string_view>

#include "report/report_entry.h"

namespace trawlfeed {

namespace {

EntryFields FieldsOf(const FeedItem& item, const FeedSearch& search) {
  return EntryFields{item.price, item.place, search.city, search.query, search.category};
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

void NewEntryDetector::TextSet::Insert(std::string_view text, size_t hash) {
  // At most three quarters full, so that probes stay short and a free slot
  // exists, while a large report's set stays small.
  if ((used_ + 1) * 4 > slots_.size() * 3) Reserve(used_ + 1);
  // The empty text has no storage of its own to point at.
  InsertSlot(Slot{text.data() != nullptr ? text.data() : "", static_cast<uint32_t>(text.size()),
                  static_cast<uint32_t>(hash)});
}

void NewEntryDetector::RememberLink(std::string_view identity) {
  if (std::optional<std::string_view> key = EntryLinkAndTitle(identity)) {
    const size_t hash = std::hash<std::string_view>()(*key);
    if (!known_links_.Contains(*key, hash)) known_links_.Insert(*key, hash);
  }
}

void NewEntryDetector::Remember(std::string_view identity, size_t hash) {
  // Equal identities need to be in a set only once.
  if (!known_.Contains(identity, hash)) known_.Insert(identity, hash);
  if (links_ready_) RememberLink(identity);
}

void NewEntryDetector::PrepareLinks() {
  links_ready_ = true;
  known_links_.Reserve(history_.size() + new_entries_.size() + 1024);
  for (std::string_view entry : history_.entries()) RememberLink(EntryIdentity(entry));
  for (const std::string& entry : new_entries_) RememberLink(EntryIdentity(WithoutNewMark(entry)));
}

NewEntryDetector::NewEntryDetector(const ReportHistory& history) : history_(history) {
  known_.Reserve(history.size() + 1024);
  const std::hash<std::string_view> hasher;
  for (std::string_view entry : history.entries()) {
    const std::string_view identity = EntryIdentity(entry);
    Remember(identity, hasher(identity));
  }
}

int NewEntryDetector::CollectNewEntries(std::span<const FeedItem> items, const FeedSearch& search) {
  const std::hash<std::string_view> hasher;
  int known = 0;
  std::string entry;
  std::string link_key;
  for (const FeedItem& item : items) {
    ComposeEntryInto(item.date, item.link, item.title, entry);
    const size_t hash = hasher(entry);
    bool is_known = known_.Contains(entry, hash);
    if (!is_known && item.identity == ItemIdentity::kLinkAndTitle) {
      if (!links_ready_) PrepareLinks();
      // The link-and-title part of the item's entry, made from its fields:
      // an entry with an empty date.
      ComposeEntryInto("", item.link, item.title, link_key);
      is_known = known_links_.Contains(link_key, hasher(link_key));
    }
    if (is_known) {
      ++known;
      continue;
    }
    const size_t identity_size = entry.size();
    AppendEntryFields(FieldsOf(item, search), entry);
    entry += kNewMark;
    const std::string& stored = new_entries_.emplace_back(std::move(entry));
    Remember(std::string_view(stored).substr(0, identity_size), hash);
    entry = std::string();
  }
  return known;
}

std::vector<std::string> NewEntryDetector::TakeNewEntries() {
  std::vector<std::string> entries(std::make_move_iterator(new_entries_.begin()),
                                   std::make_move_iterator(new_entries_.end()));
  new_entries_.clear();
  known_ = TextSet();
  known_links_ = TextSet();
  links_ready_ = false;
  return entries;
}

}  // namespace trawlfeed
