// The service's search page read the literal way, for tests and fuzzing:
// the page is first cut into a list of texts and tags, and then the list,
// each listing and each of its fields are looked for in that list, each
// from its own start. Slow, but its steps are the rules of
// feed/search_page_items.h, which the reader must match listing for
// listing.
#ifndef TRAWLFEED_TESTING_PAGE_REFERENCE_H_
#define TRAWLFEED_TESTING_PAGE_REFERENCE_H_

#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "http/http_response.h"
#include "feed/item_dates.h"
#include "feed/search_page_items.h"

namespace trawlfeed {

struct ReferencePage {
  SearchPageRead read = SearchPageRead::kNoList;
  std::vector<FeedItem> items;
};

ReferencePage ReferenceSearchPageItems(std::string_view document, const Url& page,
                                       const ItemDayRules& days);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_PAGE_REFERENCE_H_
