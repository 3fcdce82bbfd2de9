// What a feed document looks like, in one place: where its root element
// ends (so that the fetch knows when a feed has arrived whole), whether a
// body is a feed at all, and where its layouts' landmarks stand. The fetch
// (http/) knows no feed tag; it is given FeedDocumentEnd as its rule.
#ifndef TRAWLFEED_FEED_FEED_DOCUMENT_H_
#define TRAWLFEED_FEED_FEED_DOCUMENT_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace trawlfeed {

// Where the document in `body` ends. A feed's document is whole when its
// root element has ended: the first start tag whose name is "RDF", "rss" or
// "feed", with or without a prefix ("rdf:RDF"), ended by the last end tag of
// that name, or closed at once ("<feed/>"); the end is just behind it and
// the blanks and line ends after it, and whatever follows (a cache's
// comment) is no part of the document. A body without such a root ends at
// its own end. Nothing when the root has not ended: the document was cut
// short.
std::optional<size_t> FeedDocumentEnd(std::string_view body);

// Where a feed's landmarks stand, found in one look at each "<".
struct FeedLandmarks {
  // The first "</channel>": the service's own layout starts there.
  size_t channel_end = std::string_view::npos;
  // Whether "<item" stands anywhere (RSS 2.0 items can be found only then).
  bool item_tag = false;
  // Whether an Atom root stands anywhere: "<feed" followed by a blank, a
  // tab, a line end, ">" or "/".
  bool atom_root = false;

  // True when the document is a feed at all: it holds "</channel>" (RSS)
  // or an Atom root. An error page, or the service's own HTML search page,
  // is none.
  bool IsFeed() const { return channel_end != std::string_view::npos || atom_root; }
};

// The landmarks of `document`.
FeedLandmarks FindFeedLandmarks(std::string_view document);

// FindFeedLandmarks(document).IsFeed().
bool IsFeedDocument(std::string_view document);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_DOCUMENT_H_
