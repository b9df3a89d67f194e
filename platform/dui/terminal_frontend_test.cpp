/*
 * Drives TerminalFrontend through a RecordingWindow built from small skins. Each skin is written
 * into a temporary archive, the user's lines are fed through an istringstream, and what is printed
 * is caught in an ostringstream. Each case checks the code ShowModal returns, the notifications
 * RecordingWindow logs in order, and text that must or must not appear in the output. A window can
 * be created only after its archive is written and its skin folder set. The frontend is attached
 * just for the ShowModal call. RenderWindow is also checked on its own, with no frontend.
 */
#include "platform/dui/terminal_frontend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/dui/testing/skin_fixture.h"
#include "platform/dui/text_render.h"

namespace dui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordingWindow;
using testing::TempSkinFolder;

// A skin shaped like the signing dialog, with a layer list whose rows carry marks.
const char* kSkin = R"(<Window>
  <VerticalLayout>
    <Label name="loginTitle"/>
    <Combo name="comboKeyName">
      <ListLabelElement text="张三"/>
      <ListLabelElement text="李四"/>
    </Combo>
    <HorizontalLayout><Label text="PIN"/><Edit name="editKeyPin" password="true"/></HorizontalLayout>
    <List name="list_data">
      <ListContainerElement><HorizontalLayout>
        <Label text="0"/><CheckBox name="selectme"/>
      </HorizontalLayout></ListContainerElement>
      <ListContainerElement><HorizontalLayout>
        <Label text="墙体"/><CheckBox name="selectme"/>
      </HorizontalLayout></ListContainerElement>
    </List>
    <CheckBox name="checkRememberPin" text="记住密码" selected="true"/>
    <Button name="btnOk" text="确定"/>
  </VerticalLayout>
</Window>)";

// Each test gets a fresh folder and window. SetUp fills in the title and the row marks that the
// tests then expect to see.
class TerminalFrontendTest : public ::testing::Test {
 protected:
  // The archive must exist and the folder must be set before Create, since Create loads T.xml.
  // FindControl only finds controls once Create has succeeded.
  void SetUp() override {
    folder.WriteArchive({{"T.xml", kSkin}});
    window.SetSkinFolder(folder.widePath());
    ASSERT_TRUE(window.Create(nullptr, u"图层", kDialogStyle));
    window.FindControl(u"loginTitle")->SetText(u"电子印章-单页签章");
    auto* list = window.FindControl(u"list_data");
    // Row 1 gets the checked image, so it renders as "[x]" although its box was never selected.
    list->GetItemAt(0)->FindControl(u"selectme")->SetBkImage(u"file='Image/check.png' dest='0,0,16,16'");
    // The image decides what a row shows, whatever the box's own state.
    list->GetItemAt(1)->FindControl(u"selectme")->SetBkImage(u"file='Image/uncheck.png' dest='0,0,16,16'");
    // Row 2's box is selected but shows the unchecked image. This lets the picture test tell which
    // of the two the renderer reads.
    list->GetItemAt(1)->FindControl(u"selectme")->Selected(true);
  }

  // Runs the window with |input| as the user's lines; returns what was printed.
  std::string Run(const std::string& input, int* result = nullptr) {
    std::istringstream in(input);
    std::ostringstream out;
    TerminalFrontend terminal(in, out);
    // The window now routes its modal loop to the terminal, which reads |in| until the dialog
    // closes or the input ends.
    window.SetFrontend(&terminal);
    const int code = window.ShowModal();
    if (result) *result = code;
    window.SetFrontend(nullptr);
    return out.str();
  }

  // Members are destroyed in reverse order, so the window goes before the folder deletes the skin
  // files it was loaded from.
  TempSkinFolder folder;
  RecordingWindow window{"T.xml"};
};

