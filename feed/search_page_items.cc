// One pass over the page: "<" is found with FindByteNear, each tag is passed
// over to its ">" at once, and only the few names the page's rules name are
// looked at. A listing's texts are built while the pass goes through them,
// so no part of the page is read twice; a text stops growing at its bound.
// A page without listings in its list is read a second time from its first
// gallery card, where every element of a card is looked at.
#include "feed/search_page_items.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/markup_tag.h"
#include "base/text.h"
#include "feed/feed_item.h"
#include "feed/text_search.h"

namespace trawlfeed {
namespace {

constexpr size_t kNone = std::string_view::npos;

constexpr std::string_view kListClass = "cl-static-search-results";
constexpr std::string_view kListingClass = "cl-static-search-result";
// The class of the gallery's cards, which a browser's copy of the page
// holds in place of the static list, and the classes of a card's parts.
constexpr std::string_view kCardClass = "cl-search-result";
constexpr std::string_view kCardTitleClasses[] = {"posting-title", "cl-app-anchor"};
constexpr std::string_view kCardPriceClasses[] = {"priceinfo", "price"};
constexpr std::string_view kCardPlaceClass = "location";
constexpr std::string_view kCardMetaClass = "meta";
constexpr std::string_view kCardSeparatorClass = "separator";

bool EndsName(char c) { return EndsTagName<Markup::kHtml>(c); }

// The value of attribute `lower_name` in `attributes`, names compared
// without regard to case; nothing when no attribute has that name.
std::optional<std::string_view> Attribute(std::string_view attributes,
                                          std::string_view lower_name) {
  return HtmlTagAttribute(attributes, lower_name);
}

// True when the blank-separated words of `words` include `name`.
bool HasWord(std::string_view rest, std::string_view name) {
  while (!rest.empty()) {
    size_t begin = 0;
    while (begin < rest.size() && IsAsciiWhitespace(rest[begin])) ++begin;
    size_t end = begin;
    while (end < rest.size() && !IsAsciiWhitespace(rest[end])) ++end;
    if (rest.substr(begin, end - begin) == name) return true;
    rest.remove_prefix(end);
  }
  return false;
}

// True when the class attribute in `attributes` holds the word `name`.
bool HasClass(std::string_view attributes, std::string_view name) {
  std::optional<std::string_view> classes = Attribute(attributes, "class");
  return classes && HasWord(*classes, name);
}

// The class and the title of an li, the first of each name, read in one
// pass.
struct LiAttributes {
  std::optional<std::string_view> classes;
  std::optional<std::string_view> title;
};
LiAttributes ReadLi(std::string_view attributes) {
  LiAttributes li;
  ForEachTagAttribute<Markup::kHtml>(attributes, [&](std::string_view name,
                                                     std::string_view value) {
    if (!li.classes && EqualsIgnoringCase(name, "class")) li.classes = value;
    if (!li.title && EqualsIgnoringCase(name, "title")) li.title = value;
    return li.classes && li.title;
  });
  return li;
}

// True when `words` include any of `names`.
bool HasAnyWord(std::string_view words, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return HasWord(words, name); });
}

// True for the elements that hold nothing and have no end tag.
bool IsVoidElement(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  return std::any_of(std::begin(kVoid), std::end(kVoid),
                     [&](std::string_view v) { return EqualsIgnoringCase(name, v); });
}

// A text being built: runs of blanks become one blank, none at either end,
// at most kMaxFieldBytes bytes.
class TextBuilder {
 public:
  void Start(std::string* out) {
    out_ = out;
    out_->reserve(64);
    out_->clear();
    blank_ = false;
  }
  void Stop() { out_ = nullptr; }
  bool open() const { return out_ != nullptr; }

  // Appends `text`, a run of non-blank bytes at a time.
  void Append(std::string_view text) {
    std::string& out = *out_;
    size_t at = 0;
    const size_t size = text.size();
    while (at < size && out.size() < kMaxFieldBytes) {
      if (IsAsciiWhitespace(text[at])) {
        blank_ = true;
        ++at;
        continue;
      }
      size_t end = at + 1;
      while (end < size && !IsAsciiWhitespace(text[end])) ++end;
      if (blank_ && !out.empty()) out += ' ';
      blank_ = false;
      if (out.size() < kMaxFieldBytes) {
        out.append(text.substr(at, std::min(end - at, kMaxFieldBytes - out.size())));
      }
      at = end;
    }
  }

 private:
  std::string* out_ = nullptr;
  bool blank_ = false;
};

// The names the rules look at.
enum class Name { kOther, kA, kDiv, kLi, kOl, kUl, kBody, kHtml, kScript, kStyle };

