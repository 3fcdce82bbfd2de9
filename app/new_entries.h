// Turns feed items into report entries and decides which are new: not in
// the previous report and not found earlier in this run. Equality is exact
// byte equality; the lookups use a hashed set of the entry texts.
#ifndef TRAWLFEED_APP_NEW_ENTRIES_H_
#define TRAWLFEED_APP_NEW_ENTRIES_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "feed/feed_batch.h"

namespace trawlfeed {

// The one-line report entry of item `i` (0-based) of `batch`:
//   date + " <a href=" + '"' + link + '"' + ">" + title + "</a>".
// Feed text cannot add markup to the report: "<" and ">" in the title and
// the date become "&lt;" and "&gt;"; a link is kept only when it starts with
// "http://" or "https://" (any letter case), otherwise it becomes "#", and in
// a kept link '"', "<" and ">" become "&quot;", "&lt;" and "&gt;". CR, LF and
// byte 26 anywhere become "&#13;", "&#10;" and "&#26;", so an entry always
// stays one line of the report. Everything else is kept byte for byte.
std::string ComposeEntry(const FeedBatch& batch, int i);

class NewEntryDetector {
 public:
  // `history` holds the entries of the previous report, without marks; it
  // must outlive the detector and stay unchanged while the detector is used.
  explicit NewEntryDetector(const std::vector<std::string>& history);
  NewEntryDetector(const NewEntryDetector&) = delete;
  NewEntryDetector& operator=(const NewEntryDetector&) = delete;

  // Handles items 0 to n - 1 of `batch` in order: each entry that is neither
  // in the history nor found earlier in this run is appended, followed by the
  // new-entry mark, to new_entries(). Returns how many of the n items were
  // already known.
  int CollectNewEntries(const FeedBatch& batch, int n);

  // The entries found new in this run, in the order found, each ending in
  // the new-entry mark.
  const std::vector<std::string>& new_entries() const { return new_entries_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  // Views into the history and into found_; a deque never moves its
  // elements, so the views stay valid as it grows.
  std::unordered_set<std::string_view, Hash, std::equal_to<>> known_;
  std::deque<std::string> found_;
  std::vector<std::string> new_entries_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_NEW_ENTRIES_H_