// Rendering is checked without a frontend. SelectItem(1) is 0-based, so the second entry shows as
// " > 2)". The six-character PIN shows as six stars. The caption becomes the "=== 图层 ===" line,
// and row marks follow the images set in SetUp.
TEST_F(TerminalFrontendTest, RendersTitleEntriesMaskedPinAndRowMarks) {
  static_cast<ListControl*>(window.FindControl(u"comboKeyName"))->SelectItem(1, false);
  window.FindControl(u"editKeyPin")->SetText(u"123456");
  const std::string picture = RenderWindow(window);
  EXPECT_EQ(picture,
            "=== 图层 ===\n"
            "电子印章-单页签章\n"
            "2 entries\n"
            "   1) 张三\n"
            " > 2) 李四\n"
            "PIN  \"******\"\n"
            "2 rows\n"
            "   1) [x]  0\n"
            "   2) [ ]  墙体\n"
            "[x]  记住密码\n"
            "[确定]\n");
}

// Script-style control names. Each line yields exactly one notification, in order. "select
// comboKeyName 2" arrives as itemselect with the 0-based index 1. The result 1 comes from the
// btnOk click, which Notify turns into Close(1) when closeOnClick is set.
TEST_F(TerminalFrontendTest, LinesBecomeTheSameNotificationsAsTheMouse) {
  int result = 0;
  const std::string out = Run(
      "select comboKeyName 2\n"
      "type editKeyPin 4321\n"
      "toggle 2\n"
      "click checkRememberPin\n"
      "btnOk\n",
      &result);
  EXPECT_EQ(result, 1);
  EXPECT_THAT(window.seen, ::testing::ElementsAre("itemselect:comboKeyName:1", "textchanged:editKeyPin",
                                                  "click:selectme:selected=true",
                                                  "click:checkRememberPin:selected=true", "click:btnOk"));
  EXPECT_EQ(window.FindControl(u"editKeyPin")->GetText(), u"4321");
  // The PIN typed on the "type" line must appear neither in the echo nor in the redrawn dialog,
  // only as four stars.
  EXPECT_THAT(out, Not(HasSubstr("4321"))) << "the PIN is never shown";
  EXPECT_THAT(out, HasSubstr("\"****\""));
}

// All cases share the fixture's window, so seen keeps growing and is not checked here. Only the
// result and one printed substring are checked. An empty |printed| always matches, so those cases
// test only the exit code: 1 for Enter and 2 for Escape, which is also what the end of input
// gives.
TEST_F(TerminalFrontendTest, KeysHelpMistakesAndEndOfInput) {
  struct Case {
    const char* name;
    std::string input;
    int result;
    std::string printed;
  };
  const Case cases[] = {
      {"enter key", "key enter\n", 1, "=== 图层 ==="},
      {"escape word", "esc\n", 2, ""},
      {"escape by number", "key 27\n", 2, ""},
      {"end of input presses escape", "", 2, ""},
      {"unknown control", "nosuch\nkey escape\n", 2, "nothing in this dialog is called \"nosuch\"; type help"},
      {"bad command", "select comboKeyName zero\nesc\n", 2, "commands:"},
      {"row out of range", "toggle 9\nesc\n", 2, "list_data has rows 1 to 2; there is no row 9."},
      {"help", "help\nesc\n", 2, "commands, one per line:"},
  };
  // Each case ends by pressing a key or by running out of input, so ShowModal always returns
  // before the next case starts.
  for (const Case& c : cases) {
    int result = 0;
    const std::string out = Run(c.input, &result);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_THAT(out, HasSubstr(c.printed)) << c.name;
  }
}

// Without text on the "type" line, the whole next line becomes the field's text, including its
// space.
TEST_F(TerminalFrontendTest, TypeWithoutTextReadsTheNextLine) {
  Run("type editKeyPin\nsecret pin\nesc\n");
  EXPECT_EQ(window.FindControl(u"editKeyPin")->GetText(), u"secret pin");
}

