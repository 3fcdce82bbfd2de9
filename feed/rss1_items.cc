// RSS item extraction. Items are read front to back: a reading point moves
// through the response, and each field of an item is the first of its kind
// at or after it (the item's own, or a later item's when it lacks one).
// Searching from the reading point again for every field would go over the
// rest of the response once per item whenever a marker is missing from it.
// Instead one pass lists where each marker occurs, and for each marker a
// cursor moves forward through its list as the reading point moves, so the
// whole extraction takes time linear in the size of the response.
//
// What is stored is bounded too. A title or link without its closing marker
// runs to the end of the response, and every later item that finds the
// same opening marker stores the same long field again: 10^5 "<title>"
// without "</title>" in a 3 MB response would ask for about 150 GB. So each
// stored title and link is cut at kMaxFieldBytes, and all titles of one
// response together, and all its links, at FieldBudget(size). Real titles
// and links are a few hundred bytes, real feeds a few hundred items: no
// real feed comes near either bound, and the items themselves are all
// returned, so no listing is lost; only a response built to blow up memory
// gets cut fields.
#include "feed/rss1_items.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/text_search.h"
#include "feed/title_text.h"
#include "base/text.h"

namespace trawlfeed {

namespace {

constexpr size_t kNone = std::string_view::npos;

constexpr std::string_view kChannelEnd = "</channel>";

// Bytes of the date that are kept.
constexpr size_t kDateLength = 10;

// The most bytes stored for all titles of one response together, and
// again for all its links: its size, and 1 MiB for any smaller response.
// In a well-formed feed the titles are distinct pieces of the response, and
// so are the links, so each kind totals less than its size. Dates (10 bytes
// at most each) do not count. So the fields stored never take more than
// twice the response, or 2 MiB, whatever it holds.
constexpr size_t kMinFieldBudget = size_t{1} << 20;
size_t FieldBudget(size_t document_size) { return std::max(kMinFieldBudget, document_size); }

// Stores fields of one kind, each cut at kMaxFieldBytes and together at a
// budget: once the budget is spent, every further field is stored empty.
class BoundedStore {
 public:
  explicit BoundedStore(size_t budget) : left_(budget) {}

  void Assign(std::string& field, std::string_view text) {
    text = text.substr(0, std::min(kMaxFieldBytes, left_));
    field.assign(text);
    left_ -= text.size();
  }

