/*
 * Implements the frame's shared work and its message routing. Dispatch indexes a static table of
 * member pointers by message code, so an override in a derived class is what runs. Initialise
 * records the application id, applies the linker flags, calls the server-components hook, runs
 * every class entry's rxInit, links the hierarchy and registers the command table. Unload removes
 * the classes derived ones first, then the commands. classesInitialised_ is the state the two
 * share: unload removes no more entries than initialise counted.
 */
#include "app/app_frame.h"

#include <vector>

#include "host/runtime/command_stack.h"
#include "host/runtime/dynamic_linker.h"

AcRxDbxApp::AcRxDbxApp(bool unlocked, bool mdiAware, std::span<const AppClassEntry> classes,
                       std::span<const AppCommandEntry> commands)
    : unlocked_(unlocked), mdiAware_(mdiAware), classes_(classes), commands_(commands) {}

AcRxDbxApp::~AcRxDbxApp() = default;

AcRx::AppRetCode AcRxDbxApp::On_kInitAppMsg(void* packet) {
  appId_ = packet;
  AcRxDynamicLinker* linker = acrxDynamicLinker();
  if (unlocked_) linker->unlockApplication(packet);
  if (mdiAware_) linker->registerAppMDIAware(packet);
  RegisterServerComponents();

  // Counted one entry at a time, so if an rxInit throws, a later unload removes only the entries
  // whose rxInit ran.
  classesInitialised_ = 0;
  for (const AppClassEntry& entry : classes_) {
    entry.rxInit();
    ++classesInitialised_;
  }
  // A parent is linked by name, so the hierarchy is rebuilt once every class is known.
  if (classesInitialised_ > 0) acrxBuildClassHierarchy();

  // Commands are added in table order after the classes exist, with each entry's group, names,
  // flags and handler passed unchanged.
  AcEdCommandStack* stack = acedRegCmds();
  for (const AppCommandEntry& c : commands_)
    stack->addCommand(c.group, c.globalName, c.localName, c.flags, c.handler);
  return AcRx::kRetOK;
}

AcRx::AppRetCode AcRxDbxApp::On_kUnloadAppMsg(void*) {
  // Classes are removed derived ones first, so no remaining class ever names a parent that
  // has already gone. Each round removes every class no other remaining class derives from.
  std::vector<const AppClassEntry*> remaining;
  // Bounded by both the count and the table, so a count larger than the table cannot index past
  // it.
  for (std::size_t i = 0; i < classesInitialised_ && i < classes_.size(); ++i) remaining.push_back(&classes_[i]);
  while (!remaining.empty()) {
    std::vector<const AppClassEntry*> kept;
    for (const AppClassEntry* entry : remaining) {
      const AcRxClass* cls = entry->desc();
      bool isParent = false;
      for (const AppClassEntry* other : remaining) {
        const AcRxClass* otherClass = other->desc();
        // The other != entry test keeps a class from counting as its own parent, and an entry
        // whose desc is null is never kept, so it goes in the first round. Example: with parent P
        // and child C remaining, C derives from P, so P is kept and C is removed; in the next
        // round P is alone and is removed.
        if (other != entry && cls != nullptr && otherClass != nullptr && otherClass->isDerivedFrom(cls))
          isParent = true;
      }
      if (isParent) kept.push_back(entry);
      else entry->rxUninit();
    }
    // A cycle cannot come from a linked hierarchy; stop rather than loop if it ever did.
    if (kept.size() == remaining.size()) {
      // With no progress, the rest are removed in list order regardless of derivation.
      for (const AppClassEntry* entry : kept) entry->rxUninit();
      break;
    }
    remaining = std::move(kept);
  }
  // Reset so a repeated unload finds nothing to remove.
  classesInitialised_ = 0;

  AcEdCommandStack* stack = acedRegCmds();
  for (const AppCommandEntry& c : commands_) stack->removeCmd(c.group, c.globalName);
  return AcRx::kRetOK;
}

AcRx::AppRetCode AcRxDbxApp::On_kLoadDwgMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kUnloadDwgMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kInvkSubrMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kCfgMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kEndMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kQuitMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kSaveMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kDependencyMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kNoDependencyMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kOleUnloadAppMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kPreQuitMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kInitDialogMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kEndDialogMsg(void*) { return AcRx::kRetOK; }
AcRx::AppRetCode AcRxDbxApp::On_kNullMsg(void*) { return AcRx::kRetOK; }
void AcRxDbxApp::RegisterServerComponents() {}

AcRx::AppRetCode AcRxDbxApp::Dispatch(AcRx::AppMsgCode message, void* packet) {
  // One row per message code, in code order; the row index is the code.
  using Slot = AcRx::AppRetCode (AcRxDbxApp::*)(void*);
  static constexpr Slot kSlots[] = {
      &AcRxDbxApp::On_kNullMsg,         &AcRxDbxApp::On_kInitAppMsg,      &AcRxDbxApp::On_kUnloadAppMsg,
      &AcRxDbxApp::On_kLoadDwgMsg,      &AcRxDbxApp::On_kUnloadDwgMsg,    &AcRxDbxApp::On_kInvkSubrMsg,
      &AcRxDbxApp::On_kCfgMsg,          &AcRxDbxApp::On_kEndMsg,          &AcRxDbxApp::On_kQuitMsg,
      &AcRxDbxApp::On_kSaveMsg,         &AcRxDbxApp::On_kDependencyMsg,   &AcRxDbxApp::On_kNoDependencyMsg,
      &AcRxDbxApp::On_kOleUnloadAppMsg, &AcRxDbxApp::On_kPreQuitMsg,      &AcRxDbxApp::On_kInitDialogMsg,
      &AcRxDbxApp::On_kEndDialogMsg,
  };
  const int code = static_cast<int>(message);
  if (code < 0 || code >= static_cast<int>(std::size(kSlots))) return AcRx::kRetOK;
  // Example: code 0 runs On_kNullMsg and code 2 runs On_kUnloadAppMsg; code 16 or -1 fails the
  // range check above. Calling through a pointer to a virtual member dispatches to the override.
  return (this->*kSlots[code])(packet);
}
