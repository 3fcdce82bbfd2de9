#include "feed/text_search.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// The searches give what std::string_view::find gives, from every start,
// on texts of the bytes that matter: runs of "<", near misses of the
// patterns, and other bytes at every distance (the word-at-a-time look and
// the library call meet at 64 bytes).
TEST(TextSearchTest, SameAsFind) {
  const std::string_view kPieces[] = {
      "<",         "<<<<<<<<<", "</channel>", "</channe", "<item",
      "<ite",      "x",         "/",          "<<",       std::string_view("\0", 1),
      "abcdefghij"};
  std::mt19937 rng(1213);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const size_t pieces = rng() % 40;
    for (size_t i = 0; i < pieces; ++i) {
      text += kPieces[rng() % std::size(kPieces)];
      if (rng() % 4 == 0) text.append(rng() % 100, 'z');
    }
    const std::string_view view(text);
    for (size_t from = 0; from <= text.size() + 1; from += 1 + rng() % 7) {
      for (std::string_view pattern : {std::string_view("</channel>"), std::string_view("<item")}) {
        ASSERT_EQ(FindMarkup(view, pattern, from), view.find(pattern, from)) << text << " " << from;
      }
      if (from < text.size()) {
        ASSERT_EQ(FindByteNear(view, '<', from), view.find('<', from)) << text << " " << from;
        ASSERT_EQ(EndOfRun(view, from, '<'),
                  std::min(view.size(), view.find_first_not_of('<', from)))
            << text << " " << from;
      }
    }
  }
}

}  // namespace
}  // namespace trawlfeed
