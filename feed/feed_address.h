// Which feed a search reads and where it is fetched from: the service's own
// RSS search feed of a city, or any address the user sets as a template
// (TRAWLFEED_FEED_URL), such as a feed bridge's. Pure functions; filling an
// address cannot fail.
#ifndef TRAWLFEED_FEED_FEED_ADDRESS_H_
#define TRAWLFEED_FEED_FEED_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/listing.h"
#include "http/authority.h"
#include "http/url.h"

namespace trawlfeed {

// The service's domain, appended to every city label to give a feed's host.
inline constexpr std::string_view kFeedDomainSuffix = ".craigslist.org";

// True when `host` is the service's own: its domain (kFeedDomainSuffix
// without its dot) or a name under it, letter case ignored. The answers of
// these hosts speak for the service: its block and its 404 are told as
// such (feed/fetch_feed.h), whether the address is the built-in one or a
// feed address of the user's that names the service.
bool IsServiceHost(std::string_view host);

// The address of the service's own feeds, as a template.
inline constexpr std::string_view kDefaultFeedUrl =
    "http://{city}.craigslist.org/search/{category}?query={query}&format=rss";

// The address of the service's search page of the same search: the page
// that its feed stands for, with the listings as a static HTML list.
inline constexpr std::string_view kSearchPageUrl =
    "http://{city}.craigslist.org/search/{category}?query={query}";

// The query in form encoding, byte by byte: a blank becomes "+", the
// letters A-Z and a-z, the digits, "." and "-" stay as they are, and every
// other byte becomes "%" and its code in two upper-case hexadecimal digits
// ("%2B" for "+", "%E9" for byte 233). The empty query gives "+".
std::string EncodeQuery(std::string_view query);

// The search of the service's own address, category + "?query=" +
// EncodeQuery(query), as one URL parameter: every byte other than A-Z, a-z,
// 0-9, "-", ".", "_" and "~" becomes "%" and two upper-case hex digits
// ("bia", "c++ 50%" give "bia%3Fquery%3Dc%252B%252B%2B50%2525").
std::string EncodeSearch(std::string_view category, std::string_view query);

// What is wrong with a feed address template besides its authority.
enum class TemplateTextFault {
  kNotVisible,      // a blank, a control byte or a byte above 126
  kNoScheme,        // not "http://" or "https://"
  kBadBrace,        // a "{" or "}" that belongs to no placeholder
  kNoPlaceholder,   // none of the four placeholders: every feed would be the same
};

// What is wrong with a feed address template: one of its own faults, or
// what ParseAuthority (http/authority.h) finds wrong with its authority.
// These are faults of a setting's text, told in its error message before
// any feed is asked, not failures of an attempt (http/failure.h).
using TemplateFault = std::variant<AuthorityFault, TemplateTextFault>;

// The words for `fault` in an error message, such as "its port is not a
// number from 1 to 65535" (AuthorityFaultText) or "it holds no
// placeholder".
std::string_view TemplateFaultText(TemplateFault fault);

class FeedUrlTemplate;

// A template as FeedUrlTemplate::Read gives it: the template, or what is
// wrong with the text.
struct FeedUrlRead;

// A feed address with the placeholders {city} (the city label as it is),
// {category} (as it is), {query} (EncodeQuery) and {search} (EncodeSearch).
// The scheme, host and port are read from the template itself, so what a
// placeholder puts into the host stays in the host.
class FeedUrlTemplate {
 public:
  // The service's own address (kDefaultFeedUrl).
  FeedUrlTemplate();

  // Reads `text` with Url::Parse: "http://" or "https://" (letters in any
  // case), then the authority up to the first "/" or "?" (a host
  // of at least one byte or an IPv6 address in brackets, optionally ":" and
  // a port of 1 to 5 digits from 1 to 65535, no "user@"), then the path:
  // from that "/" or "?" on ("/" when there is none, "/" put in front of a
  // leading "?"). Every "{" and "}" must belong to one of the four
  // placeholders, and the port may hold none; at least one placeholder must
  // be there. Every byte must be visible ASCII (33 to 126). A fragment ("#"
  // and what follows) is dropped. Anything else gives the first fault in
  // this order: kNotVisible, kNoScheme, the authority's, kBadBrace,
  // kNoPlaceholder.
  static FeedUrlRead Read(std::string_view text);

  // Read(text)'s template; nothing on any fault.
  static std::optional<FeedUrlTemplate> Parse(std::string_view text);

  // The address of `search`.
  Url Fill(const FeedSearch& search) const;

 private:
  // A template text cut into literal runs and placeholders.
  enum class Piece { kText, kCity, kCategory, kQuery, kSearch };
  struct Part {
    Piece piece;
    std::string text;  // for kText
  };
  using Parts = std::vector<Part>;

  FeedUrlTemplate(bool https, Parts host, int port, Parts path)
      : https_(https), host_(std::move(host)), port_(port), path_(std::move(path)) {}

  static std::optional<Parts> Split(std::string_view text);
  static std::string Join(const Parts& parts, const FeedSearch& search);

  bool https_ = false;
  Parts host_;
  int port_ = kHttpPort;
  Parts path_;
};

struct FeedUrlRead {
  std::optional<FeedUrlTemplate> url;
  TemplateFault fault = TemplateTextFault::kNoPlaceholder;  // when there is no url
};

// The service's own feed of `search`: kDefaultFeedUrl filled, that is host =
// city + kFeedDomainSuffix, port 80, path = "/search/" + category +
// "?query=" + EncodeQuery(query) + "&format=rss". The city label and the
// category are used unchanged: no trimming, checking or encoding.
Url FeedAddress(const FeedSearch& search);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_ADDRESS_H_
