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

  // Handles are mostly consecutive numbers handed out in the order objects are read, so the
  // low bits place them side by side: loading a drawing then walks the table in order
  // instead of missing the cache at every object (a scattering hash cost a cache miss per
  // object). The high bits are folded in so that handles that differ only there (steps of
  // a large power of two) still spread over the table.
  std::size_t home(std::uint64_t handle) const {
    return static_cast<std::size_t>(handle ^ (handle >> 17) ^ (handle >> 31) ^ (handle >> 47)) & mask_;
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
