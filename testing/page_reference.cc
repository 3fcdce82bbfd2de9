#include "testing/page_reference.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trawlfeed {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr size_t kMaxField = size_t{64} << 10;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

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
    const bool end_tag = next == '/' && i + 2 < n && IsLetter(doc[i + 2]);
    if (doc[i] != '<' || !(end_tag || IsLetter(next) || next == '!' || next == '?')) {
      text(doc[i]);
      ++i;
      continue;
    }
    size_t name_begin = end_tag ? i + 2 : i + 1;
    size_t name_end = name_begin;
    while (name_end < n && !IsBlank(doc[name_end]) && doc[name_end] != '/' &&
           doc[name_end] != '>') {
      ++name_end;
    }
    // The ">" outside quoted values: a quote opens a value only right after
    // "=" and the blanks behind it.
    size_t gt = kNone;
    if (next == '!' || next == '?') {
      gt = doc.find('>', name_end);
    } else {
      bool after_equals = false;
      bool in_name = false;
      for (size_t k = name_end; k < n; ++k) {
        const char c = doc[k];
        if (after_equals && (c == '"' || c == '\'')) {
          k = doc.find(c, k + 1);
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
          if (IsBlank(c)) continue;
          // An unquoted value, up to a blank or ">".
          after_equals = false;
          in_name = false;
          while (k + 1 < n && !IsBlank(doc[k + 1]) && doc[k + 1] != '>') ++k;
          continue;
        }
        if (c == '=' && in_name) {
          after_equals = true;
          continue;
        }
        if (IsBlank(c) || c == '/') {
          if (c == '/') in_name = false;
          continue;
        }
        in_name = true;
      }
    }
    Token token;
    token.tag = true;
    token.end_tag = end_tag;
    token.name = (next == '!' || next == '?') ? "" : Lowered(doc.substr(name_begin, name_end - name_begin));
    token.attributes = std::string(doc.substr(name_end, (gt == kNone ? n : gt) - name_end));
    i = gt == kNone ? n : gt + 1;
    if (!end_tag && (token.name == "script" || token.name == "style")) {
      // Up to the next "</script" or "</style", in any case.
      const std::string close = "</" + token.name;
      size_t e = i;
      while (e < n && Lowered(doc.substr(e, close.size())) != close) ++e;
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
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) return attributes;
    std::string name;
    while (i < n && !IsBlank(text[i]) && text[i] != '=') name += text[i++];
    if (name.empty()) {
      ++i;
      continue;
    }
    while (i < n && IsBlank(text[i])) ++i;
    std::string value;
    if (i < n && text[i] == '=') {
      ++i;
      while (i < n && IsBlank(text[i])) ++i;
      if (i < n && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        while (i < n && text[i] != quote) value += text[i++];
        if (i < n) ++i;
      } else {
        while (i < n && !IsBlank(text[i])) value += text[i++];
      }
    }
    attributes.emplace_back(Lowered(name), value);
  }
}

std::optional<std::string> Attribute(const Token& tag, const std::string& name) {
  for (const auto& [found, value] : Attributes(tag.attributes)) {
    if (found == name) return value;
  }
  return std::nullopt;
}

bool HasClass(const Token& tag, const std::string& name) {
  const std::string classes = Attribute(tag, "class").value_or("");
  std::string word;
  for (size_t i = 0; i <= classes.size(); ++i) {
    if (i == classes.size() || IsBlank(classes[i])) {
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
    if (IsBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out.substr(0, kMaxField);
}

}  // namespace

ReferencePage ReferenceSearchPageItems(std::string_view document, const HttpHop& page,
                                       const ItemDayRules& days) {
  const std::vector<Token> tokens = Tokens(document);
  ReferencePage result;
  size_t list_start = 0;
  while (list_start < tokens.size() &&
         !(IsStart(tokens[list_start], "ol") &&
           HasClass(tokens[list_start], "cl-static-search-results"))) {
    ++list_start;
  }
  if (list_start == tokens.size()) return result;
  // The list's end: its own end tag ol, past the lists inside it, or the end
  // of the body or the document.
  size_t list_end = list_start + 1;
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
  if (list_end == tokens.size()) {
    result.read = SearchPageRead::kCut;
    return result;
  }
  result.read = SearchPageRead::kWhole;
  const auto own_li = [&](size_t t) {
    return tokens[t].tag && tokens[t].name == "li" && depth[t] == 0 &&
           !(IsStart(tokens[t], "ul") || IsStart(tokens[t], "ol"));
  };
  for (size_t s = list_start + 1; s < list_end; ++s) {
    if (!own_li(s) || tokens[s].end_tag || !HasClass(tokens[s], "cl-static-search-result")) {
      continue;
    }
    size_t stop = s + 1;
    while (stop < list_end && !own_li(stop)) ++stop;
    FeedItem item;
    item.identity = ItemIdentity::kLinkAndTitle;
    item.date = ItemDay(std::nullopt, days);
    for (size_t t = s + 1; t < stop; ++t) {
      if (!IsStart(tokens[t], "a")) continue;
      if (std::optional<std::string> href = Attribute(tokens[t], "href")) {
        std::string trimmed;
        for (char c : *href) {
          if (c != '\t' && c != '\r' && c != '\n') trimmed += c;
        }
        while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') {
          trimmed.erase(0, 1);
        }
        while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') {
          trimmed.pop_back();
        }
        if (std::optional<HttpHop> target = RedirectTarget(page, trimmed)) {
          item.link = SearchPageAddress(*target).substr(0, kMaxField);
        }
      }
      break;
    }
    const std::string classes[] = {"title", "price", "location"};
    std::string* const texts[] = {&item.title, &item.price, &item.place};
    bool has_title_div = false;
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
    if (!has_title_div) item.title = Normalized(Attribute(tokens[s], "title").value_or(""));
    result.items.push_back(item);
  }
  // An empty list beside another markup's listings is no list: a gallery
  // card's li anywhere, or a listing's li that is none of the list's.
  if (result.items.empty()) {
    for (size_t t = 0; t < tokens.size(); ++t) {
      if (!IsStart(tokens[t], "li")) continue;
      const bool in_list = t > list_start && t < list_end && depth[t] == 0;
      if (HasClass(tokens[t], "cl-search-result") ||
          (!in_list && HasClass(tokens[t], "cl-static-search-result"))) {
        result.read = SearchPageRead::kNoList;
        break;
      }
    }
  }
  return result;
}

}  // namespace trawlfeed
