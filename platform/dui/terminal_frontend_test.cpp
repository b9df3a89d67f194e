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

class TerminalFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteArchive({{"T.xml", kSkin}});
    window.SetSkinFolder(folder.widePath());
    ASSERT_TRUE(window.Create(nullptr, u"图层", kDialogStyle));
    window.FindControl(u"loginTitle")->SetText(u"电子印章-单页签章");
    auto* list = window.FindControl(u"list_data");
    list->GetItemAt(0)->FindControl(u"selectme")->SetBkImage(u"file='Image/check.png' dest='0,0,16,16'");
    // The image decides what a row shows, whatever the box's own state.
    list->GetItemAt(1)->FindControl(u"selectme")->SetBkImage(u"file='Image/uncheck.png' dest='0,0,16,16'");
    list->GetItemAt(1)->FindControl(u"selectme")->Selected(true);
  }

  // Runs the window with |input| as the user's lines; returns what was printed.
  std::string Run(const std::string& input, int* result = nullptr) {
    std::istringstream in(input);
    std::ostringstream out;
    TerminalFrontend terminal(in, out);
    window.SetFrontend(&terminal);
    const int code = window.ShowModal();
    if (result) *result = code;
    window.SetFrontend(nullptr);
    return out.str();
  }

  TempSkinFolder folder;
  RecordingWindow window{"T.xml"};
};

TEST_F(TerminalFrontendTest, RendersTitleEntriesMaskedPinAndRowMarks) {
  static_cast<ListControl*>(window.FindControl(u"comboKeyName"))->SelectItem(1, false);
  window.FindControl(u"editKeyPin")->SetText(u"123456");
  const std::string picture = RenderWindow(window);
  EXPECT_EQ(picture,
            "=== 图层 ===\n"
            "电子印章-单页签章\n"
            "{comboKeyName}  2 entries\n"
            "   1) 张三\n"
            " > 2) 李四\n"
            "PIN  {editKeyPin}  \"******\"\n"
            "{list_data}  2 rows\n"
            "   1) [x]  0\n"
            "   2) [ ]  墙体\n"
            "[x]  记住密码  {checkRememberPin}\n"
            "[确定  {btnOk}]\n");
}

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
  EXPECT_THAT(out, Not(HasSubstr("4321"))) << "the PIN is never shown";
  EXPECT_THAT(out, HasSubstr("\"****\""));
}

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
      {"unknown control", "nosuch\nkey escape\n", 2, "the dialog has no control named nosuch."},
      {"bad command", "select comboKeyName zero\nesc\n", 2, "commands:"},
      {"row out of range", "toggle 9\nesc\n", 2, "list_data has no row 8."},
      {"help", "help\nesc\n", 2, "commands:"},
  };
  for (const Case& c : cases) {
    int result = 0;
    const std::string out = Run(c.input, &result);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_THAT(out, HasSubstr(c.printed)) << c.name;
  }
}

TEST_F(TerminalFrontendTest, TypeWithoutTextReadsTheNextLine) {
  Run("type editKeyPin\nsecret pin\nesc\n");
  EXPECT_EQ(window.FindControl(u"editKeyPin")->GetText(), u"secret pin");
}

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
