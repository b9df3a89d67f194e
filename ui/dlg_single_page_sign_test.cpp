/*
 * Exercises the signing dialog through scripted actions and checks both its controls and the
 * process-wide remembered values it writes on confirmation. SignDialog bundles the dialog with a
 * scripted frontend and a recorder for message boxes. SinglePageSignTest opens one with two
 * PIN-protected entries and three layers. Every dialog shares Remembered(), so the fixture wipes
 * it before and after each test, and table-driven tests wipe it again for each case. Skin variants
 * cover a missing list and a missing skin, and a fake key source checks how the entries are
 * filled.
 */
#include "ui/dlg_single_page_sign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dui/text_render.h"
#include "platform/dui/window_shadow.h"
#include "ui/key_list_source.h"
#include "ui/remembered_values.h"
#include "ui/testing/ui_fixture.h"

namespace ui {
namespace {

using dui::DialogAction;
using ::testing::ElementsAre;
using testing::Recorder;
using testing::SkinFolder;

const std::vector<std::u16string> kLayers = {u"0", u"墙体", u"标注"};

// One signing dialog driven by scripted actions, as the sign command would show it.
class SignDialog {
 public:
  // The dialog title is what "loginTitle" shows, while windowText is only the window's own
  // caption.
  SignDialog(const SkinFolder& skins, std::u16string windowText = u"图层") : dialog(u"电子印章-单页签章") {
    dialog.UseSkinFolder(skins.path());
    dialog.SetFrontend(&frontend);
    dialog.SetMessageBox(recorder.Box());
    windowText_ = std::move(windowText);
  }
  bool Create() { return dialog.Create(nullptr, windowText_, dui::kDialogStyle); }
  dui::Control* Find(std::u16string_view name) { return dialog.FindControl(name); }
  std::u16string Text(std::u16string_view name) { return Find(name)->GetText(); }
  bool Checked(std::u16string_view name) { return Find(name)->GetCheck(); }
  // Plays |actions| into the dialog (without a modal run, so it may stay open).
  void Play(const std::vector<DialogAction>& actions) {
    // Each action must apply with an empty error string, or the test stops at that action.
    for (const auto& a : actions) ASSERT_EQ(dui::ApplyAction(dialog, a), "");
  }
  // Reaches a row's check box through its list item, because every row's box is named "selectme".
  dui::Control* RowBox(size_t row) { return Find(u"list_data")->GetItemAt(row)->FindControl(u"selectme"); }

  dui::ScriptedFrontend frontend;
  Recorder recorder;
  CDlgSinglePageSign dialog;

 private:
  std::u16string windowText_;
};

class SinglePageSignTest : public ::testing::Test {
 protected:
  // Remembered values outlive any dialog, so a PIN or key name left behind by one test would
  // change the preselection and prefill of the next.
  void SetUp() override { WipeRememberedValues(); }
  void TearDown() override { WipeRememberedValues(); }

  // A dialog with entries |names| (PIN required) and the three layers, created.
  std::unique_ptr<SignDialog> Open(std::vector<std::u16string> names = {u"张三", u"李四"}, bool layers = true) {
    // Entries get keyType 1, their position as index and a PIN requirement. Layers are filled
    // after Create because "list_data" exists only once the skin is loaded.
    auto d = std::make_unique<SignDialog>(skins);
    for (size_t i = 0; i < names.size(); ++i) d->dialog.AddKey(names[i], 1, static_cast<uint32_t>(i), true);
    EXPECT_TRUE(d->Create());
    if (layers) d->dialog.FillLayers(kLayers);
    return d;
  }

