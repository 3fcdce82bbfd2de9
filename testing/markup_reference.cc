/*
 * Reads RSS 2.0 items or Atom entries in two passes: Tokens lists each start and end tag whose
 * name is an item or field name, and ReferenceMarkupItems works over that list. An item runs from
 * its start tag to the next token of the item name, and each field is the first start tag of its
 * name in that range, with raw text up to its own end tag. The fields then fill a FeedItem, whose
 * day is set through ItemDay.
 */
#include "testing/markup_reference.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "feed/markup_items.h"
#include "feed/title_text.h"

namespace trawlfeed {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr size_t kMaxField = size_t{64} << 10;

// begin is the offset of the '<'; tag_end is just past the '>', or the document size when there is
// none; empty marks a self-closing tag.
struct Token {
  bool end_tag;
  std::string name;
  size_t begin;
  size_t tag_end;
  std::string attributes;
  bool empty;
};

bool StartsAt(std::string_view text, size_t at, std::string_view what) {
  return text.substr(at, what.size()) == what;
}

std::vector<Token> Tokens(std::string_view doc, const std::vector<std::string>& names) {
  std::vector<Token> tokens;
  size_t i = 0;
  const size_t n = doc.size();
  while (i < n) {
    // CDATA sections and comments are skipped whole, so tags written inside them never become
    // tokens.
    if (StartsAt(doc, i, kCdataOpen)) {
      const size_t e = doc.find(kCdataClose, i + kCdataOpen.size());
      i = e == kNone ? n : e + kCdataClose.size();
      continue;
    }
    if (StartsAt(doc, i, "<!--")) {
      const size_t e = doc.find("-->", i + 4);
      i = e == kNone ? n : e + 3;
      continue;
    }
    if (doc[i] != '<') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool end_tag = j < n && doc[j] == '/';
    if (end_tag) ++j;
    size_t k = j;
    while (k < n && !IsBlankOrLineEnd(doc[k]) && doc[k] != '>' && doc[k] != '/') ++k;
    const std::string name(doc.substr(j, k - j));
    bool wanted = false;
    for (const std::string& w : names) wanted = wanted || w == name;
    // A name that runs to the document's end, or one not asked for, moves on by one character, so
    // what follows the '<' is still scanned.
    if (k == n || !wanted) {
      ++i;
      continue;
    }
    const size_t gt = doc.find('>', k);
    Token token{end_tag, name, i, gt == kNone ? n : gt + 1, "", false};
    std::string attributes(doc.substr(k, (gt == kNone ? n : gt) - k));
    // For <link href="x"/> the trailing '/' is dropped and marks the token empty; for <item/> the
    // attributes are "/" alone and end up empty.
    if (gt != kNone && !attributes.empty() && attributes.back() == '/') {
      token.empty = true;
      attributes.pop_back();
    }
    token.attributes = attributes;
    tokens.push_back(token);
    i = token.tag_end;
  }
  return tokens;
}

std::string Trimmed(const std::string& text) { return std::string(TrimBlanksAndLineEnds(text)); }

// Trims, and for text that opens with CDATA keeps only what lies inside, up to the close or the
// end, trimmed again.
std::string PlainText(const std::string& raw) {
  std::string text = Trimmed(raw);
  if (!text.starts_with(kCdataOpen)) return text;
  text = text.substr(kCdataOpen.size());
  const size_t close = text.find(kCdataClose);
  if (close != kNone) text = text.substr(0, close);
  return Trimmed(text);
}

struct Field {
  bool found = false;
  std::string attributes;
  std::string text;
};

}  // namespace

