/*
 * Builds repeatable benchmark input from integer listing numbers. Each listing number gives a URL,
 * a title and a date. FeedDocument assembles these into an RDF feed, and FeedResponse puts HTTP
 * response headers in front of it. ListingItems and ListingEntries give the matching items and
 * entries. Every function depends only on its arguments, so one listing number gives the same URL,
 * title and date in every output.
 */
#include "bench/bench_data.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/new_entries.h"

namespace trawlfeed {
namespace {

// The status line and headers end with the blank line, so the feed body can be appended right
// after them.
const char kHeaders[] =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: application/rss+xml; charset=utf-8\r\n"
    "Cache-Control: max-age=900, public\r\n"
    "Last-Modified: Sun, 13 Dec 2026 18:04:05 GMT\r\n"
    "Date: Sun, 13 Dec 2026 18:05:00 GMT\r\n"
    "Connection: close\r\n"
    "\r\n";

// Holds the document up to the list of item addresses; FeedDocument adds the list, closes it and
// the channel, then adds the items.
const char kChannel[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rdf:RDF xmlns=\"http://purl.org/rss/1.0/\" "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:enc=\"http://purl.oclc.org/net/rss_2.0/enc#\" "
    "xmlns:syn=\"http://purl.org/rss/1.0/modules/syndication/\">\n"
    "<channel rdf:about=\"https://sfbay.craigslist.org/search/bia?"
    "query=road+bike&amp;format=rss\">\n"
    "<title>craigslist sfbay | bicycles search \"road bike\"</title>\n"
    "<link>https://sfbay.craigslist.org/search/bia?query=road+bike</link>\n"
    "<description></description>\n"
    "<dc:language>en-us</dc:language>\n"
    "<dc:rights>copyright 2026 craigslist</dc:rights>\n"
    "<dc:publisher>robot@craigslist.org</dc:publisher>\n"
    "<dc:creator>robot@craigslist.org</dc:creator>\n"
    "<dc:source>https://sfbay.craigslist.org/search/bia</dc:source>\n"
    "<dc:title>craigslist sfbay | bicycles search</dc:title>\n"
    "<dc:type>Collection</dc:type>\n"
    "<syn:updateBase>2026-12-13T10:04:05-08:00</syn:updateBase>\n"
    "<syn:updateFrequency>1</syn:updateFrequency>\n"
    "<syn:updatePeriod>hourly</syn:updatePeriod>\n"
    "<items>\n<rdf:Seq>\n";

}  // namespace

// The offset is added as long long, so listing 5 gives a URL ending in 7600000005.html, and each
// listing gets its own URL.
std::string ListingUrl(int listing) {
  return "https://sfbay.craigslist.org/sfc/bik/d/san-francisco-road-bike/" +
         std::to_string(7600000000LL + listing) + ".html";
}

std::string ListingTitle(int listing) {
  return "Road bike 56cm, carbon fork, " + std::to_string(listing) + " - $450 (mission district)";
}

std::string ListingDate(int listing) {
  // 336 days of 28 each per year keep the arithmetic plain; the dates only
  // have to be valid and spread.
  const int days_back = listing / 150;
  // day_of_year runs from 0 to 335, so the month (day_of_year / 28 + 1) stays in 1..12 and the day
  // in 1..28. Listing 0 gives month 12, day 28; listing 150 gives month 12, day 27.
  const int day_of_year = 335 - days_back % 336;
  // Every 336 steps of days_back, that is every 50400 listings, moves the date one year earlier.
  const int year = 2026 - days_back / 336;
  char date[40];
  std::snprintf(date, sizeof(date), "%04d-%02d-%02dT10:04:05-08:00", year, day_of_year / 28 + 1,
                day_of_year % 28 + 1);
  return date;
}

// The list runs from first to first + count - 1; a count of zero gives an empty list.
std::vector<int> ListingRange(int first, int count) {
  std::vector<int> listings;
  listings.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) listings.push_back(first + i);
  return listings;
}

std::string FeedResponse(const std::vector<int>& listings, bool date_end) {
  // kHeaders is a char array, so + with the returned std::string builds a new string with the
  // headers in front.
  return kHeaders + FeedDocument(listings, date_end);
}

std::string FeedDocument(const std::vector<int>& listings, bool date_end) {
  std::string feed = kChannel;
  for (int listing : listings) {
    // Each address appears here in the sequence and again in its item's about attribute; both come
    // from ListingUrl.
    feed += "<rdf:li rdf:resource=\"" + ListingUrl(listing) + "\" />\n";
  }
  feed += "</rdf:Seq>\n</items>\n</channel>\n";
  for (int listing : listings) {
    const std::string url = ListingUrl(listing);
    const std::string title = ListingTitle(listing);
    feed += "<item rdf:about=\"" + url + "\">\n";
    feed += "<title><![CDATA[" + title + "]]></title>\n";
    feed += "<link>" + url + "</link>\n";
    feed +=
        "<description><![CDATA[Selling my road bike, 56cm aluminium frame "
        "with a carbon fork, 2x11 speed groupset, new tyres and brake pads "
        "this spring. Rides great, a few scratches on the top tube. Pedals "
        "not included. Cash only, pick up in the Mission, I can meet near "
        "the 16th St BART station on weekday evenings after 6pm.]]>"
        "</description>\n";
    // When date_end is false, the dc:date element gets no end tag, so the document is not
    // well-formed from the first item on.
    feed += "<dc:date>" + ListingDate(listing);
    feed += date_end ? "</dc:date>\n" : "\n";
    feed +=
        "<dc:language>en-us</dc:language>\n"
        "<dc:rights>&amp;copy; 2026 &lt;span class=\"desktop\"&gt;"
        "craigslist&lt;/span&gt;</dc:rights>\n";
    feed += "<dc:source>" + url + "</dc:source>\n";
    feed += "<dc:title><![CDATA[" + title + "]]></dc:title>\n";
    feed += "<dc:type>text</dc:type>\n";
    feed +=
        "<enc:enclosure resource=\"https://images.craigslist.org/"
        "00a0a_1Bcd2eFgHiJ_0CI0t2_300x300.jpg\" type=\"image/jpeg\"/>\n";
    feed += "</item>\n";
  }
  feed += "</rdf:RDF>\n";
  return feed;
}

// Each item is built from the title, the URL and the first ten characters of ListingDate (its
// year-month-day part), in the order the braces give FeedItem's members.
std::vector<FeedItem> ListingItems(const std::vector<int>& listings) {
  std::vector<FeedItem> items;
  items.reserve(listings.size());
  for (int listing : listings) {
    items.push_back(
        {ListingTitle(listing), ListingUrl(listing), ListingDate(listing).substr(0, 10)});
  }
  return items;
}

std::vector<std::string> ListingEntries(const std::vector<int>& listings) {
  std::vector<std::string> entries;
  entries.reserve(listings.size());
  // Entries are composed from exactly the items ListingItems returns for the same listings.
  for (const FeedItem& item : ListingItems(listings)) entries.push_back(ComposeEntry(item));
  return entries;
}

}  // namespace trawlfeed
