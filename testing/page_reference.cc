/*
 * Reads listings from the service's search page HTML. Tokens cuts the page into text runs and tags
 * with lower-case names, skipping comments and the bodies of script and style, and every later
 * step searches that token list, parsing a tag's attributes anew at each lookup.
 * ReferenceSearchPageItems reads the own li items of the first ol of class
 * cl-static-search-results, and turns to Cards for li of class cl-search-result when that list is
 * missing or yields nothing.
 */
#include "testing/page_reference.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace trawlfeed {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr size_t kMaxField = size_t{64} << 10;

// A tag, or, with tag false, a run of text; tags opened by "<!" or "<?" get an empty name, so no
// name test matches them.
struct Token {
  bool tag = false;
  bool end_tag = false;
  std::string name;  // lower case
  std::string attributes;
  std::string text;  // of a text token
};

std::vector<Token> Tokens(std::string_view doc) {
  std::vector<Token> tokens;
  const size_t n = doc.size();
  size_t i = 0;
  auto text = [&](char c) {
    if (tokens.empty() || tokens.back().tag) tokens.push_back(Token());
    tokens.back().text += c;
  };
  while (i < n) {
    if (doc.substr(i, 4) == "<!--") {
      // "<!-->" and "<!--->" are whole comments; any other comment runs to the next "-->" or to
      // the end.
      if (doc.substr(i, 5) == "<!-->") {
        i += 5;
      } else if (doc.substr(i, 6) == "<!--->") {
        i += 6;
      } else {
        const size_t e = doc.find("-->", i + 4);
        i = e == kNone ? n : e + 3;
      }
      continue;
    }
    const char next = i + 1 < n ? doc[i + 1] : '\0';
    // A '<' opens a tag only before a letter, '!', '?', or "/" followed by a letter, so "a < b"
    // and "</ x" stay text.
    const bool end_tag = next == '/' && i + 2 < n && IsAsciiLetter(doc[i + 2]);
    if (doc[i] != '<' || !(end_tag || IsAsciiLetter(next) || next == '!' || next == '?')) {
      text(doc[i]);
      ++i;
      continue;
    }
    size_t name_begin = end_tag ? i + 2 : i + 1;
    size_t name_end = name_begin;
    while (name_end < n && !IsAsciiWhitespace(doc[name_end]) && doc[name_end] != '/' &&
           doc[name_end] != '>') {
      ++name_end;
    }
    // The ">" outside quoted values: a quote opens a value only right after
    // "=" and the blanks behind it.
    size_t gt = kNone;
    if (next == '!' || next == '?') {
      gt = doc.find('>', name_end);
    } else {
      // after_equals means an '=' followed an attribute name, so a value may start; in_name means
      // a name is being read. Blanks keep in_name, so in <a title = "x>y"> the quote opens a value
      // and the tag ends at the second '>'.
      bool after_equals = false;
      bool in_name = false;
      for (size_t k = name_end; k < n; ++k) {
        const char c = doc[k];
        if (after_equals && (c == '"' || c == '\'')) {
          k = doc.find(c, k + 1);
          // An unclosed quote leaves no '>', and the tag takes the rest of the document.
          if (k == kNone) break;
          after_equals = false;
          in_name = false;
          continue;
        }
        if (c == '>') {
          gt = k;
          break;
        }
        if (after_equals) {
          if (IsAsciiWhitespace(c)) continue;
          // An unquoted value, up to a blank or ">".
          after_equals = false;
          in_name = false;
          while (k + 1 < n && !IsAsciiWhitespace(doc[k + 1]) && doc[k + 1] != '>') ++k;
          continue;
        }
        if (c == '=' && in_name) {
          after_equals = true;
          continue;
        }
        if (IsAsciiWhitespace(c) || c == '/') {
          // A '/' ends a name, so an '=' right after it starts no value.
          if (c == '/') in_name = false;
          continue;
        }
        in_name = true;
      }
    }
    Token token;
    token.tag = true;
    token.end_tag = end_tag;
    token.name = (next == '!' || next == '?')
                     ? ""
                     : AsciiLowerText(doc.substr(name_begin, name_end - name_begin));
    token.attributes = std::string(doc.substr(name_end, (gt == kNone ? n : gt) - name_end));
    i = gt == kNone ? n : gt + 1;
    // The content of a script or style makes no tokens; scanning resumes at the matching end tag,
    // found in any letter case, or at the end.
    if (!end_tag && (token.name == "script" || token.name == "style")) {
      // Up to the next "</script" or "</style", in any case.
      const std::string close = "</" + token.name;
      size_t e = i;
      while (e < n && AsciiLowerText(doc.substr(e, close.size())) != close) ++e;
      i = e;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The attributes of a tag in order, names in lower case.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> attributes;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && IsAsciiWhitespace(text[i])) ++i;
    if (i >= n) return attributes;
    std::string name;
    while (i < n && !IsAsciiWhitespace(text[i]) && text[i] != '=') name += text[i++];
    if (name.empty()) {
      ++i;
      continue;
    }
    while (i < n && IsAsciiWhitespace(text[i])) ++i;
    std::string value;
    if (i < n && text[i] == '=') {
      ++i;
      while (i < n && IsAsciiWhitespace(text[i])) ++i;
      if (i < n && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        while (i < n && text[i] != quote) value += text[i++];
        if (i < n) ++i;
      } else {
        while (i < n && !IsAsciiWhitespace(text[i])) value += text[i++];
      }
    }
    // Duplicates are kept. Names stop only at blanks or '=', and unquoted values only at blanks,
    // so " href=x/" gives href the value "x/".
    attributes.emplace_back(AsciiLowerText(name), value);
  }
}

