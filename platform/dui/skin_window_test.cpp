/*
 * Tests a skin window built from the sample skin. The fixture writes the skin into a temporary
 * archive, points a RecordingWindow at that folder, attaches a ScriptedFrontend and creates the
 * window. The tests then check the control tree and name lookup, and how clicks, selections and
 * typed text change state and which events reach the window's seen log. They also check how queued
 * frontend actions drive ShowModal to a close code. The last two tests create their own windows to
 * check that broken, missing or folder-based skins are reported or read without the fixture.
 */
#include "platform/dui/skin_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dui/scripted_frontend.h"
#include "platform/dui/testing/skin_fixture.h"
#include "platform/dui/window_shadow.h"

namespace dui {
namespace {

using ::testing::ElementsAre;
using testing::RecordingWindow;
using testing::SampleSkin;
using testing::TempSkinFolder;

class SkinWindowTest : public ::testing::Test {
 protected:
  // The folder and frontend are set before Create, because Create reads the skin from that folder.
  // On failure, LastError is printed so a broken sample skin shows its reason.
  void SetUp() override {
    folder.WriteArchive({{"Sample.xml", SampleSkin()}});
    window.SetSkinFolder(folder.widePath());
    window.SetFrontend(&frontend);
    ASSERT_TRUE(window.Create(nullptr, u"窗口", kDialogStyle)) << window.LastError();
  }

