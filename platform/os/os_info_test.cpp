/*
 * Checks that PrettyNameFromOsRelease pulls the PRETTY_NAME value out of os-release text across
 * quoting styles, escapes, absent or look-alike keys and empty input, and that the running machine
 * reports a non-empty distribution and architecture name.
 */
#include "platform/os/os_info.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(OsRelease, ReadsPrettyName) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"double quotes", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"unquoted", "PRETTY_NAME=Arch\n", "Arch"},
      {"single quotes", "PRETTY_NAME='My OS 1'", "My OS 1"},
      {"escaped quote", "PRETTY_NAME=\"A \\\"B\\\" C\"\n", "A \"B\" C"},
      {"absent", "NAME=x\nID=y\n", ""},
      {"similar key is not it", "XPRETTY_NAME=no\n", ""},
      {"unclosed quote", "PRETTY_NAME=\"half", "half"},
      {"empty text", "", ""},
  };
  // Each case's name is streamed into the failure message, so a mismatch says which input broke.
  for (const auto& c : cases) EXPECT_EQ(PrettyNameFromOsRelease(c.text), c.expected) << c.name;
}

TEST(OsRelease, ThisMachineHasANameAndArchitecture) {
  EXPECT_FALSE(DistributionName().empty());
  const std::string arch = ArchitectureName();
  EXPECT_FALSE(arch.empty());
#if defined(__x86_64__)
  EXPECT_EQ(arch, "x64");
#endif
}

}  // namespace
}  // namespace platform
