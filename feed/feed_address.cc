// Feed host and path, and the form encoding of search queries.
#include "feed/feed_address.h"

#include <array>
#include <string>
#include <string_view>

#include "base/text.h"

namespace trawlfeed {

namespace {

// The bytes that a query keeps as they are (the blank among them never
// decides anything: it is turned into "+" before this set is asked).
constexpr std::string_view kQuerySafeCharacters =
    "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM1234567890.- ";

constexpr std::array<bool, 256> MakeSafeTable() {
  std::array<bool, 256> table{};
  for (char c : kQuerySafeCharacters) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

// kSafeByte[b] tells whether byte b is in kQuerySafeCharacters.
constexpr std::array<bool, 256> kSafeByte = MakeSafeTable();

}  // namespace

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
      encoded += '%';
      encoded += HexText(code, 2);
    }
  }
  return encoded;
}

FeedLocation FeedAddress(std::string_view city_label, std::string_view category,
                         std::string_view query) {
  FeedLocation location;
  location.host.reserve(city_label.size() + kFeedDomainSuffix.size());
  location.host.append(city_label).append(kFeedDomainSuffix);
  location.path.append("/search/")
      .append(category)
      .append("?query=")
      .append(EncodeQuery(query))
      .append("&format=rss");
  return location;
}

}  // namespace trawlfeed
