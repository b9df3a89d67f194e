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

// Consecutive handles sit side by side in the table. A lookup must still not walk a long run
// of them: a handle looked up but absent, or one added in a place already taken, would then
// cost as much as the run, and a drawing with a block of far-off handles took seconds.
TEST(HandleTableTest, LookupsStayShortWhereverTheHandlesLie) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> handles;
  } cases[] = {
      {"consecutive from 1", [] {
         std::vector<std::uint64_t> h;
         for (std::uint64_t i = 1; i <= 200000; ++i) h.push_back(i);
         return h;
       }()},
      {"a small drawing and a far-off block of 200,000 dictionary entries", [] {
         std::vector<std::uint64_t> h;
         for (std::uint64_t i = 1; i <= 0x400; ++i) h.push_back(i);
         for (std::uint64_t i = 0; i < 200000; ++i) h.push_back(0x10000000 + i);
         return h;
       }()},
      {"blocks a power of two apart", [] {
         std::vector<std::uint64_t> h;
         for (std::uint64_t block = 1; block <= 64; ++block)
           for (std::uint64_t i = 0; i < 2000; ++i) h.push_back((block << 20) + i);
         return h;
       }()},
  };
  for (const auto& c : cases) {
    HandleTable table;
    for (std::uint64_t h : c.handles) table.insert(h, SlotFor(h));
    std::size_t longest = 0;
    std::uint64_t worst = 0;
    auto probe = [&](std::uint64_t h) {
      if (const std::size_t n = table.probes(h); n > longest) longest = n, worst = h;
    };
    for (std::uint64_t h : c.handles) {
      probe(h);      // present
      probe(h + 1);  // mostly present, absent past the end of a block
      probe(h + 0x800000);  // absent
    }
    // A few hundred at the very worst, where walking the run would read up to 200,000.
    EXPECT_LE(longest, 1000u) << c.name << ": handle " << worst;
  }
}

}  // namespace
