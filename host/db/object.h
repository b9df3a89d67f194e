// AcDbObject: the base of everything a drawing database holds, and the open/close protocol.
//
// An object belongs to its database from the moment it is added; the database deletes it.
// Code reaches it by opening its id (acdbOpenObject) and must close() it again; the pointer
// is not to be used after close(). Objects keep their data as DXF tags (host/db/tag.h);
// typed classes read and change those tags, so anything the database does not interpret
// survives a load and save unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/ids.h"
#include "host/db/rx_class.h"
#include "host/db/tag.h"
#include "host/status.h"

class AcDbDwgFiler;
class AcDbDatabase;
namespace cadhost {
class TagIndex;
}

class AcDbObject {
 public:
  AcDbObject();
  virtual ~AcDbObject();
  AcDbObject(const AcDbObject&) = delete;
  AcDbObject& operator=(const AcDbObject&) = delete;

  // The run-time class. Built-in objects get it from the loader or their constructor;
  // application classes override isA().
  virtual const AcRxClass* isA() const;
  bool isKindOf(const AcRxClass* cls) const { return isA() && isA()->isDerivedFrom(cls); }
  static const AcRxClass* desc();

  AcDbObjectId objectId() const;
  AcDbHandle handle() const;
  AcDbObjectId ownerId() const;
  Acad::ErrorStatus setOwnerId(AcDbObjectId owner);
  AcDbDatabase* database() const;

  // Ends an open; closing a write open marks the object changed and tells the database
  // reactors. Objects never added to a database are deleted by close().
  Acad::ErrorStatus close();
  // Marks the object erased (or un-erased); erased objects are not saved.
  Acad::ErrorStatus erase(bool erasing = true);
  bool isErased() const;
  bool isReadEnabled() const;
  bool isWriteEnabled() const;
  Acad::ErrorStatus upgradeOpen();

  // The extension dictionary (null when there is none).
  AcDbObjectId extensionDictionary() const;
  // Persistent reactors: ids of objects notified when this object is opened for write.
  AcDbObjectIdArray getPersistentReactors() const;
  void addPersistentReactor(AcDbObjectId reactor);
  Acad::ErrorStatus removePersistentReactor(AcDbObjectId reactor);

  // Notification, sent to each persistent reactor when the object it watches is opened
  // for write. The default does nothing.
  virtual void openedForModify(const AcDbObject* dbObj);

  // Saved fields of application classes (after the base class's own). The defaults save
  // nothing. dwgInFields may answer Acad::eMakeMeProxy for data of a newer version: the
  // object is then kept as a proxy with its data untouched.
  virtual Acad::ErrorStatus dwgInFields(AcDbDwgFiler* filer);
  virtual Acad::ErrorStatus dwgOutFields(AcDbDwgFiler* filer) const;

  // ---- DXF-level access, used by host/dxf and the typed classes ----
  // The DXF record name ("CIRCLE", "DICTIONARY").
  std::string_view dxfRecordName() const { return recordName_; }
  void setDxfRecordName(std::string_view name) { recordName_ = name; }
  void setRxClass(const AcRxClass* cls) { cls_ = cls; }
  // All tags after the record's "0" tag, in file order.
  const cadhost::TagList& tags() const {
    if (fileText_) splitFileText();
    return tags_;
  }
  // For changing the tags. Each call counts as a change (the tag index is rebuilt on the
  // next typed query), so change the list right away rather than keeping the reference
  // across typed queries of the same object.
  cadhost::TagList& mutableTags() {
    if (fileText_) splitFileText();
    ++changeCount_;
    return tags_;
  }
  cadhost::TextStore& textStore() { return text_; }
  // Sets the object's tags to exactly the lines `text`, in the form the writer gives them
  // ("%3d" group codes, lines ending in a bare newline): the loader passes a record's text
  // from the drawing's file, constructors a constant text of their default tags. The object
  // then keeps only where the text is; the tag list is made from it on first use and kept
  // from then on. The text must live as long as the object (the database's file buffer,
  // which all tags of loaded objects point into anyway, or a constant) and be shorter than
  // 4 GiB.
  void setFileText(std::string_view text);
  // The record's text while its tags were never asked for: the writer copies it unchanged.
  // Empty once the tags exist (or for objects that did not come from a file).
  std::string_view unsplitFileText() const { return fileText_ ? std::string_view(fileText_, fileTextSize_) : std::string_view(); }
  // A plain view: every look-up scans the tags. Used where an object is read once (the
  // DXF reader), so that no index is made for objects nobody queries.
  cadhost::TagView view() const { return cadhost::TagView(tags()); }
  // A view that uses the object's tag index, built on first use and kept until the tags
  // change; for the typed queries, which ask many questions of one object. Same answers as
  // view().
  cadhost::TagView indexedView() const;
  // The object's tag index, brought up to date with the tags (host/db/tag_index.h). The
  // reference is valid until the tags change or a write open ends; its Extra until the
  // object's last open ends.
  cadhost::TagIndex& tagIndex() const;
  // Rebuilds tags from typed state before saving (dictionaries, application classes).
  virtual void syncTags();
  // Sets the value of `code` in subclass `marker`, adding the tag at the end of that
  // subclass (before extended data) when absent. Requires a write open.
  void setTagValue(std::string_view marker, int code, std::string_view value);
  void setTagDouble(std::string_view marker, int code, double value);
  void setTagInt(std::string_view marker, int code, long long value);
  void setTagPoint(std::string_view marker, int code, const AcGePoint3d& p);
  // Called by the database when the object gets its slot.
  void attachSlot(cadhost::ObjectSlot* slot) { slot_ = slot; }
  cadhost::ObjectSlot* slot() const { return slot_; }
  // True when the object was changed since it was loaded (or is new).
  bool isModifiedSinceLoad() const { return modified_; }
  void setModifiedSinceLoad(bool m) { modified_ = m; }

