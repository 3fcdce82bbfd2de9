// One pass over the document: "<" is found with memchr, names are compared
// only for the few a layout asks about, and everything a tag or a CDATA
// section covers is passed over at once. Each item's fields are settled as
// its tags go by, so no part of the document is read twice.
#include "feed/markup_items.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/markup_tag.h"
#include "base/text.h"
#include "feed/feed_item.h"
#include "feed/text_search.h"

namespace trawlfeed {
namespace {

constexpr size_t kNone = std::string_view::npos;

bool EndsName(char c) { return EndsTagName<Markup::kXml>(c); }

// Offset of the first `c` at or after `from`, or kNone.
size_t FindByte(std::string_view text, char c, size_t from) {
  if (from >= text.size()) return kNone;
  const void* found = std::memchr(text.data() + from, c, text.size() - from);
  return found == nullptr ? kNone
                          : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

// Names are short: compared in line, not by a library call.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

MarkupItemReader::MarkupItemReader(std::string_view document, std::string_view item_name,
                                   std::span<const MarkupFieldRule> fields)
    : document_(document),
      item_name_(item_name),
      fields_(fields.first(std::min(fields.size(), kMaxMarkupFields))) {
  longest_name_ = item_name.size();
  starts_name_[static_cast<unsigned char>(item_name.empty() ? '\0' : item_name[0])] = true;
  for (const MarkupFieldRule& field : fields_) {
    longest_name_ = std::max(longest_name_, field.name.size());
    if (!field.name.empty()) starts_name_[static_cast<unsigned char>(field.name[0])] = true;
  }
}

std::optional<MarkupItemReader::Tag> MarkupItemReader::NextTag() {
  const std::string_view doc = document_;
  const size_t size = doc.size();
  while (at_ < size) {
    const size_t open = FindByteNear(doc, '<', at_);
    if (open == kNone) break;
    // Most "<" start no tag asked about: the byte after it tells.
    const unsigned char next = open + 1 < size ? static_cast<unsigned char>(doc[open + 1]) : 0;
    const unsigned char after = open + 2 < size ? static_cast<unsigned char>(doc[open + 2]) : 0;
    if (next == '/' ? !starts_name_[after] : next != '!' && !starts_name_[next]) {
      // Of a run of "<" only the last can start a tag.
      at_ = next == '<' ? EndOfRun(doc, open + 1, '<') - 1 : open + 1;
      continue;
    }
    at_ = open + 1;
    if (next == '!') {
      const std::string_view rest = doc.substr(open);
      if (rest.substr(0, kCdataOpen.size()) == kCdataOpen) {
        const size_t end = doc.find(kCdataClose, open + kCdataOpen.size());
        at_ = end == kNone ? size : end + kCdataClose.size();
      } else if (rest.substr(0, kCommentOpen.size()) == kCommentOpen) {
        at_ = CommentEnd<Markup::kXml>(doc, open);
      }
      continue;
    }
    size_t name_begin = open + 1;
    TagKind kind = TagKind::kStart;
    if (name_begin < size && doc[name_begin] == '/') {
      kind = TagKind::kEnd;
      ++name_begin;
    }
    // A name longer than every name asked about is none of them.
    size_t name_end = name_begin;
    const size_t name_limit = std::min(size, name_begin + longest_name_ + 1);
    while (name_end < name_limit && !EndsName(doc[name_end])) ++name_end;
    if (name_end == name_limit || !EndsName(doc[name_end])) continue;
    const std::string_view name = doc.substr(name_begin, name_end - name_begin);
    int index = -2;
    if (SameName(name, item_name_)) {
      index = -1;
    } else {
      for (size_t i = 0; i < fields_.size(); ++i) {
        if (SameName(name, fields_[i].name)) index = static_cast<int>(i);
      }
    }
    if (index == -2) continue;
    // A tag's ">" is mostly a few bytes on: look before calling a search.
    size_t close = name_end;
    const size_t tag_near = std::min(size, name_end + 32);
    while (close < tag_near && doc[close] != '>') ++close;
    if (close == tag_near) close = FindByte(doc, '>', tag_near);
    Tag tag{kind, index, open, close == kNone ? size : close + 1, {}, false};
    std::string_view attributes = doc.substr(name_end, (close == kNone ? size : close) - name_end);
    if (close != kNone && !attributes.empty() && attributes.back() == '/') {
      tag.empty = true;
      attributes.remove_suffix(1);
    }
    tag.attributes = attributes;
    at_ = tag.end;
    return tag;
  }
  at_ = size;
  return std::nullopt;
}

bool MarkupItemReader::Next(MarkupFields& fields) {
  if (items_read_ > kMaxFeedItems) return false;
  std::optional<Tag> start = std::move(pending_item_);
  pending_item_.reset();
  while (!start) {
    std::optional<Tag> tag = NextTag();
    if (!tag) return false;
    if (tag->name == -1 && tag->kind == TagKind::kStart) start = tag;
  }
  fields.fill(MarkupField());
  if (start->empty) {
    ++items_read_;
    return true;
  }

  std::array<size_t, kMaxMarkupFields> text_begin{};
  std::array<bool, kMaxMarkupFields> awaiting{};
  size_t item_end = document_.size();
  bool ended = false;
  while (std::optional<Tag> tag = NextTag()) {
    if (tag->name == -1) {
      item_end = tag->begin;
      ended = true;
      if (tag->kind == TagKind::kStart) pending_item_ = tag;
      break;
    }
    const size_t k = static_cast<size_t>(tag->name);
    MarkupField& field = fields[k];
    if (tag->kind == TagKind::kStart) {
      if (field.found) continue;
      const MarkupFieldRule& rule = fields_[k];
      if (rule.accepts != nullptr && !rule.accepts(tag->attributes)) continue;
      field.found = true;
      field.attributes = tag->attributes;
      if (!tag->empty) {
        text_begin[k] = tag->end;
        awaiting[k] = true;
      }
    } else if (awaiting[k]) {
      field.text = document_.substr(text_begin[k], tag->begin - text_begin[k]);
      awaiting[k] = false;
    }
  }
  // An item still open at the document's end was cut short: no item.
  if (!ended) return false;
  ++items_read_;
  for (size_t k = 0; k < fields_.size(); ++k) {
    if (!awaiting[k]) continue;
    const size_t begin = std::min(text_begin[k], item_end);
    fields[k].text = document_.substr(begin, item_end - begin);
  }
  return true;
}

std::string_view MarkupText(std::string_view text) {
  text = TrimBlanksAndLineEnds(text);
  if (text.substr(0, kCdataOpen.size()) != kCdataOpen) return text;
  text.remove_prefix(kCdataOpen.size());
  return TrimBlanksAndLineEnds(text.substr(0, text.find(kCdataClose)));
}

std::optional<std::string_view> MarkupAttribute(std::string_view attributes,
                                                std::string_view name) {
  return XmlTagAttribute(attributes, name);
}

void ExtractMarkupItems(std::string_view document, const MarkupItemLayout& layout,
                        const ItemDayRules& days, std::vector<FeedItem>& items) {
  MarkupItemReader reader(document, layout.item_name, layout.fields);
  MarkupFields fields;
  size_t count = 0;
  while (reader.Next(fields)) {
    if (count == items.size()) items.emplace_back();
    FeedItem& item = items[count++];
    layout.title_and_link(fields, item);
    item.date = ItemDay(layout.date(fields), days);
    item.identity = ItemIdentity::kLinkAndTitle;
    item.price.clear();
    item.place.clear();
  }
  items.resize(count);
}

}  // namespace trawlfeed