// The first attribute of that name wins; name must be lower case to match.
std::optional<std::string> Attribute(const Token& tag, const std::string& name) {
  for (const auto& [found, value] : Attributes(tag.attributes)) {
    if (found == name) return value;
  }
  return std::nullopt;
}

// Splits the class value at ASCII blanks; each word is compared exactly, case included.
bool HasClass(const Token& tag, const std::string& name) {
  const std::string classes = Attribute(tag, "class").value_or("");
  std::string word;
  for (size_t i = 0; i <= classes.size(); ++i) {
    if (i == classes.size() || IsAsciiWhitespace(classes[i])) {
      if (word == name) return true;
      word.clear();
    } else {
      word += classes[i];
    }
  }
  return false;
}

bool IsStart(const Token& t, const std::string& name) { return t.tag && !t.end_tag && t.name == name; }
bool IsEnd(const Token& t, const std::string& name) { return t.tag && t.end_tag && t.name == name; }

// Blank runs as one blank, none at the ends, cut at 64 KiB.
std::string Normalized(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (IsAsciiWhitespace(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out.substr(0, kMaxField);
}

// A start tag of an element whose class counts: no script or style, whose
// text is none.
bool HasAnyClass(const Token& tag, std::initializer_list<const char*> names) {
  if (!tag.tag || tag.end_tag || tag.name.empty() || tag.name == "script" || tag.name == "style") {
    return false;
  }
  for (const char* name : names) {
    if (HasClass(tag, name)) return true;
  }
  return false;
}

bool IsVoid(const std::string& name) {
  for (const char* v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                        "source", "track", "wbr"}) {
    if (name == v) return true;
  }
  return false;
}

// The link a listing's href leads to from `page`, as browsers take the href.
std::string LinkOf(const std::string& href, const Url& page) {
  // Tabs, carriage returns and line feeds are removed from anywhere, then bytes up to and
  // including space are removed from both ends, so " /x\n" becomes "/x". An href that Resolve
  // refuses gives no link.
  std::string trimmed;
  for (char c : href) {
    if (c != '\t' && c != '\r' && c != '\n') trimmed += c;
  }
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') {
    trimmed.erase(0, 1);
  }
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') {
    trimmed.pop_back();
  }
  if (std::optional<Url> target = page.Resolve(trimmed)) {
    return target->Text().substr(0, kMaxField);
  }
  return "";
}

// The token that ends the element started at `t`, before `stop`: its own
// end tag, elements of its name inside it counting, for an a the next a
// tag; `t` itself for an element that holds nothing; `stop` when none.
size_t ElementEnd(const std::vector<Token>& tokens, size_t t, size_t stop) {
  // For div, div, /div, /div starting at t, the count goes 1, 2, 1, 0 and the second /div is
  // returned; callers use the result as an exclusive end.
  const std::string& name = tokens[t].name;
  if (IsVoid(name)) return t;
  int open = 1;
  for (size_t c = t + 1; c < stop; ++c) {
    if (!tokens[c].tag || tokens[c].name != name) continue;
    if (name == "a") return c;
    if (!tokens[c].end_tag) ++open;
    if (tokens[c].end_tag && --open == 0) return c;
  }
  return stop;
}

// Tags add no blank: "x<br>y" gives "xy", while a line break between them gives "x y".
std::string TextBetween(const std::vector<Token>& tokens, size_t begin, size_t end) {
  std::string text;
  for (size_t c = begin; c < end; ++c) {
    if (!tokens[c].tag) text += tokens[c].text;
  }
  return Normalized(text);
}

