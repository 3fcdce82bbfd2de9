// Feed documents of the shapes RSS-Bridge serves (the bodies of its Mrss
// and Atom formats, byte for byte but for the items' values), and the items
// read from them, for the tests of the RSS 2.0 and Atom readers and of what
// the run makes of their items.
#ifndef TRAWLFEED_TESTING_BRIDGE_FEEDS_H_
#define TRAWLFEED_TESTING_BRIDGE_FEEDS_H_

#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "feed/feed_item.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// An item as the RSS 2.0 and Atom readers give it: known by its link and
// title, whatever its date.
inline FeedItem Bridged(std::string date, std::string link, std::string title) {
  return {std::move(title), std::move(link), std::move(date), ItemIdentity::kLinkAndTitle};
}

// One item as a bridge has it; empty fields are left out, as RSS-Bridge
// leaves them out.
struct BridgeItem {
  std::string title;
  std::string uri;
  std::string timestamp;  // already formatted: RFC 2822 for Mrss, RFC 3339 for Atom
  std::string uid;        // empty: the item's URI stands for it
  std::string enclosure;  // an image, or empty
};

inline std::string MrssHead() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
         "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
         "\t<channel>\n"
         "\t\t<title>Filter</title>\n"
         "\t\t<link>https://github.com/RSS-Bridge/rss-bridge/</link>\n"
         "\t\t<description>Filter</description>\n"
         "\t\t\n"
         "\t\t<atom:link rel=\"alternate\" type=\"text/html\" "
         "href=\"https://github.com/RSS-Bridge/rss-bridge/\"/>\n"
         "\t\t<atom:link rel=\"self\" href=\"http://127.0.0.1:3000/?action=display&amp;"
         "bridge=Filter&amp;format=Mrss\" type=\"application/atom+xml\"/>\n"
         "\t\t";
}

inline std::string MrssItem(const BridgeItem& item) {
  const bool own_id = !item.uid.empty() || item.uri.empty();
  std::string text = "\n\t<item>\n\t\t";
  if (!item.title.empty()) text += "<title>" + item.title + "</title>";
  text += "\n\t\t";
  if (!item.uri.empty()) text += "<link>" + item.uri + "</link>";
  text += "\n\t\t<guid isPermaLink=\"" + std::string(own_id ? "false" : "true") + "\">" +
          (own_id ? item.uid : item.uri) + "</guid>\n\t\t";
  if (!item.timestamp.empty()) text += "<pubDate>" + item.timestamp + "</pubDate>";
  text += "\n\t\t<description>&lt;p&gt;Listing &amp;amp; more&lt;/p&gt;</description>\n\t\t";
  if (!item.enclosure.empty()) {
    text += "<media:content url=\"" + item.enclosure + "\" type=\"image/jpeg\"/>\n";
  }
  text += "\n\t\t\n\t</item>\n";
  return text;
}

inline std::string MrssTail() { return "\n\t</channel>\n</rss>"; }

inline std::string AtomHead() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
         "xmlns:media=\"http://search.yahoo.com/mrss/\">\n\n"
         "\t<title type=\"text\">Filter</title>\n"
         "\t<id>http://127.0.0.1:3000/?action=display&amp;bridge=Filter&amp;format=Atom</id>\n"
         "\t<icon>https://github.com/favicon.ico</icon>\n"
         "\t<logo>https://github.com/favicon.ico</logo>\n"
         "\t<updated>2026-12-20T18:00:00+00:00</updated>\n"
         "\t<author>\n\t\t<name>RSS-Bridge</name>\n\t</author>\n"
         "\t<link rel=\"alternate\" type=\"text/html\" "
         "href=\"https://github.com/RSS-Bridge/rss-bridge/\" />\n"
         "\t<link rel=\"self\" type=\"application/atom+xml\" "
         "href=\"http://127.0.0.1:3000/?action=display&amp;bridge=Filter&amp;format=Atom\" />\n";
}

// An entry; `enclosure_first` puts the enclosure link before the
// alternate one.
inline std::string AtomEntry(const BridgeItem& item, bool enclosure_first = false) {
  const std::string enclosure =
      item.enclosure.empty()
          ? ""
          : "<link rel=\"enclosure\" href=\"" + item.enclosure + "\" type=\"image/jpeg\" />\n";
  std::string text = "\n\t<entry>\n\t\t<title type=\"html\">" + item.title +
                     "</title>\n\t\t<published>" + item.timestamp + "</published>\n\t\t<updated>" +
                     item.timestamp + "</updated>\n\t\t<id>" +
                     (item.uid.empty() ? item.uri : "urn:sha1:" + item.uid) + "</id>\n\t\t";
  if (enclosure_first) text += enclosure;
  if (!item.uri.empty()) {
    text += "<link rel=\"alternate\" type=\"text/html\" href=\"" + item.uri + "\"/>";
  }
  text += "\n\t\t\n\t\t<content type=\"html\">&lt;p&gt;Listing&lt;/p&gt;</content>\n\t\t";
  if (!enclosure_first) text += enclosure;
  text += "\n\t\t\n\t</entry>";
  return text;
}

inline std::string AtomTail() { return "\n</feed>\n"; }

// The local time of a computer that keeps UTC-8 all year, whatever the
// test machine's own zone.
inline std::optional<LocalTime> UtcMinus8(int64_t utc_seconds) {
  const std::time_t moment = static_cast<std::time_t>(utc_seconds - 8 * 3600);
  const std::tm* tm = std::gmtime(&moment);
  if (tm == nullptr) return std::nullopt;
  return LocalTime{tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                   tm->tm_hour,        tm->tm_min,     tm->tm_sec};
}

// The day rules of the readers' tests: a run on 2026-12-20, on a computer
// that keeps UTC-8.
inline const ItemDayRules kBridgeDays{"2026-12-20", &UtcMinus8};

// What the reader `read` (ExtractRss2Items, ExtractAtomItems) makes of
// `document` with kBridgeDays, read into a vector that held an item before,
// so that an item left over shows.
template <typename Reader>
std::vector<FeedItem> ReadBridgeFeed(Reader read, const std::string& document) {
  std::vector<FeedItem> items = {{"earlier", "earlier", "earlier"}};
  read(document, kBridgeDays, items);
  return items;
}

// Prints an item in a failed expectation (defined in feed/rss1_items_test.cc).
void PrintTo(const FeedItem& item, std::ostream* os);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_BRIDGE_FEEDS_H_
