#include "http/extended_kind.h"

#include <optional>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

enum class BaseKind { kOne, kTwo };
enum class AddedKind { kOne, kThree };

using Kind = ExtendedKind<BaseKind, AddedKind>;

TEST(ExtendedKindTest, HoldsOneKindOfEitherAndComparesWithBoth) {
  const Kind base = BaseKind::kTwo;
  const Kind added = AddedKind::kOne;
  EXPECT_EQ(base.base(), BaseKind::kTwo);
  EXPECT_EQ(base.added(), std::nullopt);
  EXPECT_EQ(added.base(), std::nullopt);
  EXPECT_EQ(added.added(), AddedKind::kOne);
  EXPECT_TRUE(base == BaseKind::kTwo);
  EXPECT_FALSE(base == BaseKind::kOne);
  // The first kinds of both enums have the same number, not the same kind.
  EXPECT_FALSE(Kind(BaseKind::kOne) == AddedKind::kOne);
  const std::optional<Kind> none;
  EXPECT_FALSE(none == BaseKind::kOne);
  EXPECT_TRUE(std::optional<Kind>(added) == AddedKind::kOne);
}

}  // namespace
}  // namespace trawlfeed
