/*
 * Checks the frame in two ways. RecordingApp overrides all sixteen slots to record which one a
 * dispatched code reaches and with which packet, and the routing tests use it. A plain AcRxArxApp
 * with a two-class table (child after parent) and a two-command table then goes through initialise
 * and unload. That test checks registration, hierarchy linking, removal order and a second, empty
 * unload.
 */
#include "app/app_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/runtime/command_stack.h"

namespace {

// Notes which slot each message reached and with which packet.
class RecordingApp : public AcRxArxApp {
 public:
  // Empty tables; since every slot is overridden, the frame's own initialise and unload bodies
  // never run on this object.
  RecordingApp() : AcRxArxApp(true, true, {}, {}) {}
  struct Call {
    int slot;
    void* packet;
  };
  std::vector<Call> calls;

// Each use defines one override that records its slot number and returns note's answer.
#define RECORD_SLOT(name, slot) \
  AcRx::AppRetCode name(void* packet) override { return note(slot, packet); }
  RECORD_SLOT(On_kInitAppMsg, 1)
  RECORD_SLOT(On_kUnloadAppMsg, 2)
  RECORD_SLOT(On_kLoadDwgMsg, 3)
  RECORD_SLOT(On_kUnloadDwgMsg, 4)
  RECORD_SLOT(On_kInvkSubrMsg, 5)
  RECORD_SLOT(On_kCfgMsg, 6)
  RECORD_SLOT(On_kEndMsg, 7)
  RECORD_SLOT(On_kQuitMsg, 8)
  RECORD_SLOT(On_kSaveMsg, 9)
  RECORD_SLOT(On_kDependencyMsg, 10)
  RECORD_SLOT(On_kNoDependencyMsg, 11)
  RECORD_SLOT(On_kOleUnloadAppMsg, 12)
  RECORD_SLOT(On_kPreQuitMsg, 13)
  RECORD_SLOT(On_kInitDialogMsg, 14)
  RECORD_SLOT(On_kEndDialogMsg, 15)
  RECORD_SLOT(On_kNullMsg, 16)
#undef RECORD_SLOT

 private:
  // A status other than kRetOK, so a test sees that the slot's answer is passed on.
  AcRx::AppRetCode note(int slot, void* packet) {
    calls.push_back({slot, packet});
    return AcRx::kRetError;
  }
};

TEST(AppFrameDispatch, EachMessageCodeReachesItsSlotWithThePacket) {
  int packet = 0;
  // A fresh object per code, so calls holds just the one dispatch made in this iteration.
  for (int code = 0; code <= 15; ++code) {
    RecordingApp app;
    EXPECT_EQ(app.Dispatch(static_cast<AcRx::AppMsgCode>(code), &packet), AcRx::kRetError) << "code " << code;
    ASSERT_EQ(app.calls.size(), 1u) << "code " << code;
    // Code 0 is the null message, whose slot is numbered 16; codes 1 to 15 keep their own number.
    EXPECT_EQ(app.calls[0].slot, code == 0 ? 16 : code) << "code " << code;
    EXPECT_EQ(app.calls[0].packet, &packet) << "code " << code;
  }
}

TEST(AppFrameDispatch, CodesOutsideTheTableReachNoSlot) {
  // 16 is one past the table's last index, 15, and -1 exercises the negative bound; both must
  // reach no slot and answer kRetOK.
  for (int code : {16, 17, 100, -1}) {
    RecordingApp app;
    EXPECT_EQ(app.Dispatch(static_cast<AcRx::AppMsgCode>(code), nullptr), AcRx::kRetOK) << "code " << code;
    EXPECT_TRUE(app.calls.empty()) << "code " << code;
  }
}

// Two classes of a test application, the parent listed first: removing in table order would
// take the parent away while its derived class is still registered.
AcRxClass* g_parent = nullptr;
AcRxClass* g_child = nullptr;
std::vector<std::string> g_removed;
void initParent() {
  g_parent = newAcRxClass("AppFrameTestParent", "AcDbEntity", 0, 0, 0, nullptr, "APPFRAMETESTPARENT", "test");
}
void initChild() {
  // The child names its parent by name only, so its link exists only after the hierarchy is
  // rebuilt.
  g_child = newAcRxClass("AppFrameTestChild", "AppFrameTestParent", 0, 0, 0, nullptr, "APPFRAMETESTCHILD", "test");
}
void uninitParent() {
  g_removed.push_back("parent");
  // Clearing the pointer makes desc return null once the class is gone.
  deleteAcRxClass(g_parent);
  g_parent = nullptr;
}
void uninitChild() {
  g_removed.push_back("child");
  deleteAcRxClass(g_child);
  g_child = nullptr;
}
const AcRxClass* parentDesc() { return g_parent; }
const AcRxClass* childDesc() { return g_child; }
constexpr AppClassEntry kClasses[] = {{initParent, uninitParent, parentDesc}, {initChild, uninitChild, childDesc}};

void noOp() {}
constexpr AppCommandEntry kCommands[] = {
    {u"AppFrameTest", u"FIRST", u"FIRST_LOCAL", ACRX_CMD_MODAL, noOp},
    {u"AppFrameTest", u"SECOND", u"SECOND_LOCAL", ACRX_CMD_USEPICKSET, noOp},
};

TEST(AppFrameBase, InitialiseRegistersClassesAndCommandsAndUnloadRemovesThem) {
  AcRxArxApp app(true, true, kClasses, kCommands);
  int appId = 0;
  EXPECT_EQ(app.Dispatch(AcRx::kInitAppMsg, &appId), AcRx::kRetOK);
  EXPECT_EQ(app.AppId(), &appId);

  const AcRxClass* child = acrxFindClass("AppFrameTestChild");
  const AcRxClass* parent = acrxFindClass("AppFrameTestParent");
  ASSERT_NE(child, nullptr);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(child->myParent(), parent) << "the hierarchy was linked";
  EXPECT_TRUE(parent->isDerivedFrom(acrxFindClass("AcDbEntity")));

  std::vector<AcEdCommandEntry> mine;
  for (const AcEdCommandEntry& c : acedRegCmds()->commands())
    if (c.group == u"AppFrameTest") mine.push_back(c);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].globalName, u"FIRST");
  EXPECT_EQ(mine[0].localName, u"FIRST_LOCAL");
  EXPECT_EQ(mine[1].globalName, u"SECOND");
  EXPECT_EQ(mine[1].flags, ACRX_CMD_USEPICKSET);

  EXPECT_EQ(app.Dispatch(AcRx::kUnloadAppMsg, &appId), AcRx::kRetOK);
  // Round one keeps the parent, which the child derives from, and removes the child; round two
  // removes the parent.
  EXPECT_EQ(g_removed, (std::vector<std::string>{"child", "parent"})) << "derived classes go first";
  EXPECT_EQ(acrxFindClass("AppFrameTestChild"), nullptr);
  EXPECT_EQ(acrxFindClass("AppFrameTestParent"), nullptr);
  EXPECT_FALSE(acedRegCmds()->hasGroup(u"AppFrameTest"));

  // A second unload finds nothing left to remove and does not touch the deleted classes.
  EXPECT_EQ(app.Dispatch(AcRx::kUnloadAppMsg, &appId), AcRx::kRetOK);
  // The count stays at two: the first unload reset the initialised count to zero, so no rxUninit
  // runs.
  EXPECT_EQ(g_removed.size(), 2u);
}

}  // namespace