std::vector<FeedItem> ReferenceMarkupItems(std::string_view doc, MarkupLayout layout,
                                           const ItemDayRules& days) {
  const bool atom = layout == MarkupLayout::kAtom;
  const std::string item_name = atom ? "entry" : "item";
  const std::vector<std::string> fields =
      atom ? std::vector<std::string>{"title", "link", "published", "updated"}
           : std::vector<std::string>{"title", "link", "guid", "pubDate", "dc:date"};
  std::vector<std::string> names = fields;
  names.push_back(item_name);
  const std::vector<Token> tokens = Tokens(doc, names);

  std::vector<FeedItem> items;
  for (size_t s = 0; s < tokens.size(); ++s) {
    const Token& start = tokens[s];
    if (start.name != item_name || start.end_tag) continue;
    // The item runs to the next tag of its name.
    size_t stop = s + 1;
    while (stop < tokens.size() && tokens[stop].name != item_name) ++stop;
    // One still open at the end of the document is no item.
    if (!start.empty && stop == tokens.size()) break;
    // The start of the next item-named token; the document size only for a self-closing item that
    // is the last item token.
    const size_t item_end = stop < tokens.size() ? tokens[stop].begin : doc.size();
    // Indexed like fields; a self-closing item leaves every field unfound and empty.
    std::vector<Field> found(fields.size());
    if (!start.empty) {
      for (size_t f = 0; f < fields.size(); ++f) {
        for (size_t t = s + 1; t < stop; ++t) {
          const Token& open = tokens[t];
          if (open.end_tag || open.name != fields[f]) continue;
          // Only an Atom link with no rel, or with rel alternate, counts; the first such start tag
          // wins.
          if (atom && fields[f] == "link") {
            std::optional<std::string_view> rel = MarkupAttribute(open.attributes, "rel");
            if (rel && Trimmed(std::string(*rel)) != "alternate") continue;
          }
          found[f].found = true;
          found[f].attributes = open.attributes;
          if (open.empty) break;
          // The text runs to the field's first end tag in the item, or to the item's end, keeping
          // markup and CDATA raw.
          size_t text_end = item_end;
          for (size_t c = t + 1; c < stop; ++c) {
            if (tokens[c].end_tag && tokens[c].name == fields[f]) {
              text_end = tokens[c].begin;
              break;
            }
          }
          found[f].text = std::string(doc.substr(open.tag_end, text_end - open.tag_end));
          break;
        }
      }
    }
    FeedItem item;
    item.identity = ItemIdentity::kLinkAndTitle;
    // What a title holds (text or markup) is read by its own rules, checked
    // on their own; here only which text is the title counts.
    AssignTitle(found[0].text, atom ? AtomTitleKind(found[0].attributes) : TitleKind::kGuess,
                kMaxField, item.title);
    std::optional<ItemDate> date;
    if (atom) {
      if (found[1].found) {
        item.link = Trimmed(std::string(MarkupAttribute(found[1].attributes, "href").value_or("")));
      }
      const std::string published = PlainText(found[2].text);
      const std::string updated = PlainText(found[3].text);
      // A non-empty published wins even when it fails to parse, leaving no date; pubDate before
      // dc:date below keeps the same order.
      if (!published.empty()) {
        date = ParseIsoDate(published);
      } else if (!updated.empty()) {
        date = ParseIsoDate(updated);
      }
    } else {
      item.link = PlainText(found[1].text);
      if (item.link.empty() && found[2].found) {
        std::optional<std::string_view> permalink =
            MarkupAttribute(found[2].attributes, "isPermaLink");
        const std::string guid = PlainText(found[2].text);
        if (!(permalink && *permalink == "false") &&
            (StartsWithIgnoringCase(guid, "http://") || StartsWithIgnoringCase(guid, "https://"))) {
          item.link = guid;
        }
      }
      const std::string pub_date = PlainText(found[3].text);
      const std::string dc_date = PlainText(found[4].text);
      if (!pub_date.empty()) {
        date = ParseRfc822Date(pub_date);
      } else if (!dc_date.empty()) {
        date = ParseIsoDate(dc_date);
      }
    }
    // The link keeps at most its first 65536 bytes.
    item.link = item.link.substr(0, kMaxField);
    item.date = ItemDay(date, days);
    items.push_back(item);
  }
  return items;
}

}  // namespace trawlfeed
