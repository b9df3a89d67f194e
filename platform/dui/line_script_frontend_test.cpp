/*
 * Tests LineScriptFrontend against a small skin written to a temporary archive. The skin has a
 * two-entry combo, a password edit, a plain edit, a two-row list with a check box per row, and a
 * button. Each test runs a RecordingWindow modally with string streams. It checks the
 * notifications the window recorded, the text left in controls, the input left unread, and the
 * transcript written.
 */
#include "platform/dui/line_script_frontend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/dui/testing/skin_fixture.h"

namespace dui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordingWindow;
using testing::TempSkinFolder;

// The password attribute on editKeyPin drives the star echo. Both list rows share the check box
// name "selectme", so a toggle is recognised by its name prefix.
const char* kSkin = R"(<Window>
  <VerticalLayout>
    <Combo name="comboKeyName">
      <ListLabelElement text="张三"/>
      <ListLabelElement text="李四"/>
    </Combo>
    <Edit name="editKeyPin" password="true"/>
    <Edit name="editNote"/>
    <List name="list_data">
      <ListContainerElement><HorizontalLayout><Label text="0"/><CheckBox name="selectme"/></HorizontalLayout></ListContainerElement>
      <ListContainerElement><HorizontalLayout><Label text="墙体"/><CheckBox name="selectme"/></HorizontalLayout></ListContainerElement>
    </List>
    <Button name="btnOk" text="确定"/>
  </VerticalLayout>
</Window>)";

class LineScriptFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteArchive({{"T.xml", kSkin}});
    window.SetSkinFolder(folder.widePath());
    ASSERT_TRUE(window.Create(nullptr, u"图层", kDialogStyle));
  }

  TempSkinFolder folder;
  RecordingWindow window{"T.xml"};
};

// "type editNote" alone takes the following line as its text. The empty line makes the window
// redraw. btnOk closes with 1, leaving "QSAVE" unread.
TEST_F(LineScriptFrontendTest, TakesLinesUntilTheDialogClosesAndLeavesTheRest) {
  std::istringstream in(
      "select comboKeyName 2\n"
      "type editKeyPin 4321\n"
      "type editNote\n"
      "seen by the note\n"
      "toggle 2\n"
      "\n"
      "btnOk\n"
      "QSAVE\n");
  std::ostringstream out;
  LineScriptFrontend script(in, out);
  window.SetFrontend(&script);
  EXPECT_EQ(window.ShowModal(), 1);
  window.SetFrontend(nullptr);

  // The command's row numbers count from 1 and the notification index from 0. For example, "select
  // comboKeyName 2" arrives as itemselect with index 1.
  EXPECT_THAT(window.seen, ::testing::ElementsAre("itemselect:comboKeyName:1", "textchanged:editKeyPin",
                                                  "textchanged:editNote", ::testing::StartsWith("click:selectme"),
                                                  "click:btnOk"));
  EXPECT_EQ(window.FindControl(u"editKeyPin")->GetText(), u"4321");
  EXPECT_EQ(window.FindControl(u"editNote")->GetText(), u"seen by the note");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "QSAVE") << "the line after the dialog closed is left for the command line";

  const std::string transcript = out.str();
  EXPECT_THAT(transcript, Not(HasSubstr("4321"))) << "the PIN is never echoed";
  for (const char* expected : {"=== 图层 ===", "> select comboKeyName 2\n", "> type editKeyPin ******\n",
                               "> type editNote\n> seen by the note\n", "> btnOk\n"})
    EXPECT_THAT(transcript, HasSubstr(expected));
  // The first title must also be the last one before "> toggle 2", so the picture appears exactly
  // once before the empty line.
  EXPECT_EQ(transcript.find("=== 图层 ==="), transcript.rfind("=== 图层 ===", transcript.find("> toggle 2")))
      << "shown once when opened ...";
  EXPECT_NE(transcript.find("=== 图层 ===", transcript.find("> toggle 2")), std::string::npos)
      << "... and again for the empty line";
}

// Each case builds a fresh dialog and fresh streams, so no state carries over. The expected
// results are 2 for cases ending in Escape and 1 for Enter or the button's label.
TEST_F(LineScriptFrontendTest, MistakesAreSaidAndTheEndOfInputPressesEscape) {
  struct Case {
    const char* name;
    std::string input;
    int result;
    const char* printed;
  } cases[] = {
      {"end of input", "", 2, "> (end of input: escape)"},
      {"escape word", "esc\n", 2, "> esc\n"},
      {"enter key", "key enter\n", 1, "> key enter\n"},
      {"unknown control", "nosuch\nesc\n", 2, "nothing in this dialog is called \"nosuch\""},
      {"not understood", "select comboKeyName zero\nesc\n", 2, "commands: LABEL"},
      {"help", "help\nesc\n", 2, "commands, one per line"},
      {"label pressed", "确定\n", 1, "> 确定\n"},
      {"PIN by its word, echoed as stars", "pin 4321\nesc\n", 2, "> pin ******\n"},
      {"type without text at the end", "type editNote\n", 2, "> (end of input: escape)"},
  };
  for (const Case& c : cases) {
    RecordingWindow dialog{"T.xml"};
    dialog.SetSkinFolder(folder.widePath());
    ASSERT_TRUE(dialog.Create(nullptr, u"图层", kDialogStyle)) << c.name;
    std::istringstream in(c.input);
    std::ostringstream out;
    LineScriptFrontend script(in, out);
    dialog.SetFrontend(&script);
    EXPECT_EQ(dialog.ShowModal(), c.result) << c.name;
    dialog.SetFrontend(nullptr);
    EXPECT_THAT(out.str(), HasSubstr(c.printed)) << c.name;
  }
}

// The empty input cancels because ReadLine fails. An empty line is read successfully and counts as
// OK.
TEST(LineScriptFrontendMessages, OkCancelQuestionsTakeOneLine) {
  struct Case {
    const char* input;
    int answer;
  } cases[] = {{"ok\n", kIdOk}, {"yes\n", kIdOk}, {"确定\n", kIdOk}, {"\n", kIdOk}, {"cancel\n", kIdCancel},
               {"no\n", kIdCancel}, {"", kIdCancel}};
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    LineScriptFrontend script(in, out);
    EXPECT_EQ(script.MessageBox(nullptr, u"继续?", u"提示", kMbOkCancel), c.answer) << c.input;
    EXPECT_THAT(out.str(), HasSubstr("[提示] 继续?\n")) << c.input;
  }
  // A kMbOk box must leave the stream untouched, so "next" is still the first line after it.
  std::istringstream in("next\n");
  std::ostringstream out;
  LineScriptFrontend script(in, out);
  EXPECT_EQ(script.MessageBox(nullptr, u"完成", u"提示", kMbOk), kIdOk);
  std::string rest;
  EXPECT_TRUE(std::getline(in, rest) && rest == "next") << "an OK-only box reads nothing";
}

}  // namespace
}  // namespace dui