// Dialogs as a person meets them: captions before the fields and lists, buttons with texts.
const char* kSigningSkin = R"(<Window>
  <VerticalLayout>
    <HorizontalLayout><Label name="loginTitle" text="电子印章-单页签章"/><Button name="btnClose" text="×"/></HorizontalLayout>
    <HorizontalLayout><Label text="证书:"/>
      <Combo name="comboKeyName"><ListLabelElement text="张工"/><ListLabelElement text="李工"/></Combo>
    </HorizontalLayout>
    <HorizontalLayout><Label text="密码："/><Edit name="editKeyPin" password="true"/></HorizontalLayout>
    <CheckBox name="checkRememberPin" text="记住密码"/>
    <Label text="保护图层:"/>
    <List name="list_data">
      <ListContainerElement><HorizontalLayout><Label text="0"/><CheckBox name="selectme"/></HorizontalLayout></ListContainerElement>
      <ListContainerElement><HorizontalLayout><Label text="墙体"/><CheckBox name="selectme"/></HorizontalLayout></ListContainerElement>
      <ListContainerElement><HorizontalLayout><Label text="标注"/><CheckBox name="selectme"/></HorizontalLayout></ListContainerElement>
    </List>
    <HorizontalLayout><Button name="btnOk" text="确定"/><Button name="btnCancle" text="取消"/></HorizontalLayout>
  </VerticalLayout>
</Window>)";

// A single list of plain rows without boxes, next to three buttons. A bare number selects a row,
// several numbers are refused, and toggle has nothing to mark.
const char* kSealListSkin = R"(<Window>
  <VerticalLayout>
    <List name="signlist"><ListLabelElement text="SIGN_DICT0"/><ListLabelElement text="SIGN_DICT1"/></List>
    <HorizontalLayout>
      <Button name="signzs" text="查看证书"/><Button name="signrevoke" text="撤销签章"/>
      <Button name="btnSignOk" text="确定"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// Two buttons with one text, a plain field with a caption, nothing to pick by number, and a
// button whose text has a space in it.
const char* kTwinSkin = R"(<Window>
  <VerticalLayout>
    <HorizontalLayout><Label text="备注:"/><Edit name="note"/></HorizontalLayout>
    <Button name="btnA" text="确定"/><Button name="btnB" text="确定"/>
    <Button name="btnMore" text="Show more"/>
  </VerticalLayout>
</Window>)";

