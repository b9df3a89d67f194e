/*
 * Unit tests of AcEdCommandStack. Each test builds its own stack, except the last one, which
 * checks the process registry. They cover lookup by global or local name in any ASCII case,
 * refusal of bad and duplicate registrations, shadowing by a later group and its undoing, global
 * names taking priority over local names, single and group removal, and the system registry
 * handing out the process services.
 */
#include "host/runtime/command_stack.h"

#include <gtest/gtest.h>

namespace {

// Empty handlers that differ only by address; lookups are checked by comparing the returned
// handler pointer with these.
void first() {}
void second() {}
void third() {}

TEST(CommandStackTest, LooksUpByGlobalOrLocalNameWithoutAsciiCase) {
  AcEdCommandStack stack;
  ASSERT_EQ(stack.addCommand(u"CMD_GROUP1", u"GLOBAL_SIGNATURE", u"LOCAL_SIGNATURE", 0, first), Acad::eOk);
  // The local name is not ASCII, so it must match exactly; case folding applies only to ASCII
  // letters.
  ASSERT_EQ(stack.addCommand(u"CMD_GROUP2", u"GLOBAL_SIGNCHECK", u"签章验证", 0, second), Acad::eOk);
  struct Case {
    const char* label;
    std::u16string typed;
    AcRxFunctionPtr expected;  // nullptr: no such command
  } cases[] = {
      {"global, as registered", u"GLOBAL_SIGNATURE", first},
      {"global, lower case", u"global_signature", first},
      {"global, mixed case", u"Global_SignCheck", second},
      {"local, lower case", u"local_signature", first},
      {"local, non-ASCII", u"签章验证", second},
      {"group name is not a command", u"CMD_GROUP1", nullptr},
      {"prefix only", u"GLOBAL_SIGN", nullptr},
      {"empty", u"", nullptr},
  };
  // "GLOBAL_SIGN" is a prefix of both global names yet matches neither, because whole names are
  // compared. A group name is never treated as a command name.
  for (const Case& c : cases) {
    const auto found = stack.lookup(c.typed);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.label;
    } else {
      ASSERT_TRUE(found.has_value()) << c.label;
      EXPECT_EQ(found->handler, c.expected) << c.label;
    }
  }
}

TEST(CommandStackTest, RefusesBadAndDuplicateCommands) {
  AcEdCommandStack stack;
  ASSERT_EQ(stack.addCommand(u"G", u"CMD", u"LOCAL", 0, first), Acad::eOk);
  // "cmd" equals "CMD" without ASCII case, so the same group already holds it, even though the
  // local name differs.
  EXPECT_EQ(stack.addCommand(u"G", u"cmd", u"OTHER", 0, second), Acad::eDuplicateKey) << "same group, other case";
  EXPECT_EQ(stack.addCommand(u"", u"X", u"X", 0, second), Acad::eInvalidInput) << "no group";
  EXPECT_EQ(stack.addCommand(u"G", u"", u"X", 0, second), Acad::eInvalidInput) << "no global name";
  EXPECT_EQ(stack.addCommand(u"G", u"Y", u"Y", 0, nullptr), Acad::eInvalidInput) << "no handler";
  // None of the refused adds left an entry behind.
  EXPECT_EQ(stack.commands().size(), 1u);
}

TEST(CommandStackTest, LaterGroupShadowsAndRemovingItUncoversTheEarlierOne) {
  AcEdCommandStack stack;
  ASSERT_EQ(stack.addCommand(u"OLD", u"CMD", u"LOCAL", 0, first), Acad::eOk);
  // The same global and local names in another group are accepted, because duplicates are checked
  // per group.
  ASSERT_EQ(stack.addCommand(u"NEW", u"CMD", u"LOCAL", 0, second), Acad::eOk);
  EXPECT_EQ(stack.lookup(u"cmd")->handler, second);
  // The group is matched without case, so "new" removes NEW. Lookup then falls back to the older
  // entry, which was never touched.
  ASSERT_EQ(stack.removeGroup(u"new"), Acad::eOk);
  EXPECT_EQ(stack.lookup(u"cmd")->handler, first);
}

TEST(CommandStackTest, LocalNameNeverHidesAnotherCommandsGlobalName) {
  AcEdCommandStack stack;
  ASSERT_EQ(stack.addCommand(u"A", u"OPENSEAL", u"OPENSEAL_L", 0, first), Acad::eOk);
  // B is newer, but the global-name pass runs first and finds A.
  ASSERT_EQ(stack.addCommand(u"B", u"OTHER", u"OPENSEAL", 0, second), Acad::eOk);
  EXPECT_EQ(stack.lookup(u"OPENSEAL")->handler, first);
}

TEST(CommandStackTest, RemovesGroupsAndSingleCommands) {
  AcEdCommandStack stack;
  stack.addCommand(u"CMD_GROUP1", u"GLOBAL_SIGNATURE", u"LOCAL_SIGNATURE", 0, first);
  stack.addCommand(u"CMD_GROUP1", u"GLOBAL_EXTRA", u"LOCAL_EXTRA", 0, third);
  stack.addCommand(u"CMD_GROUP2", u"GLOBAL_SIGNCHECK", u"LOCAL_SIGNCHECK", 0, second);

  // Removal matches the global name without case; once removed, the command's local name no longer
  // resolves either.
  EXPECT_EQ(stack.removeCmd(u"CMD_GROUP1", u"global_extra"), Acad::eOk);
  EXPECT_FALSE(stack.lookup(u"LOCAL_EXTRA").has_value());
  // The command exists, but in CMD_GROUP1, and removeCmd requires both the group and the name to
  // match.
  EXPECT_EQ(stack.removeCmd(u"CMD_GROUP2", u"GLOBAL_SIGNATURE"), Acad::eKeyNotFound) << "wrong group";

  EXPECT_EQ(stack.removeGroup(u"CMD_GROUP1"), Acad::eOk);
  EXPECT_FALSE(stack.hasGroup(u"CMD_GROUP1"));
  EXPECT_FALSE(stack.lookup(u"GLOBAL_SIGNATURE").has_value());
  EXPECT_TRUE(stack.lookup(u"GLOBAL_SIGNCHECK").has_value()) << "other groups stay";
  EXPECT_EQ(stack.removeGroup(u"CMD_GROUP1"), Acad::eKeyNotFound) << "already gone";
}

TEST(CommandStackTest, SystemRegistryHandsOutTheProcessServices) {
  // The key named by ACRX_COMMAND_DOCK yields the same object acedRegCmds() returns, and an
  // unknown key yields nullptr.
  EXPECT_EQ(acrxSysRegistry()->at(u"ACAD_REGISTERED_COMMANDS"), acedRegCmds());
  EXPECT_NE(acrxSysRegistry()->at(u"DynamicLinker"), nullptr);
  EXPECT_EQ(acrxSysRegistry()->at(u"NoSuchService"), nullptr);
}

}  // namespace