  SkinFolder skins;
};

TEST_F(SinglePageSignTest, WindowIsInitialisedFromTheEntriesAndTitle) {
  auto d = Open();
  EXPECT_EQ(d->dialog.GetWindowClassName(), "SinglePageSign");
  EXPECT_EQ(d->dialog.GetWindowText(), u"图层");
  EXPECT_EQ(d->Text(u"loginTitle"), u"电子印章-单页签章");
  // The focus and the shadow values come from InitWindow. With no remembered name the first entry
  // is selected, and continuous signing starts on.
  EXPECT_EQ(d->dialog.GetFocus(), d->Find(u"btnOk"));
  ASSERT_NE(d->dialog.shadow(), nullptr);
  EXPECT_EQ(d->dialog.shadow()->size(), 3);
  EXPECT_EQ(d->dialog.shadow()->offsetX(), 0);
  EXPECT_EQ(d->dialog.shadow()->offsetY(), 3);
  EXPECT_EQ(d->dialog.shadow()->color(), 0xC9C9C9u);
  dui::Control* combo = d->Find(u"comboKeyName");
  ASSERT_EQ(combo->GetCount(), 2u);
  EXPECT_EQ(combo->GetItemAt(1)->GetText(), u"李四");
  EXPECT_EQ(d->dialog.selectedIndex(), 0) << "no remembered name: the first entry";
  EXPECT_TRUE(d->dialog.continuousSign());
  EXPECT_FALSE(d->dialog.cancelled());
}

TEST_F(SinglePageSignTest, PreselectsTheLastEntryWithTheRememberedName) {
  struct Case {
    const char* name;
    std::vector<std::u16string> entries;
    std::u16string lastKeyName;
    int selected;
  };
  const Case cases[] = {
      {"duplicate names pick the later one", {u"甲", u"乙", u"甲", u"丙"}, u"甲", 2},
      {"a single match", {u"甲", u"乙"}, u"乙", 1},
      {"names compare exactly", {u"abc", u"ABC"}, u"ABC", 1},
      {"no match picks the first", {u"甲", u"乙"}, u"丁", 0},
  };
  for (const Case& c : cases) {
    // The remembered name is set before Open because InitWindow reads it while filling the combo;
    // duplicates resolve to the later match, so 甲 among 甲, 乙, 甲, 丙 selects index 2.
    Remembered().LastKeyName = c.lastKeyName;
    auto d = Open(c.entries);
    EXPECT_EQ(d->dialog.selectedIndex(), c.selected) << c.name;
    EXPECT_EQ(static_cast<dui::ListControl*>(d->Find(u"comboKeyName"))->GetCurSel(), c.selected) << c.name;
  }
}

TEST_F(SinglePageSignTest, RememberedPinIsPrefilledAndAnotherEntryForgetsIt) {
  Remembered().RememberPin = true;
  Remembered().SavedPin = u"123456";
  Remembered().LastKeyName = u"李四";
  auto d = Open();
  EXPECT_EQ(d->dialog.selectedIndex(), 1);
  EXPECT_EQ(d->Text(u"editKeyPin"), u"123456");
  EXPECT_TRUE(d->Checked(u"checkRememberPin"));
  // The selection made during InitWindow keeps the remembered PIN; only a later selection forgets
  // it.
  EXPECT_TRUE(Remembered().RememberPin) << "the first selection forgets nothing";

  // Choosing another entry clears the edit, unchecks the remember box and wipes both the saved PIN
  // and the flag.
  d->Play({DialogAction::SelectItem(u"comboKeyName", 0)});
  EXPECT_EQ(d->dialog.selectedIndex(), 0);
  EXPECT_EQ(d->Text(u"editKeyPin"), u"");
  EXPECT_FALSE(d->Checked(u"checkRememberPin"));
  EXPECT_FALSE(Remembered().RememberPin);
  EXPECT_EQ(Remembered().SavedPin, u"");
}

TEST_F(SinglePageSignTest, PinIsNotPrefilledWhenItWasNotToBeRemembered) {
  Remembered().RememberPin = false;
  Remembered().SavedPin = u"123456";
  auto d = Open();
  EXPECT_EQ(d->Text(u"editKeyPin"), u"");
  EXPECT_FALSE(d->Checked(u"checkRememberPin"));
}

TEST_F(SinglePageSignTest, ConfirmationChecksAndRemembersTheChoices) {
  // Refused and cancelled cases must leave this earlier layer list in place, which shows that
  // nothing was written.
  const std::vector<std::u16string> before = {u"earlier"};
  struct Case {
    const char* name;
    std::vector<DialogAction> actions;
    std::vector<std::u16string> shown;  // message box texts, caption "提示"
    bool closed;
    bool cancelled;
    std::vector<std::u16string> layers;
    std::u16string savedPin;
    std::u16string lastKeyName;
    bool rememberPin;
  };
  // The second case clicks the remember box once, which turns it on, so RememberPin ends true; the
  // other cases leave it off but still store the typed PIN. In the empty-PIN case, clicking
  // unprotect first shows that the PIN message comes before the layer check.
  const Case cases[] = {
      {"pin and ok keep every layer",
       {DialogAction::SelectItem(u"comboKeyName", 1), DialogAction::TypeText(u"editKeyPin", u"1111"),
        DialogAction::Click(u"btnOk")},
       {}, true, false, kLayers, u"1111", u"李四", false},
      {"enter behaves like ok",
       {DialogAction::TypeText(u"editKeyPin", u"2222"), DialogAction::Click(u"checkRememberPin"),
        DialogAction::PressKey(dui::kVkReturn)},
       {}, true, false, kLayers, u"2222", u"张三", true},
      {"an unmarked row is left out",
       {DialogAction::TypeText(u"editKeyPin", u"3333"), DialogAction::ToggleRow(u"list_data", 1),
        DialogAction::Click(u"btnOk")},
       {}, true, false, {u"0", u"标注"}, u"3333", u"张三", false},
      {"empty pin is refused before the layer check",
       {DialogAction::Click(u"unprotect"), DialogAction::Click(u"btnOk")},
       {kEmptyPinText}, false, false, before, u"", u"", false},
      {"no marked layer is refused",
       {DialogAction::TypeText(u"editKeyPin", u"4444"), DialogAction::Click(u"unprotect"),
        DialogAction::PressKey(dui::kVkReturn)},
       {kNoLayerText}, false, false, before, u"", u"", false},
      {"escape cancels and remembers nothing",
       {DialogAction::TypeText(u"editKeyPin", u"5555"), DialogAction::PressKey(dui::kVkEscape)},
       {}, true, true, before, u"", u"", false},
      {"close button cancels", {DialogAction::Click(u"btnClose")}, {}, true, true, before, u"", u"", false},
      {"cancel button cancels", {DialogAction::Click(u"btnCancle")}, {}, true, true, before, u"", u"", false},
  };
  for (const Case& c : cases) {
    // Wiped for each case, because confirmed cases write the very values that later cases expect
    // to find untouched.
    WipeRememberedValues();
    Remembered().ProtectedLayers = before;
    auto d = Open();
    d->Play(c.actions);
    std::vector<std::u16string> shown;
    for (const auto& s : d->recorder.shown) {
      EXPECT_EQ(s.caption, kHintCaption) << c.name;
      shown.push_back(s.text);
    }
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(d->dialog.IsClosed(), c.closed) << c.name;
    EXPECT_EQ(d->dialog.cancelled(), c.cancelled) << c.name;
    EXPECT_EQ(Remembered().ProtectedLayers, c.layers) << c.name;
    EXPECT_EQ(Remembered().SavedPin, c.savedPin) << c.name;
    EXPECT_EQ(Remembered().LastKeyName, c.lastKeyName) << c.name;
    EXPECT_EQ(Remembered().RememberPin, c.rememberPin) << c.name;
    // Only a confirmed dialog must leave a selected entry, and its name is the one just
    // remembered.
    if (c.closed && !c.cancelled) {
      ASSERT_NE(d->dialog.SelectedEntry(), nullptr) << c.name;
      EXPECT_EQ(d->dialog.SelectedEntry()->name, c.lastKeyName) << c.name;
    }
  }
}

// The entry needs no PIN, so OK with an empty edit closes without a message. The index 4 and
// keyType 7 show that AddKey's arguments land in the right fields.
TEST_F(SinglePageSignTest, EntryWithoutPinRequirementAcceptsAnEmptyPin) {
  SignDialog d(skins, u"登录");
  d.dialog.AddKey(u"王五", 7, 4, false);
  ASSERT_TRUE(d.Create());
  d.Play({DialogAction::Click(u"btnOk")});
  EXPECT_TRUE(d.dialog.IsClosed());
  EXPECT_TRUE(d.recorder.shown.empty());
  EXPECT_EQ(d.dialog.SelectedEntry()->index, 4u);
  EXPECT_EQ(d.dialog.SelectedEntry()->keyType, 7u);
}

// Without a FillLayers call there are no rows, so confirming keeps A and B. ShowModal plays the
// queued actions and returns the 1 that Close passes.
TEST_F(SinglePageSignTest, RevocationLoginLeavesTheRememberedLayersAlone) {
  Remembered().ProtectedLayers = {u"A", u"B"};
  SignDialog d(skins, u"登录");
  d.dialog.AddKey(u"王五", 1, 0, true);
  ASSERT_TRUE(d.Create());
  d.frontend.Add(DialogAction::TypeText(u"editKeyPin", u"9999"));
  d.frontend.Add(DialogAction::Click(u"btnOk"));
  EXPECT_EQ(d.dialog.ShowModal(), 1);
  EXPECT_FALSE(d.dialog.cancelled());
  EXPECT_EQ(CDlgSinglePageSign::SavedPin(), u"9999");
  EXPECT_EQ(CDlgSinglePageSign::ProtectedLayers(), (std::vector<std::u16string>{u"A", u"B"}));
  // ForgetPin clears both the saved PIN and the remember flag.
  CDlgSinglePageSign::ForgetPin();
  EXPECT_EQ(CDlgSinglePageSign::SavedPin(), u"");
  EXPECT_FALSE(Remembered().RememberPin);
}

TEST_F(SinglePageSignTest, RowMarksDriveProtectAllAndUnprotect) {
  auto d = Open();
  struct Step {
    const char* name;
    DialogAction action;
    std::vector<bool> marks;
    bool protectAll;
    bool unprotect;
  };
  // Each step builds on the one before it on the same dialog. In the last two steps a click
  // toggles only the clicked box's own check, because SetAllMarks changes only the row marks.
  const Step steps[] = {
      {"one row unmarked: mixed", DialogAction::ToggleRow(u"list_data", 0), {false, true, true}, false, false},
      {"two rows unmarked: mixed", DialogAction::ToggleRow(u"list_data", 1), {false, false, true}, false, false},
      {"none marked: unprotect", DialogAction::ToggleRow(u"list_data", 2), {false, false, false}, false, true},
      {"one marked again: mixed", DialogAction::ToggleRow(u"list_data", 0), {true, false, false}, false, false},
      {"two marked: mixed", DialogAction::ToggleRow(u"list_data", 1), {true, true, false}, false, false},
      {"all marked: protect all", DialogAction::ToggleRow(u"list_data", 2), {true, true, true}, true, false},
      {"unprotect unmarks every row", DialogAction::Click(u"unprotect"), {false, false, false}, true, true},
      {"protect all marks every row", DialogAction::Click(u"protectall"), {true, true, true}, false, true},
  };
  for (const Step& s : steps) {
    d->Play({s.action});
    for (size_t row = 0; row < s.marks.size(); ++row) {
      dui::Control* box = d->RowBox(row);
      const auto* mark = box->GetCustomAttribute("bMark");
      EXPECT_EQ(mark != nullptr && *mark == u"check", s.marks[row]) << s.name << ", row " << row;
      // Both the mark attribute and the exact image string are checked, so the two must change
      // together.
      EXPECT_EQ(box->GetBkImage(), s.marks[row] ? u"file='Image/check.png' dest='0,0,16,16'"
                                                : u"file='Image/uncheck.png' dest='0,0,16,16'")
          << s.name << ", row " << row;
    }
    EXPECT_EQ(d->Checked(u"protectall"), s.protectAll) << s.name;
    EXPECT_EQ(d->Checked(u"unprotect"), s.unprotect) << s.name;
  }
}

TEST_F(SinglePageSignTest, TerminalShowsTheRowMarksTheUserSet) {
  auto d = Open();
  d->Play({DialogAction::ToggleRow(u"list_data", 1)});
  // The terminal rendering shows [x] for each marked row and > before the selected entry, so
  // unmarking row 1 shows 墙体 as [ ].
  const std::string picture = dui::RenderWindow(d->dialog);
  EXPECT_THAT(picture, ::testing::HasSubstr("   1) [x]  0\n   2) [ ]  墙体\n   3) [x]  标注\n"));
  EXPECT_THAT(picture, ::testing::HasSubstr(" > 1) 张三\n"));
}

TEST_F(SinglePageSignTest, ContinuousSigningFollowsTheCheckBox) {
  auto d = Open();
  ASSERT_TRUE(d->Checked(u"continusign"));
  // The handler stores the opposite of the box's state at click time, so after each click the
  // dialog and the box agree: off, then on again.
  d->Play({DialogAction::Click(u"continusign")});
  EXPECT_FALSE(d->dialog.continuousSign());
  EXPECT_FALSE(d->Checked(u"continusign"));
  d->Play({DialogAction::Click(u"continusign")});
  EXPECT_TRUE(d->dialog.continuousSign());
}

// Each row is a list element holding one horizontal line, with a name column 444 wide and a mark
// column 100 wide.
TEST_F(SinglePageSignTest, LayerRowsCarryTheirAttributes) {
  auto d = Open();
  dui::Control* list = d->Find(u"list_data");
  ASSERT_EQ(list->GetCount(), 3u);
  dui::Control* row = list->GetItemAt(1);
  EXPECT_EQ(row->kind(), dui::ControlKind::kListElement);
  EXPECT_EQ(*row->GetAttribute("height"), u"30");
  dui::Control* line = row->GetItemAt(0);
  EXPECT_EQ(line->className(), "HorizontalLayout");
  dui::Control* label = row->FindControl(u"墙体");
  dui::Control* box = row->FindControl(u"selectme");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(box, nullptr);
  struct Expect {
    dui::Control* control;
    const char* attribute;
    std::u16string value;
  };
  const Expect expected[] = {
      {line, "width", u"544"},          {line->GetItemAt(0), "width", u"444"},
      {line->GetItemAt(1), "width", u"100"}, {line->GetItemAt(1), "height", u"30"},
      {label, "text", u"墙体"},          {label, "textpadding", u"15,0,0,0"},
      {label, "font", u"6"},            {label, "valign", u"center"},
      {label, "textcolor", u"#FF333333"}, {box, "padding", u"5,5,0,0"},
      {box, "endellipsis", u"true"},    {box, "textcolor", u"#FF386382"},
      {box, "hottextcolor", u"#FF386382"}, {box, "selectedtextcolor", u"#FF386382"},
      {box, "disabledtextcolor", u"#FFbac0c5"}, {box, "textpadding", u"20,3,0,0"},
      {box, "align", u"left"},          {box, "group", u"listcheck"},
      {box, "bkimage", u"file='Image/check.png' dest='0,0,16,16'"},
  };
  for (const Expect& e : expected) {
    const auto* value = e.control->GetAttribute(e.attribute);
    ASSERT_NE(value, nullptr) << e.attribute;
    EXPECT_EQ(*value, e.value) << e.attribute;
  }
  EXPECT_EQ(*box->GetCustomAttribute("layername"), u"墙体");
  EXPECT_EQ(*box->GetCustomAttribute("bMark"), u"check");

  // Filling again replaces all three rows, while an empty name list is ignored.
  d->dialog.FillLayers({u"only"});
  EXPECT_EQ(list->GetCount(), 1u) << "filling again replaces the rows";
  d->dialog.FillLayers({});
  EXPECT_EQ(list->GetCount(), 1u) << "no names: nothing happens";
}

TEST_F(SinglePageSignTest, SkinWithoutLayerListConfirmsWithoutTheLayerCheck) {
  // Without "list_data", FillLayers does nothing and Confirm finds no rows, so the dialog closes
  // and the remembered layers stay as they were.
  SkinFolder noList([](auto& files) { testing::RemoveControl(files["SinglePageSign.xml"], "list_data"); });
  Remembered().ProtectedLayers = {u"kept"};
  SignDialog d(noList);
  d.dialog.AddKey(u"张三", 1, 0, true);
  ASSERT_TRUE(d.Create());
  d.dialog.FillLayers(kLayers);
  d.Play({DialogAction::TypeText(u"editKeyPin", u"1"), DialogAction::Click(u"btnOk")});
  EXPECT_TRUE(d.dialog.IsClosed());
  EXPECT_EQ(Remembered().ProtectedLayers, std::vector<std::u16string>{u"kept"});
}

// A missing skin makes Create fail. OnCreateFailed then marks the dialog cancelled, ShowModal
// returns -1, and the frontend reports one error that names the file.
TEST_F(SinglePageSignTest, MissingSkinCountsAsCancelled) {
  SkinFolder noSkin([](auto& files) { files.erase("SinglePageSign.xml"); });
  SignDialog d(noSkin);
  d.dialog.AddKey(u"张三", 1, 0, true);
  EXPECT_FALSE(d.Create());
  EXPECT_TRUE(d.dialog.cancelled());
  EXPECT_EQ(d.dialog.ShowModal(), -1);
  EXPECT_EQ(d.dialog.SelectedEntry(), nullptr);
  ASSERT_EQ(d.frontend.errors().size(), 1u);
  EXPECT_THAT(d.frontend.errors()[0], ::testing::HasSubstr("SinglePageSign.xml is missing"));
}

TEST_F(SinglePageSignTest, KeyListSourceFillsTheEntries) {
  // The fake fails the name lookup for index 1 only, returning -1 with garbage in the name.
  struct FakeKeys : IKeyListSource {
    int GetCertCount() override { return 3; }
    int GetCertDisplayName(int index, std::u16string& name) override {
      name = index == 1 ? u"garbage" : u"持有人" + std::u16string(1, static_cast<char16_t>(u'0' + index));
      return index == 1 ? -1 : 0;
    }
    int GetEntryKind() override { return 1; }
    bool GetEntryFlag() override { return true; }
  } keys;
  CDlgSinglePageSign sign(u"t");
  // AddSigningKeys is expected to add one entry per certificate and return their count, with the
  // entry kind as keyType and the flag as requiresPin. The failed name stays empty instead of
  // taking the garbage text.
  EXPECT_EQ(AddSigningKeys(sign, keys), 3);
  ASSERT_EQ(sign.entries().size(), 3u);
  EXPECT_EQ(sign.entries()[0].name, u"持有人0");
  EXPECT_EQ(sign.entries()[1].name, u"") << "an unreadable name stays empty";
  EXPECT_EQ(sign.entries()[2].index, 2u);
  EXPECT_EQ(sign.entries()[2].keyType, 1u);
  EXPECT_EQ(sign.entries()[2].requiresPin, 1);
  CDlgSinglePageSign login(u"选择证书-撤销印章");
  // The revocation login gets exactly one entry, for the index passed in.
  AddRevocationKey(login, keys, 2);
  ASSERT_EQ(login.entries().size(), 1u);
  EXPECT_EQ(login.entries()[0].index, 2u);
}

}  // namespace
}  // namespace ui
