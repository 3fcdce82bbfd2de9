// Turns feed items into report entries and decides which are new: not in
// the previous report and not found earlier in this run. A listing is known
// by its key (report/report_entry.h, EntryKey): the date, link and title of
// its entry, never the fields that follow them. An item of the service's
// own feeds is known by its whole identity; an item of an RSS 2.0 or Atom
// feed by its link and title, whatever the date of the entry that holds
// them (feed/feed_item.h). Equality is exact byte equality; the lookups use
// hashed sets of the keys.
#ifndef TRAWLFEED_APP_NEW_ENTRIES_H_
#define TRAWLFEED_APP_NEW_ENTRIES_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_address.h"
#include "feed/feed_item.h"
#include "notify/notice.h"
#include "report/history_reader.h"
#include "report/report_entry.h"

namespace trawlfeed {

// The identity of `item`'s report entry (report/report_entry.h).
std::string ComposeEntry(const FeedItem& item);

// The whole entry of `item` found by the feed of `search`: its identity,
// then its fields (price, place, city and search), without the mark.
std::string ComposeEntry(const FeedItem& item, const FeedSearch& search);

class NewEntryDetector {
 public:
  // `history` holds the entries of the previous report, without marks; it
  // must outlive the detector and stay unchanged while the detector is used.
  explicit NewEntryDetector(const ReportHistory& history);
  NewEntryDetector(const NewEntryDetector&) = delete;
  NewEntryDetector& operator=(const NewEntryDetector&) = delete;

  // Handles `items`, read from the feed of `search`, in order: each item
  // that is neither in the history nor found earlier in this run (by its
  // entry's identity, or by its link and title when the item's identity
  // says so) is appended, as its whole entry (identity and fields, the city
  // and search taken from `search`), to the new entries. Returns how many
  // of the items it appended. With `listings`, each new item is appended
  // there too, with its fields as a person reads them in the report
  // (report/readable_text.h) and `search` itself (whose texts must outlive
  // them), for the run's notifications.
  int CollectNewEntries(std::span<const FeedItem> items, const FeedSearch& search,
                        std::vector<Listing>* listings = nullptr);

  // The entries found new in this run, in the order found, without the
  // new-entry mark (the report adds it). Leaves the detector empty of them;
  // it must not be used afterwards.
  std::vector<std::string> TakeNewEntries();

 private:
  // A set of texts that live elsewhere: open addressing with linear
  // probing over the texts' hashes, part of which is kept so that a lookup
  // compares bytes only on a hash match and growing rehashes nothing. A
  // slot is 16 bytes, and the set is kept at most three quarters full: a
  // report of 150,000 entries needs 4 MB of them. Kept rather than
  // std::unordered_set (a node per text): with that, the run over a
  // report of 1,000,000 entries (bench/max_run) took 1.9 times the time
  // (CPU 0.835 s against 0.442 s, wall 2.28 s against 1.22 s) and 30 MiB
  // more memory (174.0 MiB against 144.2 MiB at its peak).
  class TextSet {
   public:
    void Reserve(size_t count);
    bool Contains(std::string_view text, size_t hash) const;
    // `text` must not be in the set yet and must stay where it is.
    void Insert(std::string_view text, size_t hash);

   private:
    struct Slot {
      const char* data = nullptr;  // nullptr: free
      // An entry is one line of a report read into memory, far below 4 GB.
      uint32_t size = 0;
      uint32_t hash = 0;  // the low half of the text's hash
    };
    void InsertSlot(const Slot& slot);
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  // Records `key` (`hash` is the hash of its identity) as known, its link
  // and title too once they are asked about.
  void Remember(const EntryKey& key, size_t hash);
  void RememberLink(std::string_view link_and_title);
  // Fills the set of links and titles from the history and the entries
  // found so far: done at the first item known by link and title, so that a
  // run over the service's feeds alone never pays for it.
  void PrepareLinks();

  const ReportHistory& history_;
  // The identities of the history's entries and of those found new.
  TextSet known_;
  // The keys' link-and-title parts, once links_ready_.
  TextSet known_links_;
  bool links_ready_ = false;
  // Each new entry once, with its fields, and where its key's parts end and
  // start in it; the sets hold views of the keys. A deque never moves its
  // elements, so the views stay valid.
  struct NewEntry {
    std::string text;
    // An entry is one line of a report, far below 4 GB.
    uint32_t identity_size = 0;
    uint32_t link_start = 0;
    EntryKey Key() const;
  };
  std::deque<NewEntry> new_entries_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_NEW_ENTRIES_H_
