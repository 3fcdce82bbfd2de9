// Reading the items of an XML feed (RSS 2.0 <item>, Atom <entry>) by their
// tags, without an XML parser, in one pass over the document. The rules,
// which the layouts of feed/rss2_items.h and feed/atom_items.h build on:
//   - A tag is "<" or "</", a name, and then a blank, tab, CR, LF, ">" or
//     "/" (base/markup_tag.h, in XML). Only the names a layout asks about count; every other "<" is
//     passed over byte by byte. A start tag of such a name runs to the next
//     ">" (to the end of the document when none follows), and nothing inside
//     it is read as markup; it is empty when "/" stands right before that
//     ">". An end tag runs to the next ">" as well.
//   - CDATA sections ("<![CDATA[" to the next "]]>") and comments ("<!--" to
//     the next "-->"), or to the end of the document when their end is
//     missing, are text: no tag inside them counts.
//   - An item starts at a start tag of the item's name and ends at the next
//     end tag of that name or at the next item's start tag, whichever comes
//     first. One still open at the end of the document was cut short and
//     is no item.
//   - Reading stops after kMaxFeedItems + 1 items: a document that gives
//     that many holds too many.
//   - Within an item, each field is its first start tag of the field's name
//     that the field accepts; its text runs from the end of that tag to the
//     next end tag of the name within the item, or to the item's end (empty
//     for an empty tag).
#ifndef TRAWLFEED_FEED_MARKUP_ITEMS_H_
#define TRAWLFEED_FEED_MARKUP_ITEMS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// A field of an item layout: the tag's name, and which start tags count
// (given what stands between the name and the tag's ">"; all when null).
struct MarkupFieldRule {
  std::string_view name;
  bool (*accepts)(std::string_view attributes) = nullptr;
};

inline constexpr size_t kMaxMarkupFields = 6;

// What an item holds of one field.
struct MarkupField {
  bool found = false;
  std::string_view attributes;  // of its start tag
  std::string_view text;        // raw: blanks, CDATA and entities as written
};

using MarkupFields = std::array<MarkupField, kMaxMarkupFields>;

// Reads the items of one document in order. The document must outlive the
// reader and the fields it gives.
class MarkupItemReader {
 public:
  // `fields` (at most kMaxMarkupFields) must outlive the reader.
  MarkupItemReader(std::string_view document, std::string_view item_name,
                   std::span<const MarkupFieldRule> fields);

  // The fields of the next item, in the order of the specs; false when no
  // item is left. Each call goes on from where the last one stopped.
  bool Next(MarkupFields& fields);

 private:
  enum class TagKind { kStart, kEnd };
  struct Tag {
    TagKind kind;
    int name;  // -1: the item's name; else the field's index
    size_t begin;
    size_t end;  // just behind its ">" (the document's end when none)
    std::string_view attributes;
    bool empty;
  };

  // The next tag of a name asked about at or after `at_`, moving `at_`
  // behind it; nothing when none is left.
  std::optional<Tag> NextTag();

  std::string_view document_;
  std::string_view item_name_;
  std::span<const MarkupFieldRule> fields_;
  size_t longest_name_ = 0;
  // starts_name_[b]: some name asked about begins with byte b.
  std::array<bool, 256> starts_name_{};
  size_t at_ = 0;
  size_t items_read_ = 0;
  // A start tag of an item met while the one before was read.
  std::optional<Tag> pending_item_;
};

// `text` with blanks, tabs, CR and LF trimmed at both ends; when it then
// starts with "<![CDATA[", the part up to the first "]]>" (or the rest),
// trimmed again.
std::string_view MarkupText(std::string_view text);

// The value of attribute `name` in `attributes` (the text between a tag's
// name and its ">"), as XML reads it (base/markup_tag.h, XmlTagAttribute):
// quoted with '"' or "'" (to the end when the quote is not closed) or
// unquoted up to a blank; nothing when no attribute has that name. Names
// are compared exactly.
std::optional<std::string_view> MarkupAttribute(std::string_view attributes, std::string_view name);

// One layout of items in XML (RSS 2.0, Atom): the element of an item, the
// fields read from it, and how they give the item's title, link and date.
struct MarkupItemLayout {
  std::string_view item_name;
  std::span<const MarkupFieldRule> fields;
  // Sets the item's title and link from its fields.
  void (*title_and_link)(const MarkupFields& fields, FeedItem& item);
  // The moment the item's fields give; nothing when they give none.
  std::optional<ItemDate> (*date)(const MarkupFields& fields);
};

// Every item of `document` in `layout`, in document order, into `items`:
// its elements are reused (their strings keep their buffers) and the list
// is cut to the items read. Each item's day follows `days`; such feeds say
// no price or place, and an item is known by its link and title.
void ExtractMarkupItems(std::string_view document, const MarkupItemLayout& layout,
                        const ItemDayRules& days, std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_MARKUP_ITEMS_H_
