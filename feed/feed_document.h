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

// What a document's first element makes of it: the first start tag after
// a byte-order mark, the XML declaration and other processing instructions,
// comments, the doctype, blanks and any text. A feed when that tag's name,
// after its prefix ("rdf:RDF"), is "rss", "RDF" or "feed" (as XML spells
// them); a page when it is "html", "head" or "body" (in any case), or when
// an HTML doctype ("<!DOCTYPE html", any case) comes first. What stands
// inside a page's attributes, comments, scripts and styles never makes it
// a feed. A document of any other first element, or of none (yet), is
// neither: the landmarks of FindFeedLandmarks decide, as they do for a
// bare list of items.
struct DocumentRoot {
  bool feed = false;
  bool page = false;
  // Where a feed's root start tag begins ("<"), and its whole name with
  // its prefix; npos and empty unless `feed`.
  size_t at = std::string_view::npos;
  std::string_view name;
};

// The root of `body`, by its first element.
DocumentRoot FindDocumentRoot(std::string_view body);

// Where the document in `body` ends. A feed's document is whole when its
// root element (FindDocumentRoot) has ended: ended by the last end tag of
// its name, or closed at once ("<feed/>"); the end is just behind it and
// the blanks and line ends after it, and whatever follows (a cache's
// comment) is no part of the document. A page ends at its own end. A
// document in UTF-16 (Utf16DocumentText) ends where its text ends by the
// same rules, at the matching byte of the body. In a
// document that is neither, the root is the first start tag anywhere whose
// name is a feed root's. Nothing when the root has not ended: the document
// was cut short.
std::optional<size_t> FeedDocumentEnd(std::string_view body);

// Where a feed's landmarks stand, found in one look at each "<".
struct FeedLandmarks {
  // The first "</channel>": the service's own layout starts there.
  size_t channel_end = std::string_view::npos;
  // Whether "<item" stands anywhere (RSS 2.0 items can be found only then).
  bool item_tag = false;
  // Whether the document is a feed at all: by its first element
  // (FindDocumentRoot), and for a document that is neither feed nor page
  // by "</channel>" (RSS) or an Atom root ("<feed" then a blank, a tab, a
  // line end, ">" or "/") anywhere. An error page, or the service's own
  // HTML search page, is none, whatever its attributes, comments or
  // scripts hold.
  bool feed = false;

  bool IsFeed() const { return feed; }
};

// The landmarks of `document`; for a page, only `feed` (false).
FeedLandmarks FindFeedLandmarks(std::string_view document);

// FindFeedLandmarks(document).IsFeed().
bool IsFeedDocument(std::string_view document);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_DOCUMENT_H_
