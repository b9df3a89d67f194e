#include "tools/sealcad/command_line.h"

namespace {

const std::vector<OptionSyntax> kGlobalOptions = {
    {"--ukey", nullptr, true}, {"--module", nullptr, true}, {"--no-module", nullptr, false},
    {"--help", "-h", false},   {"--version", nullptr, false},
};

// Options that may be given more than once; their values are kept in order.
bool isRepeatable(const std::string& name) { return name == "--trust"; }

const OptionSyntax* findOption(const std::vector<OptionSyntax>& options, const std::string& name) {
  for (const OptionSyntax& o : options)
    if (name == o.name || (o.shortName && name == o.shortName)) return &o;
  return nullptr;
}

}  // namespace

std::optional<std::string> ParsedCommand::value(const std::string& option) const {
  const auto it = values.find(option);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ParsedCommand::all(const std::string& option) const {
  const auto it = lists.find(option);
  return it == lists.end() ? std::vector<std::string>() : it->second;
}

const std::vector<SubcommandSyntax>& subcommandSyntaxes() {
  static const std::vector<SubcommandSyntax> syntaxes = {
      {"sign",
       {{"--output", "-o", true}, {"--cert", nullptr, true}, {"--pin-file", nullptr, true},
        {"--pin-stdin", nullptr, false}, {"--layers", nullptr, true}, {"--at", nullptr, true},
        {"--corner", nullptr, true}, {"--if-no-time-stamp", nullptr, true}},
       1, 1,
       "sign DRAWING [-o OUT] [--cert N] [--pin-file F | --pin-stdin] [--layers A:B:...] [--at X,Y --corner X,Y]"
       " [--if-no-time-stamp continue|cancel]"},
      {"verify", {{"--json", nullptr, false}, {"--trust", nullptr, true}}, 1, -1,
       "verify DRAWING... [--json] [--trust FILE|DIR]..."},
      {"report", {{"--output", "-o", true}, {"--trust", nullptr, true}}, 1, 1,
       "report DRAWING -o REPORT.html|REPORT.pdf [--trust FILE|DIR]..."},
      {"revoke",
       {{"--output", "-o", true}, {"--pin-file", nullptr, true}, {"--pin-stdin", nullptr, false}},
       2, 2,
       "revoke DRAWING SIGN_DICTn [-o OUT] [--pin-file F | --pin-stdin]"},
      {"about", {}, 0, 0, "about"},
      {"keys", {}, 0, 0, "keys"},
      {"shell", {}, 0, -1, "shell [DRAWING...]"},
  };
  return syntaxes;
}

const SubcommandSyntax* findSubcommand(const std::string& name) {
  for (const SubcommandSyntax& s : subcommandSyntaxes())
    if (name == s.name) return &s;
  return nullptr;
}

bool parseCommandLine(const std::vector<std::string>& argv, GlobalOptions* global, ParsedCommand* command,
                      std::string* error) {
  *global = GlobalOptions{};
  *command = ParsedCommand{};
  const SubcommandSyntax* syntax = nullptr;
  bool optionsEnded = false;
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };
  auto positional = [&](const std::string& word) -> bool {
    if (!syntax) {
      syntax = findSubcommand(word);
      if (!syntax) return fail("unknown command '" + word + "'");
      command->name = word;
      return true;
    }
    command->args.push_back(word);
    return true;
  };

  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      if (!positional(word)) return false;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word;
    std::optional<std::string> inlineValue;
    const auto equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = word.substr(0, equals);
      inlineValue = word.substr(equals + 1);
    }
    const OptionSyntax* option = findOption(kGlobalOptions, name);
    const bool isGlobal = option != nullptr;
    if (!option && syntax) option = findOption(syntax->options, name);
    if (!option) return fail(syntax ? "unknown option '" + name + "' for '" + syntax->name + "'" : "unknown option '" + name + "'");
    std::optional<std::string> value;
    if (option->takesValue) {
      if (inlineValue) value = *inlineValue;
      else if (i + 1 < argv.size()) value = argv[++i];
      else return fail(std::string("option '") + option->name + "' needs a value");
    } else if (inlineValue) {
      return fail(std::string("option '") + option->name + "' takes no value");
    }
    const std::string key = option->name;
    if (isGlobal) {
      if ((key == "--ukey" && global->ukey) || (key == "--module" && global->module))
        return fail("option '" + key + "' given twice");
      if (key == "--ukey") global->ukey = value;
      else if (key == "--module") global->module = value;
      else if (key == "--no-module") global->noModule = true;
      else if (key == "--help") global->help = true;
      else if (key == "--version") global->version = true;
      continue;
    }
    if (isRepeatable(key)) {
      command->lists[key].push_back(*value);
      continue;
    }
    if (command->has(key)) return fail("option '" + key + "' given twice");
    if (value) command->values[key] = *value;
    else command->flags[key] = true;
  }
  if (global->help || global->version) return true;
  if (global->module && global->noModule) return fail("--module and --no-module exclude each other");
  if (!syntax) return fail("no command given");
  const int count = static_cast<int>(command->args.size());
  if (count < syntax->minArgs) return fail("'" + command->name + "' needs more arguments: " + syntax->synopsis);
  if (syntax->maxArgs >= 0 && count > syntax->maxArgs)
    return fail("'" + command->name + "' takes fewer arguments: " + syntax->synopsis);
  return true;
}

