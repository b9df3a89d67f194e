#pragma once
// The small items in which the system notes an entity by its database handle.
//
// `CBaseList` holds a 64-bit handle and a name; the four item kinds differ only in the name
// their constructor sets ("Original", "Add", "Del", "Modify"). Items are plain values: the
// lists of the change tracker (integrity/database_rector.h) copy them in and own the copies.

#include <cstdint>
#include <string>
#include <string_view>

class CBaseList {
 public:
  CBaseList() = default;
  explicit CBaseList(std::u16string name) : handle_(0), name_(std::move(name)), ownName_(true) {}

  virtual void SetName(const std::u16string& name) {
    name_ = name;
    ownName_ = true;
  }
  virtual std::u16string GetName() const { return ownName_ ? name_ : std::u16string(kindName_); }
  virtual void SetHandle(std::uint64_t handle) { handle_ = handle; }
  virtual std::uint64_t GetHandle() const { return handle_; }

 protected:
  // Items are only ever held as their own kind, never deleted through a base pointer.
  ~CBaseList() = default;
  CBaseList(const CBaseList&) = default;
  CBaseList& operator=(const CBaseList&) = default;
  // For the item kinds, whose name is a constant: it is kept as a view rather than a copy, as
  // collecting a seal's entities makes one item per entity.
  explicit CBaseList(const char16_t* kindName) : kindName_(kindName) {}

 private:
  std::uint64_t handle_ = 0;
  std::u16string name_;
  std::u16string_view kindName_;
  bool ownName_ = false;
};

// An entity collected for a seal's content text.
class COriginList final : public CBaseList {
 public:
  COriginList() : CBaseList(u"Original") {}
};

// An entity appended to the working drawing.
class CAddlist final : public CBaseList {
 public:
  CAddlist() : CBaseList(u"Add") {}
};

// An entity erased (or un-erased) in the working drawing.
class CDellist final : public CBaseList {
 public:
  CDellist() : CBaseList(u"Del") {}
};

// An entity changed in the working drawing, or an entry of a drawing's modified-entity list.
class CModifylist final : public CBaseList {
 public:
  CModifylist() : CBaseList(u"Modify") {}
};
