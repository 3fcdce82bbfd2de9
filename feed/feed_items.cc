#include "feed/feed_items.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "feed/atom_items.h"
#include "feed/feed_document.h"
#include "feed/rss2_items.h"
#include "feed/rss1_items.h"
#include "feed/text_search.h"
#include "feed/title_text.h"

namespace trawlfeed {

bool ExtractFeedItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items) {
  return ExtractFeedItems(document, FindFeedLandmarks(document), days, items);
}

bool ExtractFeedItems(std::string_view document, const FeedLandmarks& landmarks,
                      const ItemDayRules& days, std::vector<FeedItem>& items) {
  if (document.empty()) {
    items.clear();
    return false;
  }
  // The service's layout can have items only when a "<title>" follows its
  // "</channel>" (and an item ends after it). Asked first, so that a feed of
  // another layout keeps the storage of the items before for its own.
  if (landmarks.channel_end != std::string_view::npos &&
      FindMarkup(document, "<title>", landmarks.channel_end) != std::string_view::npos) {
    ExtractRss1ItemsAt(document, landmarks.channel_end, items);
    if (!items.empty()) return true;
  }
  // An Atom feed holds no "<item", and is spared a whole pass.
  if (landmarks.item_tag) {
    ExtractRss2Items(document, days, items);
    if (!items.empty()) return true;
  }
  ExtractAtomItems(document, days, items);
  return true;
}

namespace {

constexpr size_t kMaxBridgeMessageBytes = 200;

// The part of `text` that is digits at its start.
size_t DigitsAt(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsAsciiDigit(text[n])) ++n;
  return n;
}

// True for RSS-Bridge's titles of its failure notice.
bool IsBridgeErrorTitle(std::string_view title) {
  constexpr std::string_view kReturned = "Bridge returned error ";
  constexpr std::string_view kUnexpected = "Bridge encountered an unexpected situation";
  if (title.starts_with(kReturned)) {
    title.remove_prefix(kReturned.size());
    const size_t code = DigitsAt(title);
    if (code == 0) return false;
    title.remove_prefix(code);
  } else if (title.starts_with(kUnexpected)) {
    title.remove_prefix(kUnexpected.size());
  } else {
    return false;
  }
  if (!title.starts_with("! (")) return false;
  title.remove_prefix(3);
  const size_t time = DigitsAt(title);
  return time > 0 && title.substr(time) == ")";
}

}  // namespace

std::optional<std::string> BridgeErrorMessage(const std::vector<FeedItem>& items,
                                              std::string_view document) {
  if (items.size() != 1 || items[0].identity != ItemIdentity::kLinkAndTitle ||
      !IsBridgeErrorTitle(items[0].title)) {
    return std::nullopt;
  }
  constexpr std::string_view kMessageStart = "Error message: `";
  const size_t start = document.find(kMessageStart);
  if (start == std::string_view::npos) return std::string();
  std::string_view message = document.substr(start + kMessageStart.size());
  message = message.substr(0, message.find('`'));
  std::string text = XmlTextOf(message);
  // Its first line: the message is HTML, whose lines end at "<br>" too.
  text.resize(std::min({text.find_first_of("\r\n"), FindIgnoringCase(text, "<br"), text.size()}));
  if (text.size() > kMaxBridgeMessageBytes) {
    size_t cut = kMaxBridgeMessageBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return ShownText(TrimBlanksAndTabs(text));
}

}  // namespace trawlfeed
