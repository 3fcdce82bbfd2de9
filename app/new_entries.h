// Turns feed items into report entries and decides which are new: not in
// the previous report and not found earlier in this run. An item of the
// service's own feeds is known by its whole entry; an item of an RSS 2.0 or
// Atom feed by its link and title, whatever the date of the entry that holds
// them (feed/feed_item.h). Equality is exact byte equality; the lookups use
// hashed sets of the entry texts.
#ifndef TRAWLFEED_APP_NEW_ENTRIES_H_
#define TRAWLFEED_APP_NEW_ENTRIES_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_item.h"

namespace trawlfeed {

// The report entry of `item` (report/report_entry.h).
std::string ComposeEntry(const FeedItem& item);

class NewEntryDetector {
 public:
  // `history` holds the entries of the previous report, without marks; it
  // must outlive the detector and stay unchanged while the detector is used.
  explicit NewEntryDetector(const std::vector<std::string>& history);
  NewEntryDetector(const NewEntryDetector&) = delete;
  NewEntryDetector& operator=(const NewEntryDetector&) = delete;

  // Handles `items` in order: each item that is neither in the history nor
  // found earlier in this run (by its whole entry, or by its link and title
  // when its identity says so) is appended, as its entry followed by the
  // new-entry mark, to the new entries. Returns how many of the items were
  // already known.
  int CollectNewEntries(std::span<const FeedItem> items);

  // The entries found new in this run, in the order found, each ending in
  // the new-entry mark. Leaves the detector empty of them; it must not be
  // used afterwards.
  std::vector<std::string> TakeNewEntries();

 private:
  // A set of texts that live elsewhere: open addressing with linear
  // probing over the texts' hashes, which are kept so that a lookup
  // compares bytes only on a full hash match and growing rehashes nothing.
  class TextSet {
   public:
    void Reserve(size_t count);
    bool Contains(std::string_view text, size_t hash) const;
    // `text` must not be in the set yet and must stay where it is.
    void Insert(std::string_view text, size_t hash);

   private:
    struct Slot {
      size_t hash = 0;
      const char* data = nullptr;  // nullptr: free
      size_t size = 0;
    };
    void Grow();
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  // Records `entry` (without its mark; `hash` is its hash) as known, and
  // its link and title once they are asked about.
  void Remember(std::string_view entry, size_t hash);
  void RememberLink(std::string_view entry);
  // Fills the set of links and titles from the history and the entries
  // found so far: done at the first item known by link and title, so that a
  // run over the service's feeds alone never pays for it.
  void PrepareLinks();

  const std::vector<std::string>& history_;
  TextSet known_;
  // The entries' link-and-title parts (EntryLinkAndTitle), once
  // links_ready_.
  TextSet known_links_;
  bool links_ready_ = false;
  // Each new entry once, with its mark; the set holds views of them without
  // the mark. A deque never moves its elements, so the views stay valid.
  std::deque<std::string> new_entries_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_NEW_ENTRIES_H_