 private:
  size_t left_;
};

// How far the reading point moves when no "</item>" is left: the cut that
// normally lands just behind "</item>" is then made as if the marker had
// stood one byte before the reading point.
constexpr size_t kStepWithoutItemEnd = 6;

// The markers that delimit items and their fields. Each has its only "<" as
// its first byte, so no two occurrences of them overlap.
enum Marker {
  kTitleOpen,
  kTitleClose,
  kDateOpen,
  kDateClose,
  kLinkOpen,
  kLinkClose,
  kItemEnd,
  kMarkerCount,  // also: no marker
};

constexpr std::string_view kMarkerText[kMarkerCount] = {
    "<title>", "</title>", "<dc:date>", "</dc:date>", "<link>", "</link>", "</item>",
};

// `marker` when `text` begins with it, else kMarkerCount. Called with a
// constant marker, so that the comparison has a fixed length.
inline Marker IfStartsWith(std::string_view text, Marker marker) {
  std::string_view marker_text = kMarkerText[marker];
  if (text.size() < marker_text.size()) return kMarkerCount;
  return std::memcmp(text.data(), marker_text.data(), marker_text.size()) == 0 ? marker
                                                                               : kMarkerCount;
}

// The marker that `text` begins with (text[0] is a "<"), or kMarkerCount.
Marker MarkerAt(std::string_view text) {
  if (text.size() < 3) return kMarkerCount;  // shorter than every marker
  switch (text[1]) {
    case 't': return IfStartsWith(text, kTitleOpen);
    case 'd': return IfStartsWith(text, kDateOpen);
    case 'l': return IfStartsWith(text, kLinkOpen);
    case '/':
      switch (text[2]) {
        case 't': return IfStartsWith(text, kTitleClose);
        case 'd': return IfStartsWith(text, kDateClose);
        case 'l': return IfStartsWith(text, kLinkClose);
        case 'i': return IfStartsWith(text, kItemEnd);
        default: return kMarkerCount;
      }
    default: return kMarkerCount;
  }
}

// Where each marker occurs in a document from some offset on, and for each
// marker the first occurrence not yet passed.
class MarkerIndex {
 public:
  // Lists the markers of `document` that start at or after `from`; the
  // scan stops at the title after the first `max_titles`.
  MarkerIndex(std::string_view document, size_t from, size_t max_titles) {
    const char* const begin = document.data();
    const char* const end = begin + document.size();
    const char* at = begin + std::min(from, document.size());
    while (at != end) {
      // The next byte is often a "<" itself (markers stand close together
      // in a dense document): look at it before paying for a search call.
      if (*at != '<') {
        at = static_cast<const char*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
        if (at == nullptr) break;
      }
      const Marker marker = MarkerAt(std::string_view(at, static_cast<size_t>(end - at)));
      if (marker == kMarkerCount) {
        // Every marker has a letter or "/" after its "<": of a run of "<"
        // only the last can start one, and the run is passed 8 bytes at a
        // time.
        const size_t offset = static_cast<size_t>(at - begin);
        at = offset + 1 < document.size() && at[1] == '<'
                 ? begin + EndOfRun(document, offset + 1, '<') - 1
                 : at + 1;
        continue;
      }
      if (marker == kTitleOpen && found_[kTitleOpen].size() == max_titles) break;
      found_[marker].push_back(static_cast<size_t>(at - begin));
      at += kMarkerText[marker].size();
    }
  }

  // The number of occurrences of `marker` before `to`.
  size_t CountBefore(Marker marker, size_t to) const {
    const std::vector<size_t>& found = found_[marker];
    return static_cast<size_t>(std::lower_bound(found.begin(), found.end(), to) - found.begin());
  }

  // Offset of the first occurrence of `marker` at or after `from`; kNone
  // when there is none. For each marker, `from` must not be less than in
  // any earlier call: the occurrences passed are skipped for good.
  size_t NextFrom(Marker marker, size_t from) {
    const std::vector<size_t>& found = found_[marker];
    size_t& cursor = cursor_[marker];
    while (cursor < found.size() && found[cursor] < from) ++cursor;
    return cursor < found.size() ? found[cursor] : kNone;
  }

  // What lies between the first `open` at or after `from` and the next
  // `close` after it; the rest of the document when no `close` follows;
  // empty when no `open` is left.
  std::string_view Between(std::string_view document, Marker open, Marker close, size_t from) {
    size_t open_at = NextFrom(open, from);
    if (open_at == kNone) return {};
    size_t inner = open_at + kMarkerText[open].size();
    size_t close_at = NextFrom(close, inner);
    if (close_at == kNone) return document.substr(inner);
    return document.substr(inner, close_at - inner);
  }

 private:
  std::vector<size_t> found_[kMarkerCount];
  size_t cursor_[kMarkerCount] = {};
};

// Finds one marker for starting offsets that never decrease from one call
// to the next: the occurrence found last stays the answer for every later
// start up to it, and a marker missing from some offset on stays missing,
// so each part of the document is searched at most about once.
class MarkerScanner {
 public:
  MarkerScanner(std::string_view document, std::string_view marker)
      : document_(document), marker_(marker) {}