 protected:
  // Checks that the object is open for write; changes made otherwise are refused.
  Acad::ErrorStatus assertWriteEnabled() const;

 private:
  friend Acad::ErrorStatus acdbOpenObject(AcDbObject*&, AcDbObjectId, AcDb::OpenMode, bool);
  friend class cadhost_open_access;
  cadhost::ObjectSlot* slot_ = nullptr;
  const AcRxClass* cls_ = nullptr;
  std::string_view recordName_;
  // Splits the file text into tags_ and forgets the text (see setFileText).
  void splitFileText() const;
  // Empty while fileText_ is set: loaded objects nobody asks about hold no tag list at all,
  // which is most of the memory a large drawing would otherwise take.
  mutable cadhost::TagList tags_;
  cadhost::TextStore text_;
  // Built by the first typed query; see host/db/tag_index.h.
  mutable std::unique_ptr<cadhost::TagIndex> index_;
  mutable const char* fileText_ = nullptr;
  mutable std::uint32_t fileTextSize_ = 0;
  std::uint32_t changeCount_ = 0;
  bool modified_ = false;

 public:
  // Open state (kept here so that an id costs no more than a pointer).
  int readers_ = 0;
  bool writer_ = false;
  bool newObject_ = false;
};

// Casts in the host's style: null when the object is not of that class.
template <class T>
T* AcDbObjectCast(AcDbObject* obj) {
  return dynamic_cast<T*>(obj);
}

// Opens an object as class T; eWrongObjectType (and the object closed again) when it is
// of another class.
template <class T>
Acad::ErrorStatus acdbOpenObject(T*& obj, AcDbObjectId id, AcDb::OpenMode mode,
                                 bool openErased = false) {
  obj = nullptr;
  AcDbObject* base = nullptr;
  Acad::ErrorStatus es = acdbOpenObject(base, id, mode, openErased);
  if (es != Acad::eOk) return es;
  obj = dynamic_cast<T*>(base);
  if (!obj) {
    base->close();
    return Acad::eWrongObjectType;
  }
  return Acad::eOk;
}

// Closes an opened object when it leaves scope.
template <class T>
class AcDbObjectPointer {
 public:
  AcDbObjectPointer() = default;
  AcDbObjectPointer(AcDbObjectId id, AcDb::OpenMode mode, bool openErased = false) {
    status_ = acdbOpenObject(obj_, id, mode, openErased);
  }
  ~AcDbObjectPointer() { reset(); }
  AcDbObjectPointer(const AcDbObjectPointer&) = delete;
  AcDbObjectPointer& operator=(const AcDbObjectPointer&) = delete;
  // Opens `id`, closing what the pointer held before.
  Acad::ErrorStatus open(AcDbObjectId id, AcDb::OpenMode mode, bool openErased = false) {
    reset();
    status_ = acdbOpenObject(obj_, id, mode, openErased);
    return status_;
  }
  // Takes an object made with new. Leaving scope closes it, which ends an object that was
  // never added to a database and closes one that was.
  void acquire(T* created) {
    reset();
    obj_ = created;
    status_ = Acad::eOk;
  }
  Acad::ErrorStatus openStatus() const { return status_; }
  T* operator->() const { return obj_; }
  T* get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }
  void reset() {
    if (obj_) obj_->close();
    obj_ = nullptr;
  }

 private:
  T* obj_ = nullptr;
  Acad::ErrorStatus status_ = Acad::eNullObjectId;
};
