// The handle table finds every handle added, whatever the handles look like (consecutive,
// sparse, at the top of the range, zero), through its growth, and nothing else.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "host/db/handle_table.h"

namespace {

using cadhost::HandleTable;
using cadhost::ObjectSlot;

ObjectSlot* SlotFor(std::uint64_t handle) { return reinterpret_cast<ObjectSlot*>(static_cast<std::uintptr_t>(handle * 16 + 8)); }

TEST(HandleTableTest, FindsEveryHandleAddedAndNothingElse) {
  std::mt19937_64 random(7);
  const struct {
    const char* name;
    std::vector<std::uint64_t> handles;
    std::vector<std::uint64_t> absent;
  } cases[] = {
      {"consecutive from 1", [] {
         std::vector<std::uint64_t> h;
         for (std::uint64_t i = 1; i <= 100000; ++i) h.push_back(i);
         return h;
       }(), {100001, 0x7FFFFFFF, ~0ull}},
      {"zero among others", {0, 1, 2, 0x2A}, {3, 0x2B}},
      {"top of the range", {~0ull, ~0ull - 1, 1ull << 63, (1ull << 63) + 1}, {1, (1ull << 63) - 1}},
      {"multiples of a large power of two", [] {
         std::vector<std::uint64_t> h;
         for (std::uint64_t i = 1; i <= 5000; ++i) h.push_back(i << 32);
         return h;
       }(), {1, (5001ull << 32), (1ull << 32) + 1}},
      {"random", [&] {
         std::vector<std::uint64_t> h;
         for (int i = 0; i < 20000; ++i) h.push_back(random() | 1);
         return h;
       }(), {2, 4, 6}},
  };
  for (const auto& c : cases) {
    HandleTable table;
    std::map<std::uint64_t, ObjectSlot*> expected;
    for (std::uint64_t h : c.handles) {
      if (expected.count(h)) continue;
      table.insert(h, SlotFor(h));
      expected[h] = SlotFor(h);
    }
    for (const auto& [h, slot] : expected) ASSERT_EQ(table.find(h), slot) << c.name << ", handle " << h;
    for (std::uint64_t h : c.absent) {
      if (!expected.count(h)) {
        EXPECT_EQ(table.find(h), nullptr) << c.name << ", absent handle " << h;
      }
    }
    table.clear();
    for (const auto& entry : expected) EXPECT_EQ(table.find(entry.first), nullptr) << c.name << " after clear";
  }
}

}  // namespace
