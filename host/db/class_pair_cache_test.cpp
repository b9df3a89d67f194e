// The per-class cache must never answer for a pair it was not told about, however many pairs
// share its slots.
#include "host/db/class_pair_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace cadhost {
namespace {

TEST(ClassPairCacheTest, AnswersOnlyWhatItWasToldForThatPair) {
  // Far more pairs than slots, with identities as close together as class objects lie.
  static char a[512];
  static char b[4];
  ClassPairCache<int> cache;
  std::vector<std::pair<const void*, const void*>> told;
  for (int i = 0; i < 400; ++i) {
    const void* first = &a[i];
    const void* second = i % 3 == 0 ? nullptr : &b[i % 4];
    EXPECT_EQ(cache.find(first, second), nullptr) << "pair " << i << " before it was told";
    cache.keep(first, second, i);
    told.emplace_back(first, second);
    const int* just = cache.find(first, second);
    ASSERT_NE(just, nullptr) << "pair " << i << " right after it was told";
    EXPECT_EQ(*just, i) << "pair " << i;
    for (int k = 0; k <= i; ++k)
      if (const int* kept = cache.find(told[k].first, told[k].second)) {
        EXPECT_EQ(*kept, k) << "pair " << k << " after pair " << i;
      }
  }
  // The same first identity with another second one is another pair.
  cache.keep(&a[0], &b[1], -1);
  if (const int* kept = cache.find(&a[0], &b[2])) {
    EXPECT_NE(*kept, -1);
  }
}

}  // namespace
}  // namespace cadhost
