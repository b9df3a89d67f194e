// HandleTable: the database's map from object handles to their slots (internal to host/).
//
// A drawing of hundreds of thousands of objects looks every handle up while it loads and
// checks owners; a node-based map made one allocation per object on load and one free per
// object when the drawing closed. This open-addressing table keeps every entry in one array
// (linear probing, at most half full, doubled when it fills: moving entries costs little, so
// it is not sized ahead); entries are only ever added, or dropped all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cadhost {

struct ObjectSlot;

class HandleTable {
 public:
  // The slot of `handle`, or null.
  ObjectSlot* find(std::uint64_t handle) const {
    if (handle == 0) return zero_;
    if (entries_.empty()) return nullptr;
    for (std::size_t i = home(handle);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.handle == handle) return e.slot;
      if (e.handle == 0) return nullptr;
    }
  }
  // How many entries a lookup of `handle` reads (for checking that lookups stay short).
  std::size_t probes(std::uint64_t handle) const {
    if (handle == 0 || entries_.empty()) return 0;
    std::size_t n = 1;
    for (std::size_t i = home(handle); entries_[i].handle != handle && entries_[i].handle != 0; i = (i + 1) & mask_) ++n;
    return n;
  }
  // Adds a handle that is not in the table yet.
  void insert(std::uint64_t handle, ObjectSlot* slot) {
    if (handle == 0) {
      zero_ = slot;
      return;
    }
    if (2 * (size_ + 1) > entries_.size()) rehash(2 * (size_ + 1));
    place(handle, slot);
    ++size_;
  }
  void clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    mask_ = 0;
    size_ = 0;
    zero_ = nullptr;
  }

 private:
  struct Entry {
    std::uint64_t handle = 0;  // 0: empty (handle 0 is kept aside in zero_)
    ObjectSlot* slot = nullptr;
  };

  // Handles are mostly consecutive numbers handed out in the order objects are read. Runs of
  // kRun consecutive handles stay side by side, so loading a drawing walks the table in
  // order instead of missing the cache at every object (a hash scattering every handle cost
  // a cache miss per object); the runs themselves are scattered by a multiplicative hash.
  // Placing consecutive handles side by side throughout made one cluster of every object:
  // with linear probing, each handle looked up but absent, and each added one whose place was
  // taken, walked that cluster to its end, and a drawing with a block of far-off handles (a
  // named-object dictionary of 100,000 entries) took seconds per 100,000 objects.
  static constexpr unsigned kRun = 4;
  std::size_t home(std::uint64_t handle) const {
    const std::uint64_t run = ((handle >> kRun) * 0x9E3779B97F4A7C15ull) >> 32;
    return static_cast<std::size_t>((run << kRun) ^ handle) & mask_;
  }
  void place(std::uint64_t handle, ObjectSlot* slot) {
    std::size_t i = home(handle);
    while (entries_[i].handle != 0) i = (i + 1) & mask_;
    entries_[i] = {handle, slot};
  }
  void rehash(std::size_t atLeast) {
    std::size_t capacity = 16;
    while (capacity < atLeast) capacity *= 2;
    std::vector<Entry> old(capacity);
    old.swap(entries_);
    mask_ = capacity - 1;
    for (const Entry& e : old)
      if (e.handle != 0) place(e.handle, e.slot);
  }

  std::vector<Entry> entries_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  ObjectSlot* zero_ = nullptr;
};

}  // namespace cadhost
