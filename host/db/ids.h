// Object identifiers and handles of the drawing database.
//
// A handle is the 64-bit number that names an object inside one drawing file; handles are
// never reused within a database, even after an object is erased. An AcDbObjectId is the
// in-process identity of one object: a small value that stays valid as long as the database
// that issued it lives (it points at a slot the database owns). A null id names nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AcDbDatabase;
class AcDbObject;

namespace cadhost {
struct ObjectSlot;  // defined in host/db/object_slot.h, owned by the database
}

// AcDbHandle: the drawing-local 64-bit name of an object, written in DXF as hexadecimal.
class AcDbHandle {
 public:
  constexpr AcDbHandle() = default;
  constexpr explicit AcDbHandle(std::uint64_t value) : value_(value) {}
  constexpr std::uint64_t value() const { return value_; }
  constexpr bool isNull() const { return value_ == 0; }
  constexpr std::uint32_t low() const { return static_cast<std::uint32_t>(value_); }
  constexpr std::uint32_t high() const { return static_cast<std::uint32_t>(value_ >> 32); }
  // Upper-case hexadecimal without leading zeros ("2A"), as DXF writes handles.
  std::string toHex() const;
  // Parses hexadecimal digits; false (and the handle unchanged) for anything else.
  bool fromHex(std::string_view text);
  friend constexpr bool operator==(AcDbHandle, AcDbHandle) = default;
  friend constexpr auto operator<=>(AcDbHandle, AcDbHandle) = default;

 private:
  std::uint64_t value_ = 0;
};

class AcDbObjectId {
 public:
  constexpr AcDbObjectId() = default;
  explicit AcDbObjectId(cadhost::ObjectSlot* slot) : slot_(slot) {}
  static const AcDbObjectId kNull;

  bool isNull() const { return slot_ == nullptr; }
  bool isValid() const { return slot_ != nullptr; }
  // The handle of the object, null for a null id.
  AcDbHandle handle() const;
  AcDbDatabase* database() const;
  // True when the object was erased (and not un-erased).
  bool isErased() const;
  cadhost::ObjectSlot* slot() const { return slot_; }

  friend bool operator==(AcDbObjectId, AcDbObjectId) = default;
  friend auto operator<=>(AcDbObjectId a, AcDbObjectId b) {
    return std::less<cadhost::ObjectSlot*>()(a.slot_, b.slot_)   ? std::strong_ordering::less
           : std::less<cadhost::ObjectSlot*>()(b.slot_, a.slot_) ? std::strong_ordering::greater
                                                                 : std::strong_ordering::equal;
  }

 private:
  cadhost::ObjectSlot* slot_ = nullptr;
};

using AcDbObjectIdArray = std::vector<AcDbObjectId>;

template <>
struct std::hash<AcDbObjectId> {
  std::size_t operator()(AcDbObjectId id) const noexcept {
    return std::hash<cadhost::ObjectSlot*>()(id.slot());
  }
};

namespace AcDb {
enum OpenMode { kForRead = 0, kForWrite = 1, kForNotify = 2 };
}