// Unlike the fixture tests, each case builds its own folder and window, so seen starts empty and
// can be compared whole.
TEST(TerminalDialogs, PersonNamesControlsByWhatTheySee) {
  struct Case {
    const char* name;
    const char* skin;
    std::string input;
    int result;
    std::vector<std::string> seen;     // the notifications, in order
    std::vector<std::string> shown;    // printed
    std::vector<std::string> hidden;   // never printed
    // Both null means the case checks no field's text.
    std::pair<const char16_t*, const char16_t*> field{nullptr, nullptr};  // a field's text afterwards
  };
  // Most cases end with "esc" so the dialog closes with 2 after the line under test has been
  // refused or carried out.
  const std::string esc = "esc\n";
  // Entry and row numbers shown to the person start at 1, while itemselect carries 0-based
  // indexes, so "证书 2" logs index 1. Row 0 is refused as "not a number". The braced names in the
  // first case must never be printed. "show MORE" presses "Show more", so a label is matched
  // whole, spaces included, without regard to case. The bytes of an arrow key are refused and
  // never echoed back.
  const Case cases[] = {
      {"labels, not names, and the keys under the dialog", kSigningSkin, esc, 2, {"key:27"},
       {"电子印章-单页签章  [×]\n", "证书:  2 entries\n", "密码：  \"\"\n", "[ ]  记住密码\n", "保护图层:\n3 rows\n",
        "   2) [ ]  墙体\n", "[确定]  [取消]\n",
        "keys: 证书 N | 保护图层 N [N...] | pin (typed on the next line, not shown) | × 确定 取消 | a box's label | "
        "enter | esc cancels | help\n"},
       {"{btnOk}", "{comboKeyName}", "{editKeyPin}", "{list_data}"}},
      {"button pressed by its label", kSigningSkin, "确定\n", 1, {"click:btnOk"}, {}, {}},
      {"box pressed by its label", kSigningSkin, "记住密码\nesc\n", 2, {"click:checkRememberPin:selected=false", "key:27"},
       {"[x]  记住密码\n"}, {}},
      {"entry and rows picked by the caption and numbers", kSigningSkin, "证书 2\n保护图层 1 3\n确定\n", 1,
       {"itemselect:comboKeyName:1", "click:selectme:selected=false", "click:selectme:selected=false", "click:btnOk"},
       {" > 2) 李工\n", "   1) [x]  0\n   2) [ ]  墙体\n   3) [x]  标注\n"}, {}},
      {"a bare number with two lists is not guessed", kSigningSkin, "2\n" + esc, 2, {"key:27"},
       {"2 could be picked from 2 lists: type 证书 2 or 保护图层 2.\n"}, {}},
      {"entry out of range keeps the dialog", kSigningSkin, "证书 3\n" + esc, 2, {"key:27"},
       {"证书 has entries 1 to 2; there is no entry 3.\n"}, {}},
      {"row zero is no row", kSigningSkin, "保护图层 0\n" + esc, 2, {"key:27"},
       {"\"0\" is not a number; pick from 保护图层 with rows 1 to 3.\n"}, {}},
      {"caption without a number", kSigningSkin, "证书\n" + esc, 2, {"key:27"},
       {"pick from 证书 by number: 证书 N (entries 1 to 2).\n"}, {}},
      {"unknown word keeps the dialog", kSigningSkin, "签名\n" + esc, 2, {"key:27"},
       {"nothing in this dialog is called \"签名\"; type help to see what is.\n"}, {}},
      {"a button takes nothing after it", kSigningSkin, "确定 2\n" + esc, 2, {"key:27"},
       {"\"确定\" is pressed alone, with nothing after it.\n"}, {}},
      {"PIN by the word pin, read without showing it", kSigningSkin, "pin\n1234\n确定\n", 1,
       {"textchanged:editKeyPin", "click:btnOk"}, {"密码 (not shown): \n", "密码：  \"****\"\n"}, {"1234"},
       {u"editKeyPin", u"1234"}},
      {"PIN by the field's caption", kSigningSkin, "密码\n4321\n" + esc, 2, {"textchanged:editKeyPin", "key:27"}, {},
       {"4321"}, {u"editKeyPin", u"4321"}},
      {"the ESC key on a line cancels", kSigningSkin, "\x1b\n", 2, {"key:27"}, {}, {}},
      {"the ESC key among spaces", kSigningSkin, " \x1b \n", 2, {"key:27"}, {}, {}},
      {"an arrow key is refused without echoing its bytes", kSigningSkin, "\x1b[A\n" + esc, 2, {"key:27"},
       {"keys such as the arrows do nothing in a dialog"}, {"\x1b[A"}},
      {"names still work for scripts", kSigningSkin,
       "select comboKeyName 2\ntoggle 2\ntype editKeyPin 99\nclick checkRememberPin\nbtnOk\n", 1,
       {"itemselect:comboKeyName:1", "click:selectme:selected=false", "textchanged:editKeyPin",
        "click:checkRememberPin:selected=false", "click:btnOk"},
       {}, {}, {u"editKeyPin", u"99"}},
      {"help lists labels, kinds and names", kSigningSkin, "help\n" + esc, 2, {"key:27"},
       {"  确定  button  btnOk\n", "  证书  combo box  comboKeyName  (entries 1 to 2)\n",
        "  密码  PIN field  editKeyPin\n", "  保护图层  list  list_data  (rows 1 to 3)\n"},
       {"selectme"}},
      {"one list: a bare number selects its row", kSealListSkin, "2\n" + esc, 2, {"itemselect:signlist:1", "key:27"},
       {"keys: N | 查看证书 撤销签章 确定 | enter", " > 2) SIGN_DICT1\n"}, {}},
      {"one list without boxes: one row at a time", kSealListSkin, "1 2\n" + esc, 2, {"key:27"},
       {"pick one row of signlist.\n"}, {}},
      {"one list: number out of range", kSealListSkin, "5\n" + esc, 2, {"key:27"},
       {"signlist has rows 1 to 2; there is no row 5.\n"}, {}},
      {"toggle on a list without boxes", kSealListSkin, "toggle 1\n" + esc, 2, {"key:27"},
       {"the rows of signlist have no boxes to mark.\n"}, {}},
      {"a label on two buttons is reported", kTwinSkin, "确定\n" + esc, 2, {"key:27"},
       {"\"确定\" could mean 2 controls (btnA, btnB); type the name of the one you mean.\n"}, {}},
      {"the name picks one of them", kTwinSkin, "btnB\n" + esc, 2, {"click:btnB", "key:27"}, {}, {}},
      {"a label with a space, typed whole", kTwinSkin, "show MORE\n" + esc, 2, {"click:btnMore", "key:27"}, {}, {}},
      {"nothing to pick by number", kTwinSkin, "1\n" + esc, 2, {"key:27"},
       {"this dialog has nothing to pick by number.\n"}, {}},
      {"a plain field by its caption, text on the same line", kTwinSkin, "备注 two  words\n" + esc, 2,
       {"textchanged:note", "key:27"}, {"\"two  words\"\n", "keys: 备注 (then the text) |"}, {},
       {u"note", u"two  words"}},
      {"end of input cancels", kSigningSkin, "", 2, {"key:27"}, {}, {}},
  };
  // SCOPED_TRACE tags every failure inside the loop with the case's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempSkinFolder folder;
    folder.WriteArchive({{"T.xml", c.skin}});
    RecordingWindow window{"T.xml"};
    window.SetSkinFolder(folder.widePath());
    ASSERT_TRUE(window.Create(nullptr, u"图层", kDialogStyle));
    std::istringstream in(c.input);
    std::ostringstream out;
    TerminalFrontend terminal(in, out);
    window.SetFrontend(&terminal);
    EXPECT_EQ(window.ShowModal(), c.result);
    window.SetFrontend(nullptr);
    // The whole sequence must match, so an extra, missing or reordered notification fails the
    // case.
    EXPECT_EQ(window.seen, c.seen);
    for (const std::string& text : c.shown) EXPECT_THAT(out.str(), HasSubstr(text));
    for (const std::string& text : c.hidden) EXPECT_THAT(out.str(), Not(HasSubstr(text)));
    if (c.field.first != nullptr) {
      EXPECT_EQ(window.FindControl(c.field.first)->GetText(), c.field.second);
    }
  }
}

