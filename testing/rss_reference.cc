#include "testing/rss_reference.h"

#include <string>

#include "base/text.h"

namespace trawlfeed {

std::optional<std::vector<FeedItem>> ReferenceExtract(std::string_view document) {
  if (TextLength(document) == 0) return std::nullopt;
  const int channel_end = TextFind(document, "</channel>", 1);
  std::string rest;
  if (channel_end != 0) rest = TextMid(document, channel_end, kTextToEnd);
  const int n = TextCount(rest, "<title>");
  std::vector<FeedItem> items(static_cast<size_t>(n));
  for (FeedItem& item : items) {
    std::string title(TextBetween(rest, "<title>", "</title>"));
    if (TextMid(title, 1, 9) == "<![CDATA[") {
      title = std::string(TextBetween(title, "<![CDATA[", "]]>"));
    }
    item.title = title;
    item.date = TextMid(TextBetween(rest, "<dc:date>", "</dc:date>"), 1, 10);
    item.link = TextBetween(rest, "<link>", "</link>");
    const int item_end = TextFind(rest, "</item>", 1);
    rest = std::string(TextMid(rest, item_end + 7, kTextToEnd));
  }
  return items;
}

}  // namespace trawlfeed