// The gallery's cards, each li of class cl-search-result that is no item of
// a card's own list, to its end.
ReferencePage Cards(const std::vector<Token>& tokens, const Url& page,
                    const ItemDayRules& days) {
  ReferencePage result;
  result.read = SearchPageRead::kWhole;
  size_t s = 0;
  while (true) {
    while (s < tokens.size() &&
           !(IsStart(tokens[s], "li") && HasClass(tokens[s], "cl-search-result"))) {
      ++s;
    }
    if (s == tokens.size()) return result;
    // A card ends at any li tag outside nested lists, at an ol or ul end that closes no nested
    // list, or at a body or html end; in <li><ul><li></li></ul></li> the outer </li> ends it.
    size_t stop = s + 1;
    for (int lists = 0; stop < tokens.size(); ++stop) {
      const Token& t = tokens[stop];
      if (IsStart(t, "ol") || IsStart(t, "ul")) {
        ++lists;
      } else if ((IsEnd(t, "ol") || IsEnd(t, "ul")) && lists > 0) {
        --lists;
      } else if (IsEnd(t, "ol") || IsEnd(t, "ul") || IsEnd(t, "body") || IsEnd(t, "html") ||
                 (t.tag && t.name == "li" && lists == 0)) {
        break;
      }
    }
    // A card running off the end drops every card read before it.
    if (stop == tokens.size()) {
      result = {SearchPageRead::kCut, {}};
      return result;
    }
    FeedItem item;
    item.identity = ItemIdentity::kLinkAndTitle;
    item.date = ItemDay(std::nullopt, days);
    std::optional<size_t> title_link;
    for (size_t t = s + 1; t < stop; ++t) {
      if (IsStart(tokens[t], "a") && HasAnyClass(tokens[t], {"posting-title", "cl-app-anchor"})) {
        title_link = t;
        break;
      }
    }
    std::optional<std::string> href;
    if (title_link) href = Attribute(tokens[*title_link], "href");
    // Without a title link, or when it lacks an href, the first a in the card that has an href
    // gives the link.
    for (size_t t = s + 1; t < stop && !href; ++t) {
      if (IsStart(tokens[t], "a")) href = Attribute(tokens[t], "href");
    }
    if (href) item.link = LinkOf(*href, page);
    if (title_link) {
      // The title is the title link's text, up to its end tag or the next a tag.
      item.title = TextBetween(tokens, *title_link + 1, ElementEnd(tokens, *title_link, stop));
    }
    if (item.title.empty()) item.title = Normalized(Attribute(tokens[s], "title").value_or(""));
    const auto first_text = [&](std::initializer_list<const char*> classes) -> std::string {
      for (size_t t = s + 1; t < stop; ++t) {
        if (HasAnyClass(tokens[t], classes)) {
          return TextBetween(tokens, t + 1, ElementEnd(tokens, t, stop));
        }
      }
      return "";
    };
    item.price = first_text({"priceinfo", "price"});
    item.place = first_text({"location"});
    // With no location element, the place is the text after the last separator in the first div of
    // class meta; later meta divs are never read.
    for (size_t t = s + 1; t < stop && item.place.empty(); ++t) {
      if (!IsStart(tokens[t], "div") || !HasClass(tokens[t], "meta")) continue;
      const size_t end = ElementEnd(tokens, t, stop);
      std::optional<size_t> after;
      for (size_t c = t + 1; c < end; ++c) {
        if (HasAnyClass(tokens[c], {"separator"})) {
          // The text after the separator's end; an a that ends it may be
          // the next separator.
          const size_t e = ElementEnd(tokens, c, end);
          after = e;
          // After a separator that ends at a start tag, such as an a, the loop goes back one so
          // that tag is tested as a separator too.
          c = e > c && e < end && !tokens[e].end_tag ? e - 1 : e;
        }
      }
      if (after) item.place = TextBetween(tokens, std::min(*after, end), end);
      break;
    }
    // One card without a link or title makes the page kNoList with no items, dropping the cards
    // already read.
    if (item.link.empty() || item.title.empty()) return {SearchPageRead::kNoList, {}};
    result.items.push_back(item);
    // The token that ended a card is where the search for the next card begins.
    s = stop;
  }
}

}  // namespace

