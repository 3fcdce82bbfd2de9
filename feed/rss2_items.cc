#include "feed/rss2_items.h"

#include <array>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "feed/markup_items.h"
#include "feed/title_text.h"

namespace trawlfeed {
namespace {

// The most bytes stored of one title or link, as for the service's feeds.
constexpr size_t kMaxFieldBytes = size_t{64} << 10;

enum Field { kTitle, kLink, kGuid, kPubDate, kDcDate };

constexpr MarkupFieldRule kFields[] = {
    {"title"}, {"link"}, {"guid"}, {"pubDate"}, {"dc:date"},
};

std::string_view Link(const MarkupFields& fields) {
  std::string_view link = MarkupText(fields[kLink].text);
  if (!link.empty()) return link;
  const MarkupField& guid = fields[kGuid];
  if (!guid.found || MarkupAttribute(guid.attributes, "isPermaLink") == "false") return {};
  std::string_view text = MarkupText(guid.text);
  if (StartsWithIgnoringCase(text, "http://") || StartsWithIgnoringCase(text, "https://")) return text;
  return {};
}

std::optional<ItemDate> Date(const MarkupFields& fields) {
  std::string_view pub_date = MarkupText(fields[kPubDate].text);
  if (!pub_date.empty()) return ParseRfc822Date(pub_date);
  std::string_view dc_date = MarkupText(fields[kDcDate].text);
  if (!dc_date.empty()) return ParseIsoDate(dc_date);
  return std::nullopt;
}

}  // namespace

void ExtractRss2Items(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items) {
  MarkupItemReader reader(document, "item", kFields);
  MarkupFields fields;
  size_t count = 0;
  while (reader.Next(fields)) {
    if (count == items.size()) items.emplace_back();
    FeedItem& item = items[count++];
    AssignTitle(fields[kTitle].text, TitleKind::kGuess, kMaxFieldBytes, item.title);
    item.link.assign(Link(fields).substr(0, kMaxFieldBytes));
    item.date = ItemDay(Date(fields), days);
    item.identity = ItemIdentity::kLinkAndTitle;
    item.price.clear();
    item.place.clear();
  }
  items.resize(count);
}

}  // namespace trawlfeed
