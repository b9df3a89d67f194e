/*
 * Tests moreSevere against the severity order in exit_status.h and the rule that an unknown status
 * counts as a refusal.
 */
#include "tools/sealcad/exit_status.h"

#include <gtest/gtest.h>

namespace {

TEST(ExitStatusTest, MostSevereWinsInTheDocumentedOrder) {
  // From most to least severe.
  const int order[] = {kExitUsage, kExitUnwritable, kExitUnreadable, kExitRefused, kExitUntrusted, kExitNoSeal, kExitOk};
  for (std::size_t i = 0; i < std::size(order); ++i)
    for (std::size_t j = 0; j < std::size(order); ++j) {
      // A lower index in `order` is more severe, so the expected winner of each of the 49 pairs,
      // equal ones included, is at min(i, j).
      const int expected = order[std::min(i, j)];
      EXPECT_EQ(moreSevere(order[i], order[j]), expected) << order[i] << " with " << order[j];
    }
}

TEST(ExitStatusTest, UnknownStatusCountsAsARefusal) {
  EXPECT_EQ(moreSevere(kExitOk, 99), kExitRefused);
  EXPECT_EQ(moreSevere(-1, kExitNoSeal), kExitRefused);
  // 99 becomes kExitRefused (rank 3), which still loses to kExitUnreadable (rank 4).
  EXPECT_EQ(moreSevere(99, kExitUnreadable), kExitUnreadable);
}

}  // namespace
