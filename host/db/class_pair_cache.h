// ClassPairCache: answers kept per pair of class identities (a C++ type and a run-time class,
// or a C++ type alone with null for the other), for decisions made once per class rather
// than once per object: the DXF reader's casts, the content writers' choice of writer.
//
// A small open table: a pair is looked for in the few slots after the one its identities
// point to; a pair not found there is simply worked out again, so the cache never answers
// for a pair it was not told about. Owned by its user; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cadhost {

template <class Value>
class ClassPairCache {
 public:
  // The answer kept for (a, b), or null.
  const Value* find(const void* a, const void* b) const {
    std::size_t i = slotOf(a, b);
    for (std::size_t probe = 0; probe < kProbes; ++probe, i = (i + 1) % kSlots) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.a == a && s.b == b) return &s.value;
    }
    return nullptr;
  }
  // Keeps the answer in the first free slot of the pair's few; when they are all taken, the
  // first of them is given to the new pair.
  void keep(const void* a, const void* b, const Value& value) {
    const std::size_t home = slotOf(a, b);
    std::size_t i = home;
    for (std::size_t probe = 0; probe < kProbes; ++probe, i = (i + 1) % kSlots)
      if (!slots_[i].used || (slots_[i].a == a && slots_[i].b == b)) {
        slots_[i] = Slot{a, b, value, true};
        return;
      }
    // Taking the first slot over leaves the others' pairs where find looks for them.
    slots_[home] = Slot{a, b, value, true};
  }

 private:
  static constexpr std::size_t kSlotBits = 6;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static constexpr std::size_t kProbes = 4;
  static std::size_t slotOf(const void* a, const void* b) {
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(a) ^ (reinterpret_cast<std::uintptr_t>(b) * 31);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }
  struct Slot {
    const void* a = nullptr;
    const void* b = nullptr;
    Value value{};
    bool used = false;
  };
  Slot slots_[kSlots] = {};
};

}  // namespace cadhost
