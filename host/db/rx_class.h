// Run-time classes of database objects: names, parents and DXF names, and the registry in
// which applications add classes of their own (custom entities).
//
// The built-in classes are listed in one table in rx_class.cpp. Classes an application
// registers with newAcRxClass live until deleteAcRxClass or the end of the process. The
// registry is process-wide and used from the host's main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class AcDbObject;

class AcRxClass {
 public:
  using Constructor = AcDbObject* (*)();

  // The run-time class name ("AcDbCircle", "CMyEntReator").
  const std::string& name() const { return name_; }
  // The name this class has in DXF files ("CIRCLE", "MYENTREATOR").
  const std::string& dxfName() const { return dxfName_; }
  const std::string& appName() const { return appName_; }
  AcRxClass* myParent() const { return parent_; }
  int dwgVersion() const { return dwgVersion_; }
  int maintenanceVersion() const { return maintenanceVersion_; }
  int proxyFlags() const { return proxyFlags_; }
  // True when this class is `other` or derives from it.
  bool isDerivedFrom(const AcRxClass* other) const;
  // Creates an object of this class, or null for a class without a constructor.
  AcDbObject* create() const { return constructor_ ? constructor_() : nullptr; }
  // True for classes added by an application (they go to the CLASSES section of a file).
  bool isCustom() const { return custom_; }

  AcRxClass(std::string name, std::string parentName, std::string dxfName, int dwgVersion,
            int maintenanceVersion, int proxyFlags, Constructor constructor, std::string appName,
            bool custom);

 private:
  friend class AcRxClassRegistry;
  friend AcRxClass* newAcRxClass(const char*, const char*, int, int, int, Constructor, const char*, const char*);
  std::string name_, parentName_, dxfName_, appName_;
  AcRxClass* parent_ = nullptr;
  int dwgVersion_ = 0, maintenanceVersion_ = 0, proxyFlags_ = 0;
  Constructor constructor_ = nullptr;
  bool custom_ = false;
};

// Registers a class. When a class of the same name is already registered, the existing
// class is returned if it was made with the same constructor and parent; registering a
// different class under a taken name aborts the process with "Class mismatch", as the host
// does. The parent is linked by acrxBuildClassHierarchy.
AcRxClass* newAcRxClass(const char* className, const char* parentClassName, int dwgVersion,
                        int maintenanceVersion, int proxyFlags, AcRxClass::Constructor constructor,
                        const char* dxfName, const char* appName);
// Links every registered class to its parent by name.
void acrxBuildClassHierarchy();
// Removes an application class; objects already made keep working, later loads make
// proxies for its DXF name.
void deleteAcRxClass(AcRxClass* cls);

// Look-ups: by run-time name and by DXF name (application classes first, so an application
// may take over a DXF name); null when unknown.
const AcRxClass* acrxFindClass(std::string_view name);
const AcRxClass* acrxFindClassByDxfName(std::string_view dxfName);
// All application classes currently registered, in registration order.
std::vector<const AcRxClass*> acrxCustomClasses();
