// What a run looks for and what it finds: a search line of clsearch.txt,
// one search (a city with a search line) and one listing that a search
// found. The lists own the texts of the searches; a search and a listing
// refer to them, so that a run copies no city, category or query per feed
// or per listing. The feed readers fill the items that listings are made
// of, the report and the notices read them.
#ifndef TRAWLFEED_BASE_LISTING_H_
#define TRAWLFEED_BASE_LISTING_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// One usable line of clsearch.txt, taken apart once when the list is
// loaded and used so for every city: its category and its query.
struct SearchLine {
  std::string category;
  std::string query;

  friend bool operator==(const SearchLine&, const SearchLine&) = default;
};

// One search of a run: a city label with one search line. It refers to
// the city's text and to the line, which must outlive it; copying it
// copies neither.
struct FeedSearch {
  FeedSearch(std::string_view city, const SearchLine& line) : city(city), line(&line) {}
  // A line that ends with the statement would leave the search pointing
  // nowhere.
  FeedSearch(std::string_view city, const SearchLine&& line) = delete;

  std::string_view city;
  const SearchLine* line;  // never null

  friend bool operator==(const FeedSearch& a, const FeedSearch& b) {
    return a.city == b.city && *a.line == *b.line;
  }
};

// One listing that a search found: its title, link and date, and the price
// and place a listing page shows beside it (empty when it has none), with
// the search that found it.
struct Listing {
  std::string title;
  std::string link;
  std::string date;
  std::string price;
  std::string place;
  FeedSearch search;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_LISTING_H_
