// ukeytool: makes and manages software key devices for sealcad.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ukeytool/commands.h"

#ifndef SEALCAD_VERSION
// Builds that do not define SEALCAD_VERSION report "unknown" for --version.
#define SEALCAD_VERSION "unknown"
#endif

namespace {

constexpr char kUsage[] =
    "usage: ukeytool COMMAND ...\n"
    "\n"
    "Makes and manages software key devices (a folder per device, a slot per certificate).\n"
    "\n"
    "commands:\n"
    "  create DIR ...         add a slot (certificate, key, PIN, seal) to the key device DIR\n"
    "  ca create CADIR ...    make a small certificate authority to issue slots from\n"
    "  list DIR [--json]      show the slots of a key device\n"
    "  passwd DIR INDEX ...   change the PIN of a slot\n"
    "  remove DIR INDEX       take a slot off the key device\n"
    "  unlock DIR INDEX ...   open a locked slot with its administrator PIN\n"
    "  token list|import|write-seal ...  certificates, keys and seals on a PKCS#11 token\n"
    "\n"
    "\n"
    "  --version              the program's version\n"
    "\n"
    "\"ukeytool COMMAND --help\" explains a command.\n";

}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program name, is dropped, so args[0] is the command and rest holds only that
  // command's own arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  // No command at all is a usage error: the usage goes to standard error with status 64, unlike an
  // explicit help request below, which prints it to standard output and exits 0.
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 64;
  }
  const std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("ukeytool %s\n", SEALCAD_VERSION);
    return 0;
  }
  // Each command parses its own arguments from rest, and its return value becomes the process exit
  // status.
  if (command == "create") return ukeytool::RunCreate(rest);
  if (command == "list") return ukeytool::RunList(rest);
  if (command == "unlock") return ukeytool::RunUnlock(rest);
  if (command == "token") return ukeytool::RunToken(rest);
  if (command == "passwd") return ukeytool::RunPasswd(rest);
  if (command == "remove") return ukeytool::RunRemove(rest);
  // For "ca create ...", the word "create" is stripped so RunCaCreate sees only its own arguments;
  // "ca --help" or "ca -h" is passed on as "--help", and anything else, including a bare "ca", is
  // a usage error.
  if (command == "ca") {
    if (!rest.empty() && rest[0] == "create") return ukeytool::RunCaCreate({rest.begin() + 1, rest.end()});
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) return ukeytool::RunCaCreate({"--help"});
    std::fputs("ukeytool: \"ca\" knows only \"create\"\n", stderr);
    return 64;
  }
  // An unknown command reports its name followed by the full usage, with status 64.
  std::fprintf(stderr, "ukeytool: unknown command \"%s\"\n%s", command.c_str(), kUsage);
  return 64;
}
