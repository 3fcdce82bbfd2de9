/*
 * Reads Atom entries by handing ExtractMarkupItems one rule set for the "entry" element: a field
 * table that the Field enum indexes, so both must keep the same order; a filter that admits only
 * alternate links; and two callbacks, one filling the title and link, the other choosing the date.
 */
#include "feed/atom_items.h"

#include <array>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "feed/markup_items.h"
#include "feed/title_text.h"

namespace trawlfeed {
namespace {

enum Field { kTitle, kLink, kPublished, kUpdated };

// The entry's own page: rel "alternate" or no rel (enclosures, "self",
// "related" and the like are other links).
bool IsAlternateLink(std::string_view attributes) {
  std::optional<std::string_view> rel = MarkupAttribute(attributes, "rel");
  return !rel || TrimBlanksAndLineEnds(*rel) == "alternate";
}

constexpr MarkupFieldRule kFields[] = {
    {"title"},
    {"link", &IsAlternateLink},
    {"published"},
    {"updated"},
};

// Any non-empty published text wins, even when ParseIsoDate rejects it: "last week" in published
// beside a valid updated yields no date.
std::optional<ItemDate> Date(const MarkupFields& fields) {
  std::string_view published = MarkupText(fields[kPublished].text);
  if (!published.empty()) return ParseIsoDate(published);
  std::string_view updated = MarkupText(fields[kUpdated].text);
  if (!updated.empty()) return ParseIsoDate(updated);
  return std::nullopt;
}

void TitleAndLink(const MarkupFields& fields, FeedItem& item) {
  AssignTitle(fields[kTitle].text, AtomTitleKind(fields[kTitle].attributes), kMaxFieldBytes,
              item.title);
  std::string_view link;
  // The link stays empty when no admitted link was found or it has no href; the cut to
  // kMaxFieldBytes comes after trimming.
  if (fields[kLink].found)
    link = TrimBlanksAndLineEnds(MarkupAttribute(fields[kLink].attributes, "href").value_or(""));
  item.link.assign(link.substr(0, kMaxFieldBytes));
}

}  // namespace

void ExtractAtomItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items) {
  ExtractMarkupItems(document, {"entry", kFields, &TitleAndLink, &Date}, days, items);
}

}  // namespace trawlfeed