std::string helpText() {
  std::string text =
      "Usage: sealcad [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
      "\n"
      "A CAD host for electronic seals: opens DXF drawings, loads the seal module and runs its\n"
      "commands.\n"
      "\n"
      "Commands:\n";
  for (const SubcommandSyntax& s : subcommandSyntaxes()) text += std::string("  sealcad ") + s.synopsis + "\n";
  text +=
      "\n"
      "  sign     stamps a seal on the drawing and saves it (to OUT when -o is given);\n"
      "           when the time-stamp server cannot be reached, --if-no-time-stamp says\n"
      "           whether to seal without a time stamp (continue) or not at all (cancel);\n"
      "           without it a person at the terminal is asked, otherwise it cancels;\n"
      "           on a terminal the signing dialog is shown, with the PIN typed in it,\n"
      "           unless --cert, --layers and a PIN source answer all of it\n"
      "  verify   checks every seal of the drawings; --json prints one JSON document\n"
      "           (docs/verify-report.md). A seal is valid when its protected content is\n"
      "           intact and its signer's certificate chains to a trust anchor: --trust names\n"
      "           a CA certificate file or a folder of them (repeatable; also $SEALCAD_TRUST,\n"
      "           one path a line, and [TRUST] AnchorPath in the module profile)\n"
      "  report   verifies the drawing as verify does and writes a report to look at: the\n"
      "           drawing with each seal's place, its protected layers and the entities\n"
      "           changed since signing marked, and each seal's verdicts; an HTML page (one\n"
      "           file that needs nothing else to open) or a PDF file, by REPORT's extension\n"
      "           (docs/report.md). The exit status is verify's\n"
      "  revoke   removes the seal stored as SIGN_DICTn (holder of its certificate only)\n"
      "  about    shows the module's about dialog\n"
      "  keys     lists the certificates on the key device\n"
      "  shell    a host command line: the module's commands by global or local name and the\n"
      "           host's own NEW, OPEN, QSAVE, SAVE [NAME], SAVEAS NAME, CLOSE, LIST [VERBOSE],\n"
      "           HELP [ALL] and QUIT. Only QSAVE, SAVE and SAVEAS write a drawing; CLOSE and\n"
      "           QUIT ask about unsaved changes at a terminal and keep the file as it is in a\n"
      "           script. At a terminal: line editing, history, Tab completes command names,\n"
      "           ? lists what a prompt takes, Escape then Enter cancels; the module's dialogs\n"
      "           are shown. When standard input is not a terminal it is a script: one\n"
      "           command (with its answers) a line; SAVE and SAVEAS take the file name from\n"
      "           their own line. A dialog the script opens takes the lines that follow, one\n"
      "           action each, until it closes (docs/dialogs.md):\n"
      "             LABEL | NAME             press the button or box showing LABEL (确定)\n"
      "                                      or named NAME (click NAME does the same)\n"
      "             LABEL N [N...]           pick entry N of the list captioned LABEL,\n"
      "                                      or mark rows N... (证书 2, 保护图层 3 4)\n"
      "             select NAME N            choose entry or row N (from 1) of a list\n"
      "             pin TEXT                 type into the PIN field\n"
      "             type NAME TEXT           type into an edit field (\"type NAME\" alone:\n"
      "                                      the text is the next line)\n"
      "             toggle N [LIST]          tick or clear row N of a list\n"
      "             key enter|escape|N, enter, esc\n"
      "                                      press a key\n"
      "           an empty line shows the dialog again; the end of the input presses Escape.\n"
      "           A question with OK and Cancel takes one line (ok, y, yes, an empty line:\n"
      "           OK). The exit status follows the last GLOBAL_SIGNCHECK as verify's does,\n"
      "           made more severe by a drawing that could not be read or saved.\n"
      "           Host texts are in Chinese when LC_ALL, LC_MESSAGES or LANG names a zh_*\n"
      "           locale, else in English.\n"
      "\n"
      "Global options:\n"
      "  --ukey DIR      the key device folder (default $SEALCAD_UKEY, else the user's\n"
      "                  VEMOData/UKey folder)\n"
      "  --module PATH   the module to load (default ../lib/sealcad/ArxVemoCad.arx beside\n"
      "                  this program)\n"
      "  --no-module     run without loading any module\n"
      "  --help, -h      this text\n"
      "  --version       the program's version\n"
      "\n"
      "The PIN may also come from $SEALCAD_PIN. It is never printed.\n"
      "\n"
      "sign and revoke lock the drawing they write (a .NAME.lock file beside it); another\n"
      "writer waits up to $SEALCAD_LOCK_WAIT seconds (default 10), then the drawing counts as\n"
      "read-only. A read-only drawing (no write permission) is refused with status 4.\n"
      "\n"
      "Exit status (with several drawings the most severe wins, in the order 64, 4, 3, 1, 5, 2, 0):\n"
      "  0   success (verify: at least one seal, all valid)\n"
      "  1   a seal is broken (content changed, layer missing, signature refused, record\n"
      "      unreadable), or the command ended with an alert, a refusal or a cancel\n"
      "  2   verify found no seal\n"
      "  3   a drawing cannot be read (missing, malformed, unsupported)\n"
      "  4   a drawing cannot be written (the file on disk is unchanged)\n"
      "  5   verify: every seal is intact, but some signer is not trusted\n"
      "  64  usage error\n";
  return text;
}
