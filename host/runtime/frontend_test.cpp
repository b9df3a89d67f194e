/*
 * Tests for the two host frontends and for the choice of the host's language. The scripted
 * frontend hands out queued answers in order and treats a prompt with none left as a cancel; these
 * tests drive it through the point prompts acedGetPoint and acedGetCorner and through message
 * boxes. The terminal frontend reads lines and splits them the command-line way: a command or
 * value ends at a blank, and the rest of the line answers the next prompts. Its "?" help and
 * OK/Cancel boxes are checked, along with the locale rules in languageOfLocale.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "host/runtime/editor.h"
#include "host/runtime/host_language.h"
#include "host/runtime/scripted_frontend.h"
#include "host/runtime/terminal_frontend.h"

namespace {

// Only one answer is queued, so the first prompt uses it and each later prompt finds the queue
// empty and cancels, yet is still recorded: three prompts in all.
TEST(ScriptedFrontendTest, AMissingAnswerIsACancel) {
  ScriptedFrontend ui;
  ScopedHostFrontend scope(ui);
  ui.addAnswer(u"10,20");
  ads_point p = {0, 0, 0}, q = {0, 0, 0};
  EXPECT_EQ(acedGetPoint(nullptr, u"\nPosition: ", p), RTNORM);
  EXPECT_EQ(acedGetCorner(p, u"\nOther corner: ", q), RTCAN) << "script ran out";
  EXPECT_EQ(acedGetPoint(nullptr, u"\nAgain: ", q), RTCAN) << "stays out";
  ASSERT_EQ(ui.prompts().size(), 3u);
  EXPECT_EQ(ui.prompts()[1], u"\nOther corner: ");
}

// The OK/Cancel boxes take queued answers in turn; an OK-only box consumes none and always answers
// HOST_IDOK.
TEST(ScriptedFrontendTest, RecordsAlertsAndAnswersMessageBoxes) {
  std::ostringstream messages;
  ScriptedFrontend ui(nullptr, &messages);
  ScopedHostFrontend scope(ui);
  ui.addMessageBoxAnswer(HOST_IDOK);

  acedAlert(u"请插入UKey");
  EXPECT_EQ(hostMessageBox(acedGetAcadFrame(), u"确认?", u"提示", HOST_MB_OKCANCEL), HOST_IDOK) << "scripted answer";
  // The single queued HOST_IDOK went to the box before, so this OK/Cancel box finds nothing and is
  // cancelled.
  EXPECT_EQ(hostMessageBox(acedGetAcadFrame(), u"再次?", u"提示", HOST_MB_OKCANCEL), HOST_IDCANCEL) << "no answer left";
  EXPECT_EQ(hostMessageBox(nullptr, u"密码错误", u"Error", HOST_MB_OK | HOST_MB_ICONERROR), HOST_IDOK) << "OK only";

  ASSERT_EQ(ui.alerts().size(), 1u);
  EXPECT_EQ(ui.alerts()[0], u"请插入UKey");
  ASSERT_EQ(ui.messageBoxes().size(), 3u);
  EXPECT_EQ(ui.messageBoxes()[2].caption, u"Error");
  EXPECT_EQ(ui.messageBoxes()[2].type, HOST_MB_OK | HOST_MB_ICONERROR);
  EXPECT_NE(messages.str().find("请插入UKey\n"), std::string::npos) << "alerts also reach the message stream";
  EXPECT_NE(messages.str().find("[Error] 密码错误"), std::string::npos);
}

// Each case gets a fresh frontend whose answers are consumed one per attempt, so a bad answer is
// retried with the next one and running out ends in RTCAN.
TEST(ScriptedFrontendTest, PointPromptsRetryBadInputAndHonourEnterAndEscape) {
  struct Case {
    const char* label;
    std::vector<std::optional<std::u16string>> answers;
    bool corner;  // asked as the corner opposite the base point (100,200,7)
    int status;
    double x, y, z;
  } cases[] = {
      {"x,y", {u"10,20"}, false, RTNORM, 10, 20, 0},
      {"x,y,z with signs and exponent", {u"-1.5,2e1,3"}, false, RTNORM, -1.5, 20, 3},
      {"corner takes the base point's z", {u"1,2"}, true, RTNORM, 1, 2, 7},
      {"relative to the base point", {u"@5,-5"}, true, RTNORM, 105, 195, 7},
      {"relative without a base point", {u"@5,-5"}, false, RTCAN, 0, 0, 0},
      {"garbage, then a point", {u"abc", u"1,2"}, false, RTNORM, 1, 2, 0},
      {"one number, then four, then nothing", {u"1", u"1,2,3,4"}, false, RTCAN, 0, 0, 0},
      {"not finite", {u"inf,1", u"nan,2"}, false, RTCAN, 0, 0, 0},
      {"trailing text", {u"1,2x"}, false, RTCAN, 0, 0, 0},
      {"Enter", {u""}, false, RTNONE, 0, 0, 0},
      {"Escape", {std::nullopt}, false, RTCAN, 0, 0, 0},
  };
  // Worked case: "@5,-5" as a corner off the base (100,200,7) gives 100+5, 200-5 and the base's z,
  // so (105,195,7).
  for (const Case& c : cases) {
    ScriptedFrontend ui;
    ScopedHostFrontend scope(ui);
    for (const auto& a : c.answers) ui.addAnswer(a);
    const ads_point base = {100, 200, 7};
    ads_point p = {0, 0, 0};
    // acedGetPoint gets no base point here, so "@" input has nothing to be relative to and
    // cancels.
    const int status = c.corner ? acedGetCorner(base, u"", p) : acedGetPoint(nullptr, u"", p);
    EXPECT_EQ(status, c.status) << c.label;
    if (c.status == RTNORM) {
      EXPECT_DOUBLE_EQ(p[0], c.x) << c.label;
      EXPECT_DOUBLE_EQ(p[1], c.y) << c.label;
      EXPECT_DOUBLE_EQ(p[2], c.z) << c.label;
    }
  }
}

// Command and Word answers end at a blank and leave the rest for the following prompts, while a
// Line answer takes the whole remainder, spaces included; "\x1b" makes its line an Escape, and
// "last" is read even without a newline.
TEST(TerminalFrontendTest, SplitsTypedInputTheWayACadCommandLineDoes) {
  std::istringstream in("OPEN my drawing.dxf\nLOCAL_ASK 1,2 3,4\r\nSAVE\n\x1b\nlast");
  std::ostringstream out, messages;
  TerminalFrontend ui(in, out, messages, false);
  struct Step {
    InputKind kind;
    std::optional<std::u16string> expected;
  } steps[] = {
      {InputKind::Command, u"OPEN"},
      {InputKind::Line, u"my drawing.dxf"},
      {InputKind::Command, u"LOCAL_ASK"},
      {InputKind::Word, u"1,2"},
      {InputKind::Word, u"3,4"},
      {InputKind::Command, u"SAVE"},
      {InputKind::Line, std::nullopt},  // Escape
      {InputKind::Command, u"last"},
      {InputKind::Command, std::nullopt},  // end of input
  };
  int index = 0;
  for (const Step& s : steps) {
    // Each step's kind decides how much of the pending line it takes, so the order of kinds here
    // is part of what is tested.
    EXPECT_EQ(ui.readInput(u"> ", s.kind), s.expected) << "step " << index++;
  }
  // The final read hit the end of the input, which sets the exhausted flag.
  EXPECT_TRUE(ui.inputExhausted());
  // The frontend is not interactive, so the remainder answering the Line prompt is echoed after
  // that prompt, as if it had been typed there.
  EXPECT_NE(out.str().find("> my drawing.dxf\n"), std::string::npos) << "a script's answers are echoed";
}

// An OK/Cancel box reads one Word answer; empty input or an Escape line cancels, as does any word
// not in the OK list.
TEST(TerminalFrontendTest, OkCancelBoxReadsOneAnswer) {
  struct Case {
    const char* input;
    int expected;
  } cases[] = {{"ok\n", HOST_IDOK}, {"Y\n", HOST_IDOK}, {"确定\n", HOST_IDOK}, {"no\n", HOST_IDCANCEL},
               {"\x1b\n", HOST_IDCANCEL}, {"", HOST_IDCANCEL}};
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out, messages;
    TerminalFrontend ui(in, out, messages, false);
    EXPECT_EQ(ui.messageBox(u"签章?", u"提示", HOST_MB_OKCANCEL), c.expected) << "input '" << c.input << "'";
    // rfind at position 0 checks that the message stream begins with the "[caption] text" line,
    // written before the answer is read.
    EXPECT_EQ(messages.str().rfind("[提示] 签章?\n", 0), 0u);
  }
  std::istringstream untouched("ok\n");
  std::ostringstream out, messages;
  TerminalFrontend ui(untouched, out, messages, false);
  EXPECT_EQ(ui.messageBox(u"x", u"Error", HOST_MB_OK), HOST_IDOK);
  // The exhausted flag is set only when a read hits the end of the input, and an OK-only box never
  // reads.
  EXPECT_FALSE(ui.inputExhausted()) << "an OK-only box reads nothing";
}

// "?" prints the help for the prompt and then the same prompt reads again, so "answer" on the next
// line is what comes back.
TEST(TerminalFrontendTest, QuestionMarkListsWhatThePromptTakesAndAsksAgain) {
  struct Case {
    const char* label;
    const char16_t* prompt;
    InputKind kind;
    std::vector<const char*> shown;
  } cases[] = {
      {"command names", u"Command: ", InputKind::Command, {"Commands (HELP describes them):", "OPEN", "GLOBAL_SIGNCHECK"}},
      {"options and default", u"Enter image frame setting [0/1/2] <1>: ", InputKind::Word,
       {"Options: 0 1 2\n", "Enter takes 1;", "Escape, then Enter, cancels."}},
      {"a value without options", u"请确定签章位置点：", InputKind::Word, {"a point as X,Y", "Enter gives no value;"}},
  };
  // Forced to English so the help texts searched for below are the English ones.
  setHostLanguage(HostLanguage::kEnglish);
  for (const Case& c : cases) {
    std::istringstream in("?\nanswer\n");
    std::ostringstream out, messages;
    TerminalFrontend ui(in, out, messages, true);
    ui.setCommandNames([] { return std::vector<std::u16string>{u"OPEN", u"GLOBAL_SIGNCHECK"}; });
    EXPECT_EQ(ui.readInput(c.prompt, c.kind), u"answer") << c.label;
    for (const char* expected : c.shown) EXPECT_NE(out.str().find(expected), std::string::npos) << c.label << ": " << out.str();
  }
  std::istringstream in("?\n");
  std::ostringstream out, messages;
  TerminalFrontend ui(in, out, messages, true);
  // At a Line prompt "?" is an ordinary answer and no help is shown.
  EXPECT_EQ(ui.readInput(u"File name: ", InputKind::Line), u"?") << "a line may be just a question mark";
}

// The first of the three variables that is set and not empty decides alone: "C" in LC_ALL wins
// over zh values below it, empty strings are skipped, and "z" is English because its second
// character is not 'h'.
TEST(HostLanguageTest, AChineseLocaleInTheFirstVariableSetGivesChinese) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    HostLanguage expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, HostLanguage::kEnglish},
      {nullptr, nullptr, "zh_CN.UTF-8", HostLanguage::kChinese},
      {nullptr, nullptr, "en_US.UTF-8", HostLanguage::kEnglish},
      {nullptr, "zh_TW.UTF-8", "en_US.UTF-8", HostLanguage::kChinese},
      {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", HostLanguage::kEnglish},
      {"", "", "zh_CN.GBK", HostLanguage::kChinese},
      {"zh", nullptr, nullptr, HostLanguage::kChinese},
      {"z", nullptr, nullptr, HostLanguage::kEnglish},
  };
  for (const Case& c : cases)
    EXPECT_EQ(languageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
}

}  // namespace
