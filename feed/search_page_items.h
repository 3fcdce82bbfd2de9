// The listings of the service's search page, which any client without
// JavaScript gets: a static result list
//
//   <ol class="cl-static-search-results">
//     <li class="cl-static-hub-links">...</li>
//     <li class="cl-static-search-result" title="Fixie &amp; lock">
//       <a href="https://..."><div class="title">Fixie &amp; lock</div>
//         <div class="details"><div class="price">$350</div>
//           <div class="location">oakland</div></div></a>
//     </li>
//   </ol>
//
// read in one pass, without an HTML parser, by these rules, which give what
// a browser shows:
//   - A tag is "<" followed by a letter (a start tag), by "/" and a letter
//     (an end tag), or by "!" or "?"; it runs to the next ">" outside a
//     quoted attribute value (to the end of the document when none
//     follows) and nothing inside it is read. Its name runs to a blank,
//     tab, CR, LF, form feed, "/" or ">", and is compared without regard to
//     letter case. "<!--" starts a comment that runs to the next "-->" (or
//     the end); "<!-->" and "<!--->" are empty comments. A tag starting
//     "<!" or "<?" runs to the next ">". Any other "<" is text.
//   - The text after a start tag named script or style, up to the next
//     "</script" or "</style" (any case), is neither text nor tags.
//   - Attribute names are compared without regard to letter case; values
//     are quoted with '"' or "'" (any characters up to the closing quote)
//     or unquoted up to a blank or the tag's ">" ("/" included). An element
//     "has class C" when the blank-separated words of its class attribute
//     include C exactly.
//   - The list starts at the first start tag ol that has class
//     cl-static-search-results and ends at its end tag ol, or at the end tag
//     body or html. Lists inside it (ol and ul, each up to its end tag) are
//     a listing's own: their li tags are no listing's.
//   - In the list, each start tag li that has class cl-static-search-result
//     starts a listing; it ends at the next li tag (start or end) of the
//     list or at the list's end. Other li elements (the hub links) are no
//     listing.
//   - Of a listing: the link is the href of its first start tag a, without
//     the blanks and control characters at its ends and the tabs and line
//     breaks inside it; the title, price and place are the text of its
//     first div that has class title, price and location respectively,
//     from that start tag to its own end tag div (divs inside it count) or
//     the listing's end; with no div of class title, the title is the li's
//     title attribute.
//   - A text is the text between the tags, joined; every run of blanks
//     (blank, tab, CR, LF, form feed) is one blank, and none is left at
//     either end. Entities stay as written: the report is HTML. Each text
//     is cut at 64 KiB.
//   - A page whose list holds no listing, or that has no list, is read
//     by the gallery's cards, as a browser's copy of the page holds them:
//
//       <li class="cl-search-result cl-search-view-mode-gallery" title="Bike">
//         <a href="/d/bike/78.html" class="main"><img src="x.jpg"></a>
//         <a class="cl-app-anchor posting-title" href="/d/bike/78.html">
//           <span class="label">Bike</span></a>
//         <div class="meta">12/13<span class="separator">.</span>oakland</div>
//         <span class="priceinfo">$450</span>
//       </li>
//
//     each start tag li that has class cl-search-result, and is no item of
//     a card's own list, starts a card; it ends at the next li tag (start
//     or end) outside its own lists, at the end tag of the list that holds
//     it (ol or ul), or at the end tag body or html.
//   - Of a card: the title link is its first a that has class
//     posting-title or cl-app-anchor. The link is the title link's href
//     or, when it has none, the first href of an a; taken as the static
//     list's links are. The title is the title link's text, or, when that
//     is empty, the li's title attribute. The price is the text of its
//     first element that has class priceinfo or price, the place that of
//     its first element that has class location or, when that is empty,
//     the text of its first div of class meta after the end of the last
//     element of class separator in it (empty without one). An element's
//     text runs to its own end tag (elements of its name inside it count;
//     an a ends at the next a) or the card's end; elements that hold
//     nothing (img, br and the like) have none. Texts as the list's.
//   - A card without a link or a title is one the reader cannot read: the
//     page is then no page of listings (kNoList), as is a page with a
//     listing's li outside the list and none in it. A card still open at
//     the end of the document was cut short (kCut).
#ifndef TRAWLFEED_FEED_SEARCH_PAGE_ITEMS_H_
#define TRAWLFEED_FEED_SEARCH_PAGE_ITEMS_H_

#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "http/http_response.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// What reading a page found.
enum class SearchPageRead { kNoList, kWhole, kCut };

// Cuts the listings of the service's search page `document`, fetched from
// `page` (relative links resolve against it), into `items` (reusing their
// storage; each kLinkAndTitle, dated ItemDay(std::nullopt, days), i.e. the
// day of the run): the static list's, or, when it has none, the gallery's
// cards. kNoList (items empty) when the document holds neither, or listing
// markup the rules cannot read; kCut (items empty) when the list begins but
// never ends, or a card does not end;
// kWhole with kMaxFeedItems + 1 items, read no further, when the list holds
// more than kMaxFeedItems listings;
// kWhole otherwise (items may be empty: a list without listings). A link is
// the address its href leads to from `page` (Url::Text of
// page.Resolve(href)); empty when the href is missing or leads nowhere a fetch
// could go (another scheme, a blank inside, and the like). Time linear in
// the size of the document.
SearchPageRead ExtractSearchPageItems(std::string_view document, const Url& page,
                                      const ItemDayRules& days, std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_SEARCH_PAGE_ITEMS_H_
