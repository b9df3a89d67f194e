// The application frame of a module: the object the exported entry point hands every host
// message to, in the shape of the host SDK's frame (AcRxDbxApp, extended by AcRxArxApp).
//
// A module derives one class from AcRxArxApp, keeps exactly one static instance of it and
// overrides the slots it needs; every other message answers kRetOK without action. The frame
// itself does the work every module shares at initialisation and unload: unlocking the
// application and registering it as MDI-aware in the host's dynamic linker, the custom object
// classes of the module's class table, and the commands of its command-entry table. The
// tables are given to the constructor and must live as long as the instance (static tables).
// Main thread only: the host sends every message on it.
#pragma once

#include <cstdint>
#include <span>

#include "host/db/rx_class.h"
#include "host/runtime/ads.h"

// One custom object class of the module: rxInit registers it with the host, rxUninit removes
// it again, desc gives the registered class (to remove derived classes before their parents).
struct AppClassEntry {
  void (*rxInit)();
  void (*rxUninit)();
  const AcRxClass* (*desc)();
};

// One command the frame registers at initialisation and removes at unload.
struct AppCommandEntry {
  const ACHAR* group;
  const ACHAR* globalName;
  const ACHAR* localName;
  std::int32_t flags;
  AcRxFunctionPtr handler;
};

class AcRxDbxApp {
 public:
  AcRxDbxApp(bool unlocked, bool mdiAware, std::span<const AppClassEntry> classes,
             std::span<const AppCommandEntry> commands);
  virtual ~AcRxDbxApp();
  AcRxDbxApp(const AcRxDbxApp&) = delete;
  AcRxDbxApp& operator=(const AcRxDbxApp&) = delete;

  // Slots 1 to 15: the host messages 1 to 15, in code order. The packet is the application id
  // for the application messages and the document for the drawing messages.
  virtual AcRx::AppRetCode On_kInitAppMsg(void* packet);
  virtual AcRx::AppRetCode On_kUnloadAppMsg(void* packet);
  virtual AcRx::AppRetCode On_kLoadDwgMsg(void* packet);
  virtual AcRx::AppRetCode On_kUnloadDwgMsg(void* packet);
  virtual AcRx::AppRetCode On_kInvkSubrMsg(void* packet);
  virtual AcRx::AppRetCode On_kCfgMsg(void* packet);
  virtual AcRx::AppRetCode On_kEndMsg(void* packet);
  virtual AcRx::AppRetCode On_kQuitMsg(void* packet);
  virtual AcRx::AppRetCode On_kSaveMsg(void* packet);
  virtual AcRx::AppRetCode On_kDependencyMsg(void* packet);
  virtual AcRx::AppRetCode On_kNoDependencyMsg(void* packet);
  virtual AcRx::AppRetCode On_kOleUnloadAppMsg(void* packet);
  virtual AcRx::AppRetCode On_kPreQuitMsg(void* packet);
  virtual AcRx::AppRetCode On_kInitDialogMsg(void* packet);
  virtual AcRx::AppRetCode On_kEndDialogMsg(void* packet);
  // Slot 16: the null message (code 0).
  virtual AcRx::AppRetCode On_kNullMsg(void* packet);
  // Slot 17: the hook for registering server components (empty unless overridden).
  virtual void RegisterServerComponents();

  // Sends one host message to its slot: code 0 to slot 16, codes 1 to 15 to slots 1 to 15.
  // Any other code answers kRetOK and reaches no slot.
  AcRx::AppRetCode Dispatch(AcRx::AppMsgCode message, void* packet);

  // The module's image, remembered when the module was attached to the process.
  void SetModuleInstance(const void* instance) { moduleInstance_ = instance; }
  const void* ModuleInstance() const { return moduleInstance_; }
  bool IsUnlocked() const { return unlocked_; }
  bool IsMdiAware() const { return mdiAware_; }
  // The application id received with the initialise message (null before it).
  void* AppId() const { return appId_; }

 private:
  const void* moduleInstance_ = nullptr;
  bool unlocked_;
  bool mdiAware_;
  void* appId_ = nullptr;
  std::span<const AppClassEntry> classes_;
  std::span<const AppCommandEntry> commands_;
  // How many classes of the table the initialise message registered; unload removes these.
  std::size_t classesInitialised_ = 0;
};

// The frame of a module with a user interface. It adds nothing to AcRxDbxApp here, because
// this host needs no resource set-up for it, but keeps the layering a module is written
// against.
class AcRxArxApp : public AcRxDbxApp {
 public:
  using AcRxDbxApp::AcRxDbxApp;
};