Name NameOf(std::string_view name) {
  switch (name.size()) {
    case 1: return AsciiLower(name[0]) == 'a' ? Name::kA : Name::kOther;
    case 2:
      if (EqualsIgnoringCase(name, "li")) return Name::kLi;
      if (EqualsIgnoringCase(name, "ol")) return Name::kOl;
      if (EqualsIgnoringCase(name, "ul")) return Name::kUl;
      return Name::kOther;
    case 3: return EqualsIgnoringCase(name, "div") ? Name::kDiv : Name::kOther;
    case 4:
      if (EqualsIgnoringCase(name, "body")) return Name::kBody;
      if (EqualsIgnoringCase(name, "html")) return Name::kHtml;
      return Name::kOther;
    case 5: return EqualsIgnoringCase(name, "style") ? Name::kStyle : Name::kOther;
    case 6: return EqualsIgnoringCase(name, "script") ? Name::kScript : Name::kOther;
    default: return Name::kOther;
  }
}

// An href as browsers take it: without the blanks and control characters
// at its ends, and without the tabs and line breaks inside it.
std::string_view CleanHref(std::string_view href, std::string& scratch) {
  href = TrimWhere(href, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  if (href.find_first_of("\t\r\n") == kNone) return href;
  scratch.clear();
  for (char c : href) {
    if (c != '\t' && c != '\r' && c != '\n') scratch += c;
  }
  return scratch;
}

// Offset of the next "</" followed by `lower_name` (any case) at or after
// `from`, or kNone.
size_t FindEndTag(std::string_view doc, std::string_view lower_name, size_t from) {
  while (true) {
    const size_t open = FindByteNear(doc, '<', from);
    if (open == kNone) return kNone;
    if (open + 1 < doc.size() && doc[open + 1] == '/' &&
        EqualsIgnoringCase(doc.substr(open + 2, lower_name.size()), lower_name)) {
      return open;
    }
    from = open + 1;
  }
}

class PageReader {
 public:
  PageReader(std::string_view document, const Url& page, const ItemDayRules& days,
             std::vector<FeedItem>& items)
      : doc_(document), page_(page), items_(items), day_(ItemDay(std::nullopt, days)) {}

  SearchPageRead Read();

 private:
  enum class Phase { kBeforeList, kInList, kListEnded };

  // Reads the document from `at` until Going() says no more or it ends;
  // false when it ended first.
  bool Scan(size_t at);
  bool Going() const {
    if (count_ > kMaxFeedItems) return false;
    if (cards_) return !unreadable_card_;
    return phase_ != Phase::kListEnded || (count_ == 0 && !stray_listing_);
  }
  // Adds the bytes of [begin, end) to every text that is open.
  void Text(size_t begin, size_t end) {
    if (open_fields_ == 0) return;
    const std::string_view text = doc_.substr(begin, end - begin);
    for (TextBuilder& field : fields_) {
      if (field.open()) field.Append(text);
    }
  }
  void StartTag(Name name, std::string_view attributes, size_t open);
  void EndTag(Name name);
  void CardStartTag(Name name, std::string_view raw_name, std::string_view attributes);
  void CardEndTag(Name name, std::string_view raw_name);
  FeedItem& BeginListing(std::optional<std::string_view> title);
  void EndListing();
  void EndCard();
  void SetLink(std::string_view href);
  void OpenField(size_t k, std::string* text) {
    fields_[k].Start(text);
    ++open_fields_;
  }
  void CloseField(size_t k) {
    if (!fields_[k].open()) return;
    fields_[k].Stop();
    --open_fields_;
  }
  void CloseFields() {
    for (TextBuilder& field : fields_) field.Stop();
    open_fields_ = 0;
  }

  std::string_view doc_;
  const Url& page_;
  std::vector<FeedItem>& items_;
  std::string day_;
  size_t count_ = 0;
  Phase phase_ = Phase::kBeforeList;
  bool in_listing_ = false;
  // Of the listing being read.
  std::optional<std::string_view> listing_title_;  // its li's title attribute
  bool link_seen_ = false;
  enum Field { kTitle, kPrice, kPlace, kMeta };
  std::array<bool, 4> field_seen_{};
  std::array<TextBuilder, 4> fields_;
  // The div depth at which each open field began; the end tag of that div
  // ends it.
  std::array<int, 3> field_depth_{};
  int div_depth_ = 0;
  int open_fields_ = 0;
  // Lists open inside the result list (a listing's own lists): their items
  // and ends are no listing's. In a card, the card's own lists.
  int nested_lists_ = 0;
  // Whether the page holds a listing's li that is none of the list's.
  bool stray_listing_ = false;
  // Where the first of the gallery's cards starts, if any does.
  size_t first_card_ = kNone;
  std::string href_;

  // Reading the gallery's cards.
  bool cards_ = false;
  bool unreadable_card_ = false;
  // The elements of a card being read, to their own end tags: its title
  // link, price, place, meta line, and the separator open in the meta line.
  struct Element {
    std::string_view name;  // empty: none is open
    int depth = 0;          // elements of its name open inside it
  };
  static constexpr size_t kSeparator = 4;
  std::array<Element, 5> elements_;
  bool title_link_href_ = false;  // the link came from the title link
  bool meta_separated_ = false;   // the meta line has a separator
  std::string meta_place_;        // its text after its last separator
};

FeedItem& PageReader::BeginListing(std::optional<std::string_view> title) {
  if (count_ == items_.size()) items_.emplace_back();
  FeedItem& item = items_[count_++];
  item.title.clear();
  item.link.clear();
  item.price.clear();
  item.place.clear();
  item.date = day_;
  item.identity = ItemIdentity::kLinkAndTitle;
  in_listing_ = true;
  listing_title_ = title;
  link_seen_ = false;
  field_seen_ = {};
  div_depth_ = 0;
  return item;
}

void PageReader::EndListing() {
  if (!in_listing_) return;
  CloseFields();
  in_listing_ = false;
  if (!field_seen_[kTitle]) {
    TextBuilder title;
    title.Start(&items_[count_ - 1].title);
    title.Append(listing_title_.value_or(""));
  }
}

void PageReader::SetLink(std::string_view href) {
  std::string& link = items_[count_ - 1].link;
  link.clear();
  if (std::optional<Url> target = page_.Resolve(CleanHref(href, href_))) {
    link = target->Text();
    if (link.size() > kMaxFieldBytes) link.resize(kMaxFieldBytes);
  }
}

void PageReader::StartTag(Name name, std::string_view attributes, size_t open) {
  // A listing of another markup: a gallery card anywhere, or a listing's
  // li outside the list or inside a list of the list.
  if (name == Name::kLi && (first_card_ == kNone || !stray_listing_)) {
    const std::optional<std::string_view> classes = Attribute(attributes, "class");
    if (classes && first_card_ == kNone && HasWord(*classes, kCardClass)) first_card_ = open;
    if (classes && (phase_ != Phase::kInList || nested_lists_ > 0) &&
        HasWord(*classes, kListingClass)) {
      stray_listing_ = true;
    }
  }
  if (phase_ == Phase::kListEnded) return;
  if (phase_ == Phase::kBeforeList) {
    if (name == Name::kOl && HasClass(attributes, kListClass)) phase_ = Phase::kInList;
    return;
  }
  if (name == Name::kOl || name == Name::kUl) {
    ++nested_lists_;
    return;
  }
  if (name == Name::kLi && nested_lists_ == 0) {
    EndListing();
    const LiAttributes li = ReadLi(attributes);
    if (li.classes && HasWord(*li.classes, kListingClass)) BeginListing(li.title);
    return;
  }
  if (!in_listing_) return;
  FeedItem& item = items_[count_ - 1];
  if (name == Name::kA && !link_seen_) {
    link_seen_ = true;
    if (std::optional<std::string_view> href = Attribute(attributes, "href")) SetLink(*href);
  } else if (name == Name::kDiv) {
    ++div_depth_;
    if (field_seen_[kTitle] && field_seen_[kPrice] && field_seen_[kPlace]) return;
    static constexpr std::string_view kClasses[] = {"title", "price", "location"};
    std::string* const texts[] = {&item.title, &item.price, &item.place};
    const std::optional<std::string_view> classes = Attribute(attributes, "class");
    if (!classes) return;
    for (size_t k = 0; k < 3; ++k) {
      if (field_seen_[k] || !HasWord(*classes, kClasses[k])) continue;
      field_seen_[k] = true;
      field_depth_[k] = div_depth_;
      OpenField(k, texts[k]);
    }
  }
}

void PageReader::EndTag(Name name) {
  if (phase_ != Phase::kInList) return;
  if ((name == Name::kOl || name == Name::kUl) && nested_lists_ > 0) {
    --nested_lists_;
  } else if (name == Name::kOl || name == Name::kBody || name == Name::kHtml) {
    // The end of the body or the document ends a list left open, as
    // browsers end it.
    EndListing();
    phase_ = Phase::kListEnded;
  } else if (name == Name::kLi && nested_lists_ == 0) {
    EndListing();
  } else if (name == Name::kDiv && in_listing_) {
    for (size_t k = 0; k < field_depth_.size(); ++k) {
      if (fields_[k].open() && field_depth_[k] == div_depth_) CloseField(k);
    }
    if (div_depth_ > 0) --div_depth_;
  }
}

void PageReader::EndCard() {
  if (!in_listing_) return;
  for (Element& element : elements_) element.name = {};
  nested_lists_ = 0;
  CloseFields();
  // A title link without text, or a place element without text, counts as
  // none.
  FeedItem& item = items_[count_ - 1];
  if (item.title.empty()) field_seen_[kTitle] = false;
  if (item.place.empty() && meta_separated_) item.place = meta_place_;
  EndListing();
  if (item.link.empty() || item.title.empty()) unreadable_card_ = true;
}

void PageReader::CardStartTag(Name name, std::string_view raw_name, std::string_view attributes) {
  if (!in_listing_ && name != Name::kLi) return;
  if (name == Name::kLi && nested_lists_ == 0) {
    EndCard();
    const LiAttributes li = ReadLi(attributes);
    if (li.classes && HasWord(*li.classes, kCardClass)) {
      BeginListing(li.title);
      title_link_href_ = false;
      meta_separated_ = false;
    }
    return;
  }
  if (!in_listing_) return;
  if (name == Name::kOl || name == Name::kUl) ++nested_lists_;
  // An element of the name of one that is open nests in it; an a ends an
  // open a, as browsers end it.
  for (size_t k = 0; k < elements_.size(); ++k) {
    Element& element = elements_[k];
    if (element.name.empty() || !EqualsIgnoringCase(element.name, raw_name)) continue;
    if (name != Name::kA) {
      ++element.depth;
    } else if (k == kSeparator) {
      element.name = {};
      fields_[kMeta].Start(&meta_place_);
      ++open_fields_;
    } else {
      element.name = {};
      CloseField(k);
    }
  }
  const std::optional<std::string_view> classes = Attribute(attributes, "class");
  if (name == Name::kA) {
    const bool title_link =
        !field_seen_[kTitle] && classes && HasAnyWord(*classes, kCardTitleClasses);
    const std::optional<std::string_view> href = Attribute(attributes, "href");
    if (href && (!link_seen_ || (title_link && !title_link_href_))) {
      SetLink(*href);
      link_seen_ = true;
      title_link_href_ = title_link;
    }
  }
  if (!classes) return;
  const bool holds_text = !IsVoidElement(raw_name);
  FeedItem& item = items_[count_ - 1];
  // A separator of the meta line: the place is what follows it.
  if (fields_[kMeta].open() && HasWord(*classes, kCardSeparatorClass)) {
    meta_separated_ = true;
    fields_[kMeta].Start(&meta_place_);
    if (holds_text) {
      CloseField(kMeta);
      elements_[kSeparator] = {raw_name, 0};
    }
  }
  const bool opens[] = {
      name == Name::kA && HasAnyWord(*classes, kCardTitleClasses),
      HasAnyWord(*classes, kCardPriceClasses),
      HasWord(*classes, kCardPlaceClass),
      name == Name::kDiv && HasWord(*classes, kCardMetaClass),
  };
  std::string* const texts[] = {&item.title, &item.price, &item.place, &meta_place_};
  for (size_t k = 0; k < std::size(opens); ++k) {
    if (field_seen_[k] || !opens[k]) continue;
    field_seen_[k] = true;
    if (!holds_text) continue;
    OpenField(k, texts[k]);
    elements_[k] = {raw_name, 0};
  }
}

void PageReader::CardEndTag(Name name, std::string_view raw_name) {
  if (!in_listing_) return;
  if ((name == Name::kOl || name == Name::kUl) && nested_lists_ > 0) {
    --nested_lists_;
  } else if (name == Name::kOl || name == Name::kUl || name == Name::kBody || name == Name::kHtml ||
             (name == Name::kLi && nested_lists_ == 0)) {
    // The end of the list that holds the card, or of the body or document.
    EndCard();
    return;
  }
  for (size_t k = 0; k < elements_.size(); ++k) {
    Element& element = elements_[k];
    if (element.name.empty() || !EqualsIgnoringCase(element.name, raw_name)) continue;
    if (element.depth > 0) {
      --element.depth;
      continue;
    }
    element.name = {};
    if (k == kSeparator) {
      if (elements_[kMeta].name.empty()) continue;
      fields_[kMeta].Start(&meta_place_);
      ++open_fields_;
    } else {
      CloseField(k);
      // The meta line's end ends a separator left open in it.
      if (k == kMeta) elements_[kSeparator].name = {};
    }
  }
}

bool PageReader::Scan(size_t at) {
  const std::string_view doc = doc_;
  const size_t size = doc.size();
  while (Going()) {
    const size_t open = FindByteNear(doc, '<', at);
    if (open == kNone) {
      Text(at, size);
      return false;
    }
    Text(at, open);
    const char next = open + 1 < size ? doc[open + 1] : '\0';
    const bool end_tag = next == '/' && open + 2 < size && IsAsciiLetter(doc[open + 2]);
    if (!end_tag && !IsAsciiLetter(next) && next != '!' && next != '?') {
      Text(open, open + 1);  // a "<" that starts no tag is text
      at = open + 1;
      continue;
    }
    if (next == '!' && doc.substr(open + 2, 2) == "--") {
      at = CommentEnd<Markup::kHtml>(doc, open);
      continue;
    }
    // The name, and the tag's ">": mostly a few bytes on, so looked for
    // before calling a search.
    const size_t name_begin = open + (end_tag ? 2 : 1);
    size_t name_end = name_begin;
    while (name_end < size && !EndsName(doc[name_end])) ++name_end;
    // A plain tag's ">" is mostly a few bytes on; one with quotes is read
    // as HTML reads it.
    size_t close = name_end;
    const size_t tag_near = std::min(size, name_end + 32);
    while (close < tag_near && doc[close] != '>' && doc[close] != '"' && doc[close] != '\'') {
      ++close;
    }
    if (close == tag_near || (close < size && doc[close] != '>')) {
      close = next == '!' || next == '?' ? FindByteNear(doc, '>', name_end) : HtmlTagEnd(doc, name_end);
    }
    at = close == kNone ? size : close + 1;
    if (next == '!' || next == '?') continue;
    const std::string_view raw_name = doc.substr(name_begin, name_end - name_begin);
    const Name name = NameOf(raw_name);
    // In a card every element may be one of its parts.
    if (name == Name::kOther && !(cards_ && in_listing_)) continue;
    if (end_tag) {
      if (cards_) {
        CardEndTag(name, raw_name);
      } else {
        EndTag(name);
      }
      continue;
    }
    if (name == Name::kScript || name == Name::kStyle) {
      const size_t end = FindEndTag(doc, name == Name::kScript ? "script" : "style", at);
      at = end == kNone ? size : end;
      continue;
    }
    // A "/" before the ">" belongs to an unquoted value, or names no
    // attribute: it is read as it stands.
    const std::string_view attributes =
        doc.substr(name_end, (close == kNone ? size : close) - name_end);
    if (cards_) {
      CardStartTag(name, raw_name, attributes);
    } else {
      StartTag(name, attributes, open);
    }
  }
  return true;
}

SearchPageRead PageReader::Read() {
  // A list without listings is read to the document's end: listings of
  // another markup may follow it.
  Scan(0);
  // More listings than a feed may hold: reading stopped, and the caller
  // refuses the page, so that memory stays bounded by the answer.
  if (count_ > kMaxFeedItems) {
    items_.resize(count_);
    return SearchPageRead::kWhole;
  }
  if (phase_ == Phase::kInList) {
    items_.clear();
    return SearchPageRead::kCut;
  }
  if (count_ > 0) {
    items_.resize(count_);
    return SearchPageRead::kWhole;
  }
  // No listing in the list: the gallery's cards are the page's listings.
  // A listing's li outside the list is markup of another page.
  if (stray_listing_ || (first_card_ == kNone && phase_ == Phase::kBeforeList)) {
    items_.clear();
    return SearchPageRead::kNoList;
  }
  if (first_card_ == kNone) {
    items_.clear();
    return SearchPageRead::kWhole;
  }
  cards_ = true;
  nested_lists_ = 0;
  const bool stopped = Scan(first_card_);
  if (count_ > kMaxFeedItems) {
    items_.resize(count_);
    return SearchPageRead::kWhole;
  }
  if (!stopped && in_listing_ && !unreadable_card_) {
    // A card still open at the document's end: the rest is missing.
    items_.clear();
    return SearchPageRead::kCut;
  }
  // A card without a link or a title is one the reader cannot read.
  if (unreadable_card_) {
    items_.clear();
    return SearchPageRead::kNoList;
  }
  items_.resize(count_);
  return SearchPageRead::kWhole;
}

}  // namespace

SearchPageRead ExtractSearchPageItems(std::string_view document, const Url& page,
                                      const ItemDayRules& days, std::vector<FeedItem>& items) {
  return PageReader(document, page, days, items).Read();
}

}  // namespace trawlfeed
