// AcDbDictionary: named entries that point at objects, kept in insertion order. The entries
// are read from the dictionary's tags when first used and written back only when changed.
#pragma once

#include <string>
#include <vector>

#include "host/db/object.h"

class AcDbDictionary : public AcDbObject {
 public:
  AcDbDictionary();
  // Looks an entry up (names compare without regard to ASCII case, as in drawings).
  Acad::ErrorStatus getAt(std::u16string_view name, AcDbObjectId& id) const;
  // Opens the entry's object.
  Acad::ErrorStatus getAt(std::u16string_view name, AcDbObject*& obj, AcDb::OpenMode mode) const;
  bool has(std::u16string_view name) const;
  bool has(AcDbObjectId id) const;
  // Adds `obj` (a new object: it is added to the database, owned by this dictionary).
  // eDuplicateKey when the name is taken.
  Acad::ErrorStatus setAt(std::u16string_view name, AcDbObject* obj, AcDbObjectId& id);
  // Removes the entry; the object stays in the database. eKeyNotFound when absent.
  Acad::ErrorStatus remove(std::u16string_view name);
  Acad::ErrorStatus remove(std::u16string_view name, AcDbObjectId& removedId);
  unsigned int numEntries() const;
  // The entries in order: (name, id); ids of entries whose object is missing are null.
  std::vector<std::pair<std::u16string, AcDbObjectId>> entries() const;
  // Hard-owner flag (group 280): entries are written as owning pointers (360).
  bool isHardOwner() const;

  void syncTags() override;

 private:
  struct Entry {
    std::u16string name;
    std::uint64_t handle = 0;
    int code = 350;
  };
  std::vector<Entry>& load() const;
  mutable std::vector<Entry> entries_;
  mutable bool loaded_ = false;
  bool dirty_ = false;
};

// Iterates a dictionary's entries in order (a snapshot taken at creation).
class AcDbDictionaryIterator {
 public:
  explicit AcDbDictionaryIterator(const AcDbDictionary& dict) : entries_(dict.entries()) {}
  bool done() const { return pos_ >= entries_.size(); }
  void next() { ++pos_; }
  const std::u16string& name() const { return entries_[pos_].first; }
  AcDbObjectId objectId() const { return entries_[pos_].second; }

 private:
  std::vector<std::pair<std::u16string, AcDbObjectId>> entries_;
  std::size_t pos_ = 0;
};
