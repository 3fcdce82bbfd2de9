// Feed addresses: the service's own, templates with placeholders, and the
// encodings of search queries.
#include "feed/feed_address.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/text.h"
#include "http/authority.h"
#include "http/url.h"

namespace trawlfeed {

namespace {

// The bytes that a query keeps as they are (the blank among them never
// decides anything: it is turned into "+" before this set is asked).
constexpr std::string_view kQuerySafeCharacters =
    "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM1234567890.- ";

// The bytes that a URL parameter may hold as they are.
constexpr std::string_view kUnreservedCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

constexpr std::array<bool, 256> MakeTable(std::string_view bytes) {
  std::array<bool, 256> table{};
  for (char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// kSafeByte[b] tells whether byte b is in kQuerySafeCharacters,
// kUnreservedByte[b] whether it is in kUnreservedCharacters.
constexpr std::array<bool, 256> kSafeByte = MakeTable(kQuerySafeCharacters);
constexpr std::array<bool, 256> kUnreservedByte = MakeTable(kUnreservedCharacters);

}  // namespace

bool IsServiceHost(std::string_view host) {
  return EndsWithIgnoringCase(host, kFeedDomainSuffix) ||
         EqualsIgnoringCase(host, kFeedDomainSuffix.substr(1));
}

std::string EncodeQuery(std::string_view query) {
  // Each byte encodes to at least one character: only the empty query
  // would come out empty.
  if (query.empty()) return "+";
  std::string encoded;
  encoded.reserve(query.size());
  for (char c : query) {
    unsigned char code = static_cast<unsigned char>(c);
    if (c == ' ') {
      encoded += '+';
    } else if (kSafeByte[code]) {
      encoded += c;
    } else {
      AppendPercentByte(code, encoded);
    }
  }
  return encoded;
}

std::string EncodeSearch(std::string_view category, std::string_view query) {
  std::string search(category);
  search += "?query=";
  search += EncodeQuery(query);
  std::string encoded;
  encoded.reserve(search.size() * 2);
  for (char c : search) {
    unsigned char code = static_cast<unsigned char>(c);
    if (kUnreservedByte[code]) {
      encoded += c;
    } else {
      AppendPercentByte(code, encoded);
    }
  }
  return encoded;
}

FeedUrlTemplate::FeedUrlTemplate() : FeedUrlTemplate(*Parse(kDefaultFeedUrl)) {}

std::optional<FeedUrlTemplate::Parts> FeedUrlTemplate::Split(std::string_view text) {
  static constexpr std::pair<std::string_view, Piece> kPlaceholders[] = {
      {"{city}", Piece::kCity},
      {"{category}", Piece::kCategory},
      {"{query}", Piece::kQuery},
      {"{search}", Piece::kSearch},
  };
  Parts parts;
  std::string literal;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '}') return std::nullopt;
    if (c != '{') {
      literal += c;
      ++at;
      continue;
    }
    size_t placeholder = 0;
    while (placeholder < std::size(kPlaceholders) &&
           text.substr(at, kPlaceholders[placeholder].first.size()) !=
               kPlaceholders[placeholder].first) {
      ++placeholder;
    }
    if (placeholder == std::size(kPlaceholders)) return std::nullopt;
    if (!literal.empty()) parts.push_back({Piece::kText, std::move(literal)});
    literal.clear();
    parts.push_back({kPlaceholders[placeholder].second, {}});
    at += kPlaceholders[placeholder].first.size();
  }
  if (!literal.empty()) parts.push_back({Piece::kText, std::move(literal)});
  return parts;
}

std::string FeedUrlTemplate::Join(const Parts& parts, const FeedSearch& search) {
  std::string text;
  for (const Part& part : parts) {
    switch (part.piece) {
      case Piece::kText: text += part.text; break;
      case Piece::kCity: text += search.city; break;
      case Piece::kCategory: text += search.line->category; break;
      case Piece::kQuery: text += EncodeQuery(search.line->query); break;
      case Piece::kSearch: text += EncodeSearch(search.line->category, search.line->query); break;
    }
  }
  return text;
}

std::string_view TemplateFaultText(TemplateFault fault) {
  if (const AuthorityFault* authority = std::get_if<AuthorityFault>(&fault)) {
    return AuthorityFaultText(*authority);
  }
  switch (std::get<TemplateTextFault>(fault)) {
    case TemplateTextFault::kNotVisible:
      return "it holds a blank, a control character or a byte above 126";
    case TemplateTextFault::kNoScheme: return "it does not begin with http:// or https://";
    case TemplateTextFault::kBadBrace: return "a { or } belongs to none of the placeholders";
    case TemplateTextFault::kNoPlaceholder: return "it holds no placeholder";
  }
  return "it is not readable";
}

namespace {

FeedUrlRead Faulty(TemplateFault fault) { return {std::nullopt, fault}; }

}  // namespace

FeedUrlRead FeedUrlTemplate::Read(std::string_view text) {
  // Every byte goes on the wire as it is: a line end would add header
  // lines, a blank would end the request line's path.
  for (char c : text) {
    if (!IsVisibleAscii(c)) return Faulty(TemplateTextFault::kNotVisible);
  }
  // The fragment is the reader's own, never sent.
  const UrlRead read = Url::Parse(WithoutFragment(text));
  if (!read.has_scheme || (!EqualsIgnoringCase(read.scheme, "http") &&
                           !EqualsIgnoringCase(read.scheme, "https"))) {
    return Faulty(TemplateTextFault::kNoScheme);
  }
  // A login would reach the Host line.
  if (read.has_login) return Faulty(AuthorityFault::kCredentials);
  if (read.fault) return Faulty(*read.fault);
  const Url& url = read.url;
  std::optional<Parts> host_parts = Split(url.host);
  std::optional<Parts> path_parts = Split(url.path);
  if (!host_parts || !path_parts) return Faulty(TemplateTextFault::kBadBrace);
  // Without a placeholder every feed would be the same one.
  const auto holds_placeholder = [](const Parts& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [](const Part& part) { return part.piece != Piece::kText; });
  };
  if (!holds_placeholder(*host_parts) && !holds_placeholder(*path_parts)) {
    return Faulty(TemplateTextFault::kNoPlaceholder);
  }
  return {FeedUrlTemplate(url.https, std::move(*host_parts), url.port, std::move(*path_parts)),
          TemplateTextFault::kNoPlaceholder};
}

std::optional<FeedUrlTemplate> FeedUrlTemplate::Parse(std::string_view text) {
  return Read(text).url;
}

Url FeedUrlTemplate::Fill(const FeedSearch& search) const {
  return Url{https_, Join(host_, search), port_, Join(path_, search)};
}

Url FeedAddress(const FeedSearch& search) {
  static const FeedUrlTemplate kServiceUrl;
  return kServiceUrl.Fill(search);
}

}  // namespace trawlfeed
