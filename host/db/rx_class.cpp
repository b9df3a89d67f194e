#include "host/db/rx_class.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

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

  AcRxClass* find(std::string_view name) {
    for (auto& c : classes)
      if (c->name_ == name) return c.get();
    return nullptr;
  }
  void link() {
    for (auto& c : classes) c->parent_ = c->parentName_.empty() ? nullptr : find(c->parentName_);
  }

 private:
  AcRxClassRegistry() {
    for (const auto& b : cadhost::builtinClasses())
      classes.push_back(std::make_unique<AcRxClass>(b.name, b.parent, b.dxfName, 0, 0, 0, b.constructor, "", false));
    link();
  }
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
    reg.link();
    return;
  }
}

const AcRxClass* acrxFindClass(std::string_view name) { return AcRxClassRegistry::get().find(name); }

const AcRxClass* acrxFindClassByDxfName(std::string_view dxfName) {
  auto& reg = AcRxClassRegistry::get();
  for (auto it = reg.classes.rbegin(); it != reg.classes.rend(); ++it)
    if ((*it)->isCustom() && (*it)->dxfName() == dxfName) return it->get();
  for (auto& c : reg.classes)
    if (!c->isCustom() && c->dxfName() == dxfName) return c.get();
  return nullptr;
}

std::vector<const AcRxClass*> acrxCustomClasses() {
  std::vector<const AcRxClass*> out;
  for (auto& c : AcRxClassRegistry::get().classes)
    if (c->isCustom()) out.push_back(c.get());
  return out;
}