  TempSkinFolder folder;
  ScriptedFrontend frontend;
  // Declared after folder and frontend, so it is built after them and destroyed before them while
  // it still holds a pointer to the frontend.
  RecordingWindow window{"Sample.xml"};
};

TEST_F(SkinWindowTest, BuildsTheTreeAndFindsControlsByName) {
  EXPECT_EQ(window.initCount, 1);
  EXPECT_EQ(window.GetWindowText(), u"窗口");
  EXPECT_EQ(window.style(), kDialogStyle);
  Control* title = window.FindControl(u"title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->kind(), ControlKind::kLabel);
  EXPECT_EQ(title->GetText(), u"样例 & test");
  EXPECT_EQ(window.FindControl(u"no such control"), nullptr);
  EXPECT_TRUE(window.FindControl(u"pin")->IsPassword());
  EXPECT_EQ(window.FindControl(u"combo")->GetCount(), 2u);
  // Fonts describe the look and are not controls.
  EXPECT_EQ(window.root()->GetCount(), 1u);
}

TEST_F(SkinWindowTest, OptionGroupsListTheirMembersInOrder) {
  auto marks = window.GetOptionGroup(u"marks");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0]->GetName(), u"a");
  EXPECT_EQ(marks[1]->GetName(), u"b");
  EXPECT_TRUE(window.GetOptionGroup(u"none").empty());
  // An empty group name matches no group, even though controls with no group have an empty group
  // name.
  EXPECT_TRUE(window.GetOptionGroup(u"").empty());
}

TEST_F(SkinWindowTest, ClickIsAnnouncedBeforeACheckBoxToggles) {
  Control* a = window.FindControl(u"a");
  // The window logs the click before toggling, so the first entry records the box still
  // unselected.
  ASSERT_TRUE(window.Click(a));
  EXPECT_TRUE(a->IsSelected());
  ASSERT_TRUE(window.Click(a));
  EXPECT_FALSE(a->IsSelected());
  // Each entry records the box's state at the moment the click was announced, not its state after
  // the toggle.
  EXPECT_THAT(window.seen, ElementsAre("click:a:selected=false", "click:a:selected=true"));
}

TEST_F(SkinWindowTest, AnOptionUnselectsTheOthersOfItsGroupOnly) {
  // o1 and o2 share a group, and b is assumed selected by default in another group. Only the
  // members of o2's group are cleared.
  window.Click(window.FindControl(u"o2"));
  EXPECT_TRUE(window.FindControl(u"o2")->IsSelected());
  EXPECT_FALSE(window.FindControl(u"o1")->IsSelected());
  EXPECT_TRUE(window.FindControl(u"b")->IsSelected()) << "another group is untouched";
}

TEST_F(SkinWindowTest, RefusedInputChangesNothing) {
  struct Case {
    const char* name;
    bool accepted;
  };
  // Each call runs while the array is initialised, in order. By the loop below every refusal has
  // already happened, and the seen check covers them all.
  const Case cases[] = {
      {"click on a disabled button", window.Click(window.FindControl(u"disabled"))},
      {"click on a missing control", window.Click(nullptr)},
      {"select on a label", window.SelectItem(window.FindControl(u"title"), 0)},
      {"select past the end", window.SelectItem(window.FindControl(u"combo"), 2)},
      {"select a negative index", window.SelectItem(window.FindControl(u"combo"), -1)},
      {"typing into a label", window.TypeText(window.FindControl(u"title"), u"x")},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.accepted) << c.name;
  EXPECT_TRUE(window.seen.empty());
  EXPECT_EQ(window.FindControl(u"title")->GetText(), u"样例 & test");
}

TEST_F(SkinWindowTest, SelectingAnEntrySendsItemSelectAtOnce) {
  auto* combo = static_cast<ListControl*>(window.FindControl(u"combo"));
  EXPECT_EQ(combo->GetCurSel(), -1);
  ASSERT_TRUE(combo->SelectItem(1));
  EXPECT_EQ(combo->GetCurSel(), 1);
  // The second argument false selects without sending itemselect, so only the first selection
  // appears in the log.
  combo->SelectItem(0, false);
  EXPECT_THAT(window.seen, ElementsAre("itemselect:combo:1"));
}

TEST_F(SkinWindowTest, RemovingTheSelectedRowMovesTheSelection) {
  auto* rows = static_cast<ListControl*>(window.FindControl(u"rows"));
  struct Step {
    const char* name;
    size_t remove;
    int selectionAfter;
    std::vector<std::string> seen;
  };
  // Starts with row 1 of three selected, silently, so the first step's log is empty.
  rows->SelectItem(1, false);
  // Every step removes index 0. Step one removes the row before the selection, so the same row
  // stays selected at index 0 with no event. Step two removes that selected row and the next row
  // takes index 0 with an event. Step three removes the only row left and the selection becomes
  // -1.
  const Step steps[] = {
      {"a row before the selection keeps the same row selected", 0, 0, {}},
      {"the selected row gives way to the next one", 0, 0, {"itemselect:rows:0"}},
      {"the last row leaves nothing selected", 0, -1, {}},
  };
  for (const Step& s : steps) {
    window.seen.clear();
    ASSERT_TRUE(rows->RemoveAt(s.remove)) << s.name;
    EXPECT_EQ(rows->GetCurSel(), s.selectionAfter) << s.name;
    EXPECT_EQ(window.seen, s.seen) << s.name;
  }
  EXPECT_FALSE(rows->RemoveAt(0)) << "nothing left to remove";
}

TEST_F(SkinWindowTest, RemovingTheSelectedLastRowSelectsTheOneBefore) {
  auto* rows = static_cast<ListControl*>(window.FindControl(u"rows"));
  // The selection is on the last of three rows, so no next row exists and the row before takes its
  // place.
  rows->SelectItem(2, false);
  ASSERT_TRUE(rows->RemoveAt(2));
  EXPECT_EQ(rows->GetCurSel(), 1);
  EXPECT_THAT(window.seen, ElementsAre("itemselect:rows:1"));
}

TEST_F(SkinWindowTest, KeyFilterSeesKeysAndModalRunReturnsTheCloseCode) {
  struct Case {
    const char* name;
    std::vector<DialogAction> actions;
    int result;
  };
  // Enter closes with 1 and Escape with 2. The key 'A' is not handled and leaves the dialog open,
  // so the following click on btnOk closes it. An empty queue makes the frontend press Escape,
  // which closes with 2 and records no error.
  const Case cases[] = {
      {"enter", {DialogAction::PressKey(kVkReturn)}, 1},
      {"escape", {DialogAction::PressKey(kVkEscape)}, 2},
      {"another key passes, then the button", {DialogAction::PressKey('A'), DialogAction::Click(u"btnOk")}, 1},
      {"no action left presses escape", {}, 2},
  };
  for (const Case& c : cases) {
    // The same window is shown again for each case, so ShowModal must reopen a window that an
    // earlier case closed.
    for (const auto& a : c.actions) frontend.Add(a);
    EXPECT_EQ(window.ShowModal(), c.result) << c.name;
    EXPECT_TRUE(window.IsClosed()) << c.name;
  }
  EXPECT_TRUE(frontend.errors().empty());
}

TEST_F(SkinWindowTest, ScriptedRunEndsEvenWhenEscapeIsIgnored) {
  window.closeOnClick = false;
  // Reports every message as unhandled, so neither the click nor Escape can close this window.
  struct IgnoreKeys : RecordingWindow {
    using RecordingWindow::RecordingWindow;
    long MessageHandler(unsigned, uintptr_t, intptr_t, bool& handled) override {
      handled = false;
      return 0;
    }
  } stubborn{"Sample.xml"};
  stubborn.SetSkinFolder(folder.widePath());
  stubborn.SetFrontend(&frontend);
  ASSERT_TRUE(stubborn.Create(nullptr, u"", kDialogStyle));
  frontend.Add(DialogAction::Click(u"nothing here"));
  // After the click on a missing control and the Escape that changes nothing, the frontend closes
  // the dialog itself with -1 and records one error for each problem.
  EXPECT_EQ(stubborn.ShowModal(), -1);
  EXPECT_THAT(frontend.errors(), ElementsAre("the dialog has no control named nothing here.",
                                             "The dialog was closed because no user action was left."));
}

TEST_F(SkinWindowTest, ActionsQueuedForAWindowClassComeFirst) {
  frontend.Add(DialogAction::PressKey(kVkEscape));
  // Queued for the Recording window class, this click is taken before the generic Escape queued
  // above.
  frontend.AddFor("Recording", DialogAction::Click(u"btnOk"));
  frontend.AddFor("Other", DialogAction::PressKey(kVkReturn));
  EXPECT_EQ(window.ShowModal(), 1);
  // The generic Escape and the action for the Other class are still queued.
  EXPECT_EQ(frontend.pendingActions(), 2u);
  // No class-specific action is left for Recording, so the generic Escape runs and closes the
  // dialog with 2.
  EXPECT_EQ(window.ShowModal(), 2);
  EXPECT_THAT(frontend.windowsShown(), ElementsAre("Recording", "Recording"));
}

TEST_F(SkinWindowTest, ShadowIsRecordedForTheFrontend) {
  WindowShadow shadow;
  // Initialize runs before Create; the window then returns this shadow object from shadow().
  WindowShadow::Initialize(&shadow);
  shadow.Create(&window);
  EXPECT_TRUE(shadow.SetSize(3));
  EXPECT_TRUE(shadow.SetPosition(0, 3));
  shadow.SetColor(0xC9C9C9);
  ASSERT_EQ(window.shadow(), &shadow);
  EXPECT_EQ(window.shadow()->size(), 3);
  EXPECT_EQ(window.shadow()->offsetY(), 3);
  EXPECT_EQ(window.shadow()->color(), 0xC9C9C9u);
  // A negative size is refused.
  EXPECT_FALSE(shadow.SetSize(-1));
}

TEST(SkinWindowCreate, BrokenOrMissingSkinsGiveAClearMessage) {
  TempSkinFolder folder;
  folder.WriteArchive({{"Good.xml", SampleSkin()},
                       {"Broken.xml", "<Window><Label></Window>"},
                       {"Unknown.xml", "<Window>\n<Slider/></Window>"},
                       {"NotWindow.xml", "<Dialog/>"},
                       {"BadUtf8.xml", "<Window text='\xFF'/>"}});
  folder.WriteFile("NotAZip.zip", "this is not an archive");
  struct Case {
    const char* name;
    std::u16string folder;
    std::string archive;
    std::string skin;
    std::string message;  // part of the reported text
  };
  const std::u16string here = folder.widePath();
  const Case cases[] = {
      {"missing archive", here + u"/nowhere", "Skin.zip", "Good.xml", "cannot be opened"},
      {"not an archive", here, "NotAZip.zip", "Good.xml", "cannot be opened"},
      {"missing skin file", here, "Skin.zip", "Missing.xml", "The skin file Missing.xml is missing from the skin archive"},
      {"broken xml", here, "Skin.zip", "Broken.xml", "not a valid skin: line 1: </Window> closes <Label>"},
      {"unknown control", here, "Skin.zip", "Unknown.xml", "line 2: unknown control <Slider>"},
      {"wrong root", here, "Skin.zip", "NotWindow.xml", "not <Window>"},
      {"bad utf-8", here, "Skin.zip", "BadUtf8.xml", "attribute text is not valid UTF-8"},
  };
  // A fresh subclass per case lets GetZIPFileName return the case's archive name, so one folder
  // can hold a valid archive and a file that is not an archive.
  for (const Case& c : cases) {
    struct Window : RecordingWindow {
      using RecordingWindow::RecordingWindow;
      std::string zip;
      std::string GetZIPFileName() const override { return zip; }
    } window{c.skin};
    window.zip = c.archive;
    ScriptedFrontend frontend;
    window.SetFrontend(&frontend);
    window.SetSkinFolder(c.folder);
    // Every failure must leave the window uncreated, with initCount still 0 and exactly one error
    // sent to the frontend. ShowModal then returns -1 without showing anything.
    EXPECT_FALSE(window.Create(nullptr, u"", kDialogStyle)) << c.name;
    EXPECT_TRUE(window.createFailed) << c.name;
    EXPECT_EQ(window.initCount, 0) << c.name;
    ASSERT_EQ(frontend.errors().size(), 1u) << c.name;
    EXPECT_THAT(frontend.errors()[0], ::testing::HasSubstr(c.message)) << c.name;
    EXPECT_EQ(window.ShowModal(), -1) << c.name;
    EXPECT_TRUE(frontend.windowsShown().empty()) << c.name;
  }
}

TEST(SkinWindowCreate, PlainFolderSkinsAreReadWithoutAnArchive) {
  TempSkinFolder folder;
  folder.WriteFile("Sample.xml", SampleSkin());
  struct Window : RecordingWindow {
    using RecordingWindow::RecordingWindow;
    // With kResourceFile the skin is read straight from the folder, and the folder holds no
    // archive at all.
    int GetResourceType() const override { return kResourceFile; }
  } window{"Sample.xml"};
  ScriptedFrontend frontend;
  window.SetFrontend(&frontend);
  window.SetSkinFolder(folder.widePath());
  ASSERT_TRUE(window.Create(nullptr, u"", kDialogStyle)) << window.LastError();
  EXPECT_NE(window.FindControl(u"btnOk"), nullptr);
}

}  // namespace
}  // namespace dui
