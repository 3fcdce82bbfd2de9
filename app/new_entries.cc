#include "app/new_entries.h"

#include <optional>
#include <string>
#include <string_view>

#include "report/report_entry.h"

namespace trawlfeed {

std::string ComposeEntry(const FeedItem& item) {
  return ComposeEntry(item.date, item.link, item.title);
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

void NewEntryDetector::RememberLink(std::string_view entry) {
  if (std::optional<std::string_view> key = EntryLinkAndTitle(entry)) {
    const size_t hash = std::hash<std::string_view>()(*key);
    if (!known_links_.Contains(*key, hash)) known_links_.Insert(*key, hash);
  }
}

void NewEntryDetector::Remember(std::string_view entry, size_t hash) {
  // Equal entries need to be in a set only once.
  if (!known_.Contains(entry, hash)) known_.Insert(entry, hash);
  if (links_ready_) RememberLink(entry);
}

void NewEntryDetector::PrepareLinks() {
  links_ready_ = true;
  known_links_.Reserve(history_.size() + new_entries_.size() + 1024);
  for (const std::string& entry : history_) RememberLink(entry);
  for (const std::string& entry : new_entries_) {
    RememberLink(std::string_view(entry).substr(0, entry.size() - kNewMark.size()));
  }
}

NewEntryDetector::NewEntryDetector(const std::vector<std::string>& history) : history_(history) {
  known_.Reserve(history.size() + 1024);
  const std::hash<std::string_view> hasher;
  for (const std::string& entry : history) Remember(entry, hasher(entry));
}

int NewEntryDetector::CollectNewEntries(std::span<const FeedItem> items) {
  const std::hash<std::string_view> hasher;
  int known = 0;
  std::string entry;
  for (const FeedItem& item : items) {
    ComposeEntryInto(item.date, item.link, item.title, entry);
    const size_t hash = hasher(entry);
    bool is_known = known_.Contains(entry, hash);
    if (!is_known && item.identity == ItemIdentity::kLinkAndTitle) {
      if (!links_ready_) PrepareLinks();
      if (std::optional<std::string_view> key = EntryLinkAndTitle(entry)) {
        is_known = known_links_.Contains(*key, hasher(*key));
      }
    }
    if (is_known) {
      ++known;
      continue;
    }
    entry += kNewMark;
    const std::string& stored = new_entries_.emplace_back(std::move(entry));
    Remember(std::string_view(stored).substr(0, stored.size() - kNewMark.size()), hash);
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