// The input holds one line, "cancel", and then ends. The plain OK box gives kIdOk. Both OK/Cancel
// boxes give kIdCancel, whether from that line or from the end of input. Message boxes print as
// "[caption] text" and errors with an "error: " prefix.
TEST(TerminalFrontendMessages, MessageBoxesAndErrorsArePrinted) {
  std::istringstream in("cancel\n");
  std::ostringstream out;
  TerminalFrontend terminal(in, out);
  EXPECT_EQ(terminal.MessageBox(nullptr, u"密码输入不能为空。", u"提示", kMbOk), kIdOk);
  EXPECT_EQ(terminal.MessageBox(nullptr, u"继续?", u"提示", kMbOkCancel), kIdCancel);
  EXPECT_EQ(terminal.MessageBox(nullptr, u"again?", u"提示", kMbOkCancel), kIdCancel) << "end of input";
  terminal.ReportError(u"The skin archive x cannot be opened.");
  EXPECT_THAT(out.str(), HasSubstr("[提示] 密码输入不能为空。\n"));
  EXPECT_THAT(out.str(), HasSubstr("error: The skin archive x cannot be opened.\n"));
}

// Control characters in control text are printed as \xNN. An escape sequence in data therefore
// cannot clear or move the terminal, and a newline (\x0a) cannot split the control's line.
TEST(TextRender, ControlCharactersFromDataAreEscaped) {
  TempSkinFolder folder;
  folder.WriteArchive({{"T.xml", "<Window><Label name='l'/></Window>"}});
  RecordingWindow window{"T.xml"};
  window.SetSkinFolder(folder.widePath());
  ASSERT_TRUE(window.Create(nullptr, u"t", kDialogStyle));
  window.FindControl(u"l")->SetText(u"a\x1b[2Jb\n");
  EXPECT_EQ(RenderWindow(window), "=== t ===\na\\x1b[2Jb\\x0a\n");
}

}  // namespace
}  // namespace dui
