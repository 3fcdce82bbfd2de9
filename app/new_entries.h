// Turns feed items into report entries and decides which are new: not in
// the previous report and not found earlier in this run. Equality is exact
// byte equality; the lookups use a hashed set of the entry texts.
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

// The one-line report entry of `item`:
//   date + " <a href=" + '"' + link + '"' + ">" + title + "</a>".
// Feed text cannot add markup to the report: "<" and ">" in the title and
// the date become "&lt;" and "&gt;"; a link is kept only when it starts with
// "http://" or "https://" (any letter case), otherwise it becomes "#", and in
// a kept link '"', "<" and ">" become "&quot;", "&lt;" and "&gt;". CR, LF and
// byte 26 anywhere become "&#13;", "&#10;" and "&#26;", so an entry always
// stays one line of the report. Everything else is kept byte for byte.
std::string ComposeEntry(const FeedItem& item);

class NewEntryDetector {
 public:
  // `history` holds the entries of the previous report, without marks; it
  // must outlive the detector and stay unchanged while the detector is used.
  explicit NewEntryDetector(const std::vector<std::string>& history);
  NewEntryDetector(const NewEntryDetector&) = delete;
  NewEntryDetector& operator=(const NewEntryDetector&) = delete;

  // Handles `items` in order: each entry that is neither in the history nor
  // found earlier in this run is appended, followed by the new-entry mark,
  // to the new entries. Returns how many of the items were already known.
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

  TextSet known_;
  // Each new entry once, with its mark; the set holds views of them without
  // the mark. A deque never moves its elements, so the views stay valid.
  std::deque<std::string> new_entries_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_NEW_ENTRIES_H_