ReferencePage ReferenceSearchPageItems(std::string_view document, const Url& page,
                                       const ItemDayRules& days) {
  const std::vector<Token> tokens = Tokens(document);
  ReferencePage result;
  size_t list_start = 0;
  while (list_start < tokens.size() &&
         !(IsStart(tokens[list_start], "ol") &&
           HasClass(tokens[list_start], "cl-static-search-results"))) {
    ++list_start;
  }
  const auto any_li = [&](const char* name) {
    for (const Token& t : tokens) {
      if (IsStart(t, "li") && HasClass(t, name)) return true;
    }
    return false;
  };
  // With no list, an li of class cl-static-search-result anywhere, or no li of class
  // cl-search-result, leaves the default kNoList.
  if (list_start == tokens.size()) {
    if (any_li("cl-static-search-result") || !any_li("cl-search-result")) return result;
    return Cards(tokens, page, days);
  }
  // The list's end: its own end tag ol, past the lists inside it, or the end
  // of the body or the document.
  size_t list_end = list_start + 1;
  // A nested list's start tag gets the depth before it opens, and its end tag the depth after it
  // closes: both tags of a first-level ul get 0, and its items 1.
  std::vector<int> depth(tokens.size(), 0);  // lists open inside, per token
  for (int open = 0; list_end < tokens.size(); ++list_end) {
    const Token& t = tokens[list_end];
    depth[list_end] = open;
    if (IsStart(t, "ol") || IsStart(t, "ul")) {
      ++open;
    } else if ((IsEnd(t, "ol") || IsEnd(t, "ul")) && open > 0) {
      depth[list_end] = --open;
    } else if (IsEnd(t, "ol") || IsEnd(t, "body") || IsEnd(t, "html")) {
      break;
    }
  }
  // A list not ended before the tokens run out reads as cut, with no items.
  if (list_end == tokens.size()) {
    result.read = SearchPageRead::kCut;
    return result;
  }
  result.read = SearchPageRead::kWhole;
  const auto own_li = [&](size_t t) {
    return tokens[t].tag && tokens[t].name == "li" && depth[t] == 0 &&
           !(IsStart(tokens[t], "ul") || IsStart(tokens[t], "ol"));
  };
  // Each own li start of class cl-static-search-result runs to the next li tag, start or end, at
  // depth 0, or to the list's end.
  for (size_t s = list_start + 1; s < list_end; ++s) {
    if (!own_li(s) || tokens[s].end_tag || !HasClass(tokens[s], "cl-static-search-result")) {
      continue;
    }
    size_t stop = s + 1;
    while (stop < list_end && !own_li(stop)) ++stop;
    FeedItem item;
    item.identity = ItemIdentity::kLinkAndTitle;
    item.date = ItemDay(std::nullopt, days);
    // Only the first a counts: without an href the link stays empty, and items here are kept
    // whatever their link or title.
    for (size_t t = s + 1; t < stop; ++t) {
      if (!IsStart(tokens[t], "a")) continue;
      if (std::optional<std::string> href = Attribute(tokens[t], "href")) {
        item.link = LinkOf(*href, page);
      }
      break;
    }
    const std::string classes[] = {"title", "price", "location"};
    std::string* const texts[] = {&item.title, &item.price, &item.place};
    bool has_title_div = false;
    // For title, price and location, the first div of that class gives the text of everything
    // inside it, nested divs included, up to its matching end or the item's end.
    for (size_t k = 0; k < 3; ++k) {
      for (size_t t = s + 1; t < stop; ++t) {
        if (!IsStart(tokens[t], "div") || !HasClass(tokens[t], classes[k])) continue;
        if (k == 0) has_title_div = true;
        std::string text;
        int divs = 1;
        for (size_t c = t + 1; c < stop; ++c) {
          if (IsStart(tokens[c], "div")) ++divs;
          if (IsEnd(tokens[c], "div") && --divs == 0) break;
          if (!tokens[c].tag) text += tokens[c].text;
        }
        *texts[k] = Normalized(text);
        break;
      }
    }
    // Only a missing title div, not an empty one, falls back to the li's title attribute.
    if (!has_title_div) item.title = Normalized(Attribute(tokens[s], "title").value_or(""));
    result.items.push_back(item);
  }
  // An empty list beside a listing's li that is none of the list's is no
  // list; beside the gallery's cards, the cards are the listings.
  if (!result.items.empty()) return result;
  // Any li start counts here, nested ones too, and such a stray listing returns the default
  // kNoList.
  for (size_t t = 0; t < tokens.size(); ++t) {
    if (!IsStart(tokens[t], "li")) continue;
    const bool in_list = t > list_start && t < list_end && depth[t] == 0;
    if (!in_list && HasClass(tokens[t], "cl-static-search-result")) return {};
  }
  // An empty list with no stray listings and no cards stays kWhole with no items.
  if (any_li("cl-search-result")) return Cards(tokens, page, days);
  return result;
}

}  // namespace trawlfeed
