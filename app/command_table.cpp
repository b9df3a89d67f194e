#include "app/command_table.h"

#include "host/runtime/command_stack.h"
#include "host/runtime/editor.h"
#include "workflows/commands.h"

namespace {

void MyCommand() {}

// Only fetches the selection made before the command started ("_I", the implied selection)
// and lets it go again.
void MyPickFirst() {
  ads_name selection = {0, 0};
  if (acedSSGet(u"_I", nullptr, nullptr, nullptr, selection) == RTNORM) acedSSFree(selection);
}

void MySessionCmd() {}

constexpr AppCommandEntry kFrameCommands[] = {
    {u"MyGroup", u"MyCommand", u"MyCommandLocal", ACRX_CMD_MODAL, MyCommand},
    {u"MyGroup", u"MyPickFirst", u"MyPickFirstLocal", ACRX_CMD_USEPICKSET, MyPickFirst},
    {u"MyGroup", u"MySessionCmd", u"MySessionCmdLocal", ACRX_CMD_SESSION, MySessionCmd},
};

constexpr AppCommandEntry kSealCommands[] = {
    {u"CMD_GROUP1", u"GLOBAL_SIGNATURE", u"LOCAL_SIGNATURE", ACRX_CMD_MODAL, SignCommand},
    {u"CMD_GROUP2", u"GLOBAL_SIGNCHECK", u"LOCAL_SIGNCHECK", ACRX_CMD_MODAL, VerifyCommand},
    {u"CMD_GROUP3", u"GLOBAL_ABOUTOUR", u"LOCAL_ABOUTOUR", ACRX_CMD_MODAL, AboutCommand},
};

}  // namespace

std::span<const AppCommandEntry> FrameCommandTable() { return kFrameCommands; }
std::span<const AppCommandEntry> SealCommandTable() { return kSealCommands; }

void RegisterSealCommands() {
  AcEdCommandStack* stack = static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(ACRX_COMMAND_DOCK));
  if (stack == nullptr) return;
  // No user-interface context, function code -1 and no resource handle: the seal commands
  // need none of them.
  for (const AppCommandEntry& c : kSealCommands)
    stack->addCommand(c.group, c.globalName, c.localName, c.flags, c.handler, nullptr, -1, nullptr);
}

void RemoveSealCommandGroups() {
  AcEdCommandStack* stack = static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(ACRX_COMMAND_DOCK));
  if (stack == nullptr) return;
  for (const AppCommandEntry& c : kSealCommands) stack->removeGroup(c.group);
}
