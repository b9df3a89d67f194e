// Per-document state of the module.
//
// The module keeps a per-document data manager, as modules written for an MDI host do, but
// stores nothing in it: every value of the seal workflows (the last signing's values, the
// verified seals, the signing dialog's remembered values, the change lists) is process-wide
// and shared by all open drawings. CDocData is therefore empty and no operation of the
// module asks for a document's record, so the map stays empty; it exists so that the sharing
// is a visible decision and a later per-document value has a place to go.
//
// The one manager, DocDataManager(), is a static object of the module: it registers itself
// with the host's document manager when the module's image is loaded and unregisters when
// the image goes. Main thread only.
#pragma once

#include <map>

#include "host/runtime/document_manager.h"

// The record of one document. It has no fields.
class CDocData {};

// A map from document to its record, kept in step with the host's documents: the record of a
// document about to be destroyed is dropped.
template <typename T>
class AcApDataManager : public AcApDocManagerReactor {
 public:
  AcApDataManager() { acDocManagerPtr()->addReactor(this); }
  ~AcApDataManager() override {
    // The host's document manager is a function-local static that was constructed before
    // this object (the constructor above asked for it), so it is destroyed after it and
    // still exists here.
    acDocManagerPtr()->removeReactor(this);
  }
  AcApDataManager(const AcApDataManager&) = delete;
  AcApDataManager& operator=(const AcApDataManager&) = delete;

  void documentToBeDestroyed(AcApDocument* doc) override { records_.erase(doc); }

  // The record of `doc`, made on first use. Nothing in the module calls this.
  T& docData(AcApDocument* doc) { return records_[doc]; }
  std::size_t size() const { return records_.size(); }

 private:
  std::map<AcApDocument*, T> records_;
};

AcApDataManager<CDocData>& DocDataManager();
