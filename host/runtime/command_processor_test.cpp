/*
 * Tests the command processor with the process registry and document manager. The cases cover a
 * modal command whose queued strings run only after it ends, IMAGEFRAME accepting only 0 to 2,
 * typed-ahead text answering prompts before the frontend, an unknown command dropping the rest of
 * its string, and a self-queueing command being cut off. Each test starts from a new document, and
 * command handlers record what they observe into `seen`, which the tests compare afterwards.
 */
#include "host/runtime/command_processor.h"

#include <gtest/gtest.h>

#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "host/runtime/testing/runtime_fixture.h"

namespace {

class CommandProcessorTest : public RuntimeTest {};

// The current document's $IMAGEFRAME header value; std::nullopt while it is unset, as in a new
// document before any IMAGEFRAME has run.
std::optional<long long> frameSetting() {
  return acDocManagerPtr()->curDocument()->database()->header().intValue("$IMAGEFRAME");
}

// Shared between the handlers below and the tests that register them; a test that reads it clears
// it first, because it outlives each test.
std::vector<std::string> seen;

// Queues the two image-frame strings the way a seal command does after storing a record, and
// notes what it sees while it is still running.
void queueFrames() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  // sendStringToExecute only appends to the document's queue, so neither string has run when the
  // frame setting is read just below; that is why the test expects "unset".
  acDocManagerPtr()->sendStringToExecute(doc, u"IMAGEFRAME 2 ", false, true, false);
  acDocManagerPtr()->sendStringToExecute(doc, u"IMAGEFRAME 0 ", false, true, false);
  const auto frame = frameSetting();
  seen.push_back("during command: " + (frame ? std::to_string(*frame) : std::string("unset")));
  // The command was registered ACRX_CMD_MODAL, so the processor holds the document locked while
  // this handler runs.
  seen.push_back(std::string("locked: ") + (doc->isLocked() ? "yes" : "no"));
}

void askTwoPoints() {
  ads_point a, b;
  // Both result codes are kept so the test can check that the typed-ahead answer and the frontend
  // answer each came back as RTNORM.
  const int first = acedGetPoint(nullptr, u"First: ", a);
  const int second = acedGetCorner(a, u"Second: ", b);
  seen.push_back(std::to_string(first) + " " + std::to_string(second));
}

TEST_F(CommandProcessorTest, QueuedStringsRunAfterTheCommandAndSetTheImageFrame) {
  seen.clear();
  acDocManagerPtr()->newDocument();
  acedRegCmds()->addCommand(u"RUNTIME_TEST", u"GLOBAL_QUEUE", u"LOCAL_QUEUE", ACRX_CMD_MODAL, queueFrames);
  ASSERT_TRUE(hostCommandProcessor().runCommand(u"local_queue"));
  EXPECT_EQ(seen, (std::vector<std::string>{"during command: unset", "locked: yes"}));
  // Both queued strings run in order after the command, so the later "IMAGEFRAME 0 " decides the
  // final value.
  EXPECT_EQ(frameSetting(), 0) << "IMAGEFRAME 2 then IMAGEFRAME 0 leave frames hidden";
  EXPECT_TRUE(acDocManagerPtr()->curDocument()->queuedStrings().empty());
  EXPECT_FALSE(acDocManagerPtr()->curDocument()->isLocked()) << "the command's lock is released";
}

TEST_F(CommandProcessorTest, ImageFrameTakesOnlyZeroToTwo) {
  acDocManagerPtr()->newDocument();
  struct Case {
    const char* label;
    std::u16string typed;
    std::optional<long long> expected;
  } cases[] = {
      {"valid", u"IMAGEFRAME 2 ", 2},
      {"Enter keeps the setting", u"IMAGEFRAME  ", 2},
      {"out of range, then valid", u"IMAGEFRAME 7 1 ", 1},
      {"word, then valid", u"imageframe off 0 ", 0},
  };
  // The cases share one document and run in order, so "Enter keeps the setting" relies on the
  // previous case having set 2. In "IMAGEFRAME 7 1 ", 7 is refused and the prompt asks again, and
  // 1 answers it; in the last case "off" is refused and 0 answers.
  for (const Case& c : cases) {
    hostCommandProcessor().runString(c.typed);
    EXPECT_EQ(frameSetting(), c.expected) << c.label;
  }
}

TEST_F(CommandProcessorTest, TypedAheadAnswersComeFirstThenTheFrontend) {
  seen.clear();
  acDocManagerPtr()->newDocument();
  acedRegCmds()->addCommand(u"RUNTIME_TEST", u"GLOBAL_TWO", u"LOCAL_TWO", ACRX_CMD_MODAL, askTwoPoints);
  // This answer waits in the frontend and is used only once the typed-ahead text has run out.
  ui.addAnswer(u"3,4");
  // "1,2" answers "First: ". The line then ends with nothing left for "Second: ", so that prompt
  // goes to the frontend and takes "3,4".
  hostCommandProcessor().runString(u"GLOBAL_TWO 1,2\n");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::to_string(RTNORM) + " " + std::to_string(RTNORM));
  ASSERT_EQ(ui.prompts().size(), 1u) << "only the second prompt reached the frontend";
  EXPECT_EQ(ui.prompts()[0], u"Second: ");
}

TEST_F(CommandProcessorTest, UnknownCommandIsReportedAndDropsTheRestOfItsString) {
  acDocManagerPtr()->newDocument();
  EXPECT_FALSE(hostCommandProcessor().runCommand(u"NO_SUCH_COMMAND"));
  EXPECT_NE(ui.commandLineText().find(u"Unknown command \"NO_SUCH_COMMAND\""), std::u16string::npos);
  // NOPE is unknown, so "1 IMAGEFRAME 2 " is discarded with it, and the setting of the new
  // document stays unset.
  hostCommandProcessor().runString(u"NOPE 1 IMAGEFRAME 2 ");
  EXPECT_FALSE(frameSetting().has_value()) << "text after an unknown command is not run";
}

// A command that queues itself forever must not hang the host.
void queueSelf() {
  // Each run queues another run of itself, so the queue would never empty without the processor's
  // limit.
  acDocManagerPtr()->sendStringToExecute(acDocManagerPtr()->curDocument(), u"GLOBAL_LOOP ");
}

TEST_F(CommandProcessorTest, SelfQueueingCommandIsCut) {
  acDocManagerPtr()->newDocument();
  acedRegCmds()->addCommand(u"RUNTIME_TEST", u"GLOBAL_LOOP", u"LOCAL_LOOP", ACRX_CMD_MODAL, queueSelf);
  hostCommandProcessor().runCommand(u"GLOBAL_LOOP");
  EXPECT_TRUE(acDocManagerPtr()->curDocument()->queuedStrings().empty());
  // The queue is emptied rather than left with the pending string, and the cut is reported on the
  // command line.
  EXPECT_NE(ui.commandLineText().find(u"Too many queued commands"), std::u16string::npos);
}

}  // namespace
