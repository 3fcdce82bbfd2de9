/*
 * Reads RSS 2.0 items by handing ExtractMarkupItems the element name "item", five field rules and
 * two callbacks: TitleAndLink fills an item's title and link from the fields found, and Date picks
 * its date.
 */
#include "feed/rss2_items.h"

#include <array>
#include <optional>
#include <string_view>

#include "base/web_link.h"
#include "feed/markup_items.h"
#include "feed/title_text.h"

namespace trawlfeed {
namespace {

// These values index both kFields and the MarkupFields handed back, so their order must match
// kFields.
enum Field { kTitle, kLink, kGuid, kPubDate, kDcDate };

constexpr MarkupFieldRule kFields[] = {
    {"title"}, {"link"}, {"guid"}, {"pubDate"}, {"dc:date"},
};

// The guid stands in only when <link> has no text, was found, isPermaLink is not "false" and it is
// a web link: "urn:x:1" gives empty.
std::string_view Link(const MarkupFields& fields) {
  std::string_view link = MarkupText(fields[kLink].text);
  if (!link.empty()) return link;
  const MarkupField& guid = fields[kGuid];
  if (!guid.found || MarkupAttribute(guid.attributes, "isPermaLink") == "false") return {};
  std::string_view text = MarkupText(guid.text);
  if (IsWebLink(text)) return text;
  return {};
}

// A pubDate with any text decides alone, even when it fails to parse; dc:date is read only when
// pubDate is empty.
std::optional<ItemDate> Date(const MarkupFields& fields) {
  std::string_view pub_date = MarkupText(fields[kPubDate].text);
  if (!pub_date.empty()) return ParseRfc822Date(pub_date);
  std::string_view dc_date = MarkupText(fields[kDcDate].text);
  if (!dc_date.empty()) return ParseIsoDate(dc_date);
  return std::nullopt;
}

void TitleAndLink(const MarkupFields& fields, FeedItem& item) {
  AssignTitle(fields[kTitle].text, TitleKind::kGuess, kMaxFieldBytes, item.title);
  item.link.assign(Link(fields).substr(0, kMaxFieldBytes));
}

}  // namespace

void ExtractRss2Items(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items) {
  ExtractMarkupItems(document, {"item", kFields, &TitleAndLink, &Date}, days, items);
}

}  // namespace trawlfeed
