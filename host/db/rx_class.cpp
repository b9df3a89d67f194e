#include "host/db/rx_class.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "host/db/builtin_classes.h"

AcRxClass::AcRxClass(std::string name, std::string parentName, std::string dxfName, int dwgVersion,
                     int maintenanceVersion, int proxyFlags, Constructor constructor, std::string appName,
                     bool custom)
    : name_(std::move(name)),
      parentName_(std::move(parentName)),
      dxfName_(std::move(dxfName)),
      appName_(std::move(appName)),
      dwgVersion_(dwgVersion),
      maintenanceVersion_(maintenanceVersion),
      proxyFlags_(proxyFlags),
      constructor_(constructor),
      custom_(custom) {}

bool AcRxClass::isDerivedFrom(const AcRxClass* other) const {
  for (const AcRxClass* c = this; c; c = c->parent_)
    if (c == other) return true;
  return false;
}

class AcRxClassRegistry {
 public:
  static AcRxClassRegistry& get() {
    static AcRxClassRegistry r;
    return r;
  }
  std::vector<std::unique_ptr<AcRxClass>> classes;

  // Every object made asks for its class by name, and the loader asks by DXF name for every
  // record: both are looked up in tables (keys point into the classes' own names, which live
  // as long as the classes), rebuilt whenever the classes change.
  AcRxClass* find(std::string_view name) {
    refresh();
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }
  // The latest application class with that DXF name, else the first built-in one.
  AcRxClass* findByDxfName(std::string_view dxfName) {
    refresh();
    auto it = byDxfName_.find(dxfName);
    return it == byDxfName_.end() ? nullptr : it->second;
  }
  // Called after every change to `classes`.
  void changed() { stale_ = true; }
  void link() {
    for (auto& c : classes) c->parent_ = c->parentName_.empty() ? nullptr : find(c->parentName_);
  }

 private:
  AcRxClassRegistry() {
    for (const auto& b : cadhost::builtinClasses())
      classes.push_back(std::make_unique<AcRxClass>(b.name, b.parent, b.dxfName, 0, 0, 0, b.constructor, "", false));
    link();
  }

  void refresh() {
    if (!stale_) return;
    byName_.clear();
    byDxfName_.clear();
    for (auto& c : classes) {
      byName_.emplace(c->name_, c.get());  // names are unique; the first stays either way
      if (!c->isCustom()) byDxfName_.emplace(c->dxfName_, c.get());
    }
    for (auto& c : classes)
      if (c->isCustom()) byDxfName_[c->dxfName_] = c.get();
    stale_ = false;
  }

  bool stale_ = true;
  std::unordered_map<std::string_view, AcRxClass*> byName_;
  std::unordered_map<std::string_view, AcRxClass*> byDxfName_;
};

AcRxClass* newAcRxClass(const char* className, const char* parentClassName, int dwgVersion,
                        int maintenanceVersion, int proxyFlags, AcRxClass::Constructor constructor,
                        const char* dxfName, const char* appName) {
  auto& reg = AcRxClassRegistry::get();
  if (AcRxClass* existing = reg.find(className)) {
    if (existing->constructor_ == constructor && existing->parentName_ == (parentClassName ? parentClassName : ""))
      return existing;
    // The host cannot run with two classes under one name: objects would be built by the
    // wrong code. It stops, and so do we.
    std::fputs("Class mismatch\n", stderr);
    std::abort();
  }
  reg.classes.push_back(std::make_unique<AcRxClass>(className, parentClassName ? parentClassName : "",
                                                    dxfName ? dxfName : "", dwgVersion, maintenanceVersion,
                                                    proxyFlags, constructor, appName ? appName : "", true));
  reg.changed();
  return reg.classes.back().get();
}

void acrxBuildClassHierarchy() { AcRxClassRegistry::get().link(); }

void deleteAcRxClass(AcRxClass* cls) {
  auto& reg = AcRxClassRegistry::get();
  for (auto it = reg.classes.begin(); it != reg.classes.end(); ++it) {
    if (it->get() != cls || !cls->isCustom()) continue;
    // Objects made from the class may still point at it; keep the object alive but
    // unreachable by name, so later loads make proxies.
    static std::vector<std::unique_ptr<AcRxClass>> retired;
    retired.push_back(std::move(*it));
    reg.classes.erase(it);
    reg.changed();
    reg.link();
    return;
  }
}

const AcRxClass* acrxFindClass(std::string_view name) { return AcRxClassRegistry::get().find(name); }

const AcRxClass* acrxFindClassByDxfName(std::string_view dxfName) {
  return AcRxClassRegistry::get().findByDxfName(dxfName);
}

std::vector<const AcRxClass*> acrxCustomClasses() {
  std::vector<const AcRxClass*> out;
  for (auto& c : AcRxClassRegistry::get().classes)
    if (c->isCustom()) out.push_back(c.get());
  return out;
}