  // Offset of the first occurrence at or after `from`; kNone when there is
  // none. `from` must not be less than in any earlier call.
  size_t NextFrom(size_t from) {
    if (!searched_ || (found_ != kNone && found_ < from)) {
      found_ = document_.find(marker_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view document_;
  std::string_view marker_;
  bool searched_ = false;
  size_t found_ = kNone;
};

// `title` (a piece of `document`) without its CDATA wrapping when it begins
// with "<![CDATA[": the part up to the first "]]>" that lies wholly inside
// the title, or the rest of the title when it holds none. `cdata_close`
// scans `document` for "]]>", so titles must come in document order.
std::string_view UnwrapCdata(std::string_view document, std::string_view title,
                             MarkerScanner& cdata_close) {
  if (title.substr(0, kCdataOpen.size()) != kCdataOpen) return title;
  size_t title_at = static_cast<size_t>(title.data() - document.data());
  size_t inner = title_at + kCdataOpen.size();
  // The first "]]>" after the section start is the title's own unless it
  // reaches past the title's end; then the title holds none.
  size_t close_at = cdata_close.NextFrom(inner);
  if (close_at == kNone || close_at + kCdataClose.size() > title_at + title.size()) {
    return title.substr(kCdataOpen.size());
  }
  return document.substr(inner, close_at - inner);
}

// True when `text` holds a tag: "<" followed by a letter, or by "/" and a
// letter.
bool HoldsTag(std::string_view text) {
  for (size_t at = text.find('<'); at != kNone && at + 1 < text.size(); at = text.find('<', at + 1)) {
    if (IsAsciiLetter(text[at + 1])) return true;
    if (text[at + 1] == '/' && at + 2 < text.size() && IsAsciiLetter(text[at + 2])) return true;
  }
  return false;
}

}  // namespace

bool ExtractRss1Items(std::string_view document, std::vector<FeedItem>& items) {
  // Not std::string_view::find: a flood of "<" would cost it a call per
  // byte.
  return ExtractRss1ItemsAt(document, FindMarkup(document, kChannelEnd), items);
}

bool ExtractRss1ItemsAt(std::string_view document, size_t channel_end, std::vector<FeedItem>& items) {
  if (document.empty()) {
    items.clear();
    return false;
  }
  size_t reading = channel_end;
  if (reading == kNone) {
    items.clear();
    return true;
  }
  // An item that has not ended by the document's end is no listing: only
  // titles before the last "</item>" count.
  const size_t last_item_end = document.rfind(kMarkerText[kItemEnd]);
  if (last_item_end == kNone || last_item_end < reading) {
    items.clear();
    return true;
  }
  // One item more than a feed may hold is enough to tell that it holds too
  // many.
  MarkerIndex index(document, reading, kMaxFeedItems + 1);
  // Titles cannot overlap, so this is the count of a scan that resumes
  // behind each one.
  const size_t count = index.CountBefore(kTitleOpen, last_item_end);
  items.resize(count);
  if (count == 0) return true;

  MarkerScanner cdata_close(document, kCdataClose);
  BoundedStore titles(FieldBudget(document.size()));
  BoundedStore links(FieldBudget(document.size()));
  std::string markup_title;
  for (FeedItem& item : items) {
    std::string_view title = index.Between(document, kTitleOpen, kTitleClose, reading);
    const std::string_view unwrapped = UnwrapCdata(document, title, cdata_close);
    if (unwrapped.size() != title.size() && HoldsTag(unwrapped)) {
      // Markup inside CDATA is shown as its text, as feed readers show it.
      AssignTitle(title, TitleKind::kGuess, kMaxFieldBytes, markup_title);
      titles.Assign(item.title, markup_title);
    } else {
      titles.Assign(item.title, unwrapped);
    }
    std::string_view date = index.Between(document, kDateOpen, kDateClose, reading);
    item.date.assign(date.substr(0, kDateLength));
    links.Assign(item.link,
                 TrimBlanksAndLineEnds(index.Between(document, kLinkOpen, kLinkClose, reading)));
    item.identity = ItemIdentity::kWholeEntry;
    item.price.clear();
    item.place.clear();

    size_t item_end = index.NextFrom(kItemEnd, reading);
    reading = item_end == kNone ? std::min(reading + kStepWithoutItemEnd, document.size())
                                : item_end + kMarkerText[kItemEnd].size();
  }
  return true;
}

}  // namespace trawlfeed
