/*
 * Parses sealcad's arguments in one left-to-right pass. The first positional word picks the
 * subcommand, and only from then on are that subcommand's own options recognised, while global
 * options are accepted anywhere. Values go into GlobalOptions, or into ParsedCommand's values,
 * flags and lists maps keyed by the long name, which ParsedCommand::value and all read back.
 * Argument counts and the --module/--no-module conflict are checked only after the whole line is
 * read.
 */
#include "tools/sealcad/command_line.h"

namespace {

// The third field says whether the option takes a value; only --help has a short form here.
const std::vector<OptionSyntax> kGlobalOptions = {
    {"--ukey", nullptr, true}, {"--module", nullptr, true}, {"--no-module", nullptr, false},
    {"--help", "-h", false},   {"--version", nullptr, false}, {"--pkcs11-module", nullptr, true},
    {"--token", nullptr, true},
};

// Options that may be given more than once; their values are kept in order.
bool isRepeatable(const std::string& name) { return name == "--trust"; }

// The first entry whose long or short name equals `name` exactly; null when none does.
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

// Returns a copy: an empty vector for an option never given.
std::vector<std::string> ParsedCommand::all(const std::string& option) const {
  const auto it = lists.find(option);
  return it == lists.end() ? std::vector<std::string>() : it->second;
}

// Built once on first use; this order is also the order of the synopses in the full help. For
// example, revoke needs exactly two arguments (2, 2), and -1 leaves the count open.
const std::vector<SubcommandSyntax>& subcommandSyntaxes() {
  static const std::vector<SubcommandSyntax> syntaxes = {
      {"sign",
       {{"--output", "-o", true}, {"--cert", nullptr, true}, {"--pin-file", nullptr, true},
        {"--pin-stdin", nullptr, false}, {"--layers", nullptr, true}, {"--at", nullptr, true},
        {"--corner", nullptr, true}, {"--if-no-time-stamp", nullptr, true}},
       1, 1,
       "sign DRAWING [-o OUT] [--cert N] [--pin-file F | --pin-stdin] [--layers A:B:...] [--at X,Y --corner X,Y]"
       " [--if-no-time-stamp continue|cancel]"},
      {"verify",
       {{"--json", nullptr, false}, {"--jsonl", nullptr, false}, {"--trust", nullptr, true}, {"--jobs", nullptr, true}},
       1, -1,
       "verify DRAWING|FOLDER... [--json | --jsonl] [--trust FILE|DIR]... [--jobs N]"},
      {"report", {{"--output", "-o", true}, {"--trust", nullptr, true}}, 1, 1,
       "report DRAWING -o REPORT.html|REPORT.pdf [--trust FILE|DIR]..."},
      {"revoke",
       {{"--output", "-o", true}, {"--pin-file", nullptr, true}, {"--pin-stdin", nullptr, false}},
       2, 2,
       "revoke DRAWING SIGN_DICTn [-o OUT] [--pin-file F | --pin-stdin]"},
      {"about", {}, 0, 0, "about"},
      {"keys", {{"--json", nullptr, false}}, 0, 0, "keys [--json]"},
      {"seals", {{"--export", nullptr, true}, {"--force", nullptr, false}}, 1, 1,
       "seals DRAWING [--export DIR [--force]]"},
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
  // Stays null until the first positional word, so before the subcommand only global options are
  // known.
  const SubcommandSyntax* syntax = nullptr;
  bool optionsEnded = false;
  // Stores the message and yields false, so each check can end with `return fail(...)`.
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
    // A lone "-", any word not starting with '-' and every word after "--" are positional.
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
    // Only long options split at '=': "--cert=2" gives the name "--cert" and the value "2", while
    // "-o=x" stays one name and is rejected as unknown.
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = word.substr(0, equals);
      inlineValue = word.substr(equals + 1);
    }
    // The global table is searched first, so a global name always takes the global meaning even
    // after a subcommand.
    const OptionSyntax* option = findOption(kGlobalOptions, name);
    const bool isGlobal = option != nullptr;
    // A subcommand option placed before the subcommand is reported as unknown: "sealcad -o x sign
    // d" fails.
    if (!option && syntax) option = findOption(syntax->options, name);
    if (!option) return fail(syntax ? "unknown option '" + name + "' for '" + syntax->name + "'" : "unknown option '" + name + "'");
    std::optional<std::string> value;
    // A separate value takes the next word whatever it is: "-o --json" makes "--json" the output.
    if (option->takesValue) {
      if (inlineValue) value = *inlineValue;
      else if (i + 1 < argv.size()) value = argv[++i];
      else return fail(std::string("option '") + option->name + "' needs a value");
    } else if (inlineValue) {
      // "--no-module=yes" is refused rather than read as the flag.
      return fail(std::string("option '") + option->name + "' takes no value");
    }
    const std::string key = option->name;
    if (isGlobal) {
      // Only the value-taking globals are checked for repeats; --help, --version and --no-module
      // may be repeated harmlessly.
      if ((key == "--ukey" && global->ukey) || (key == "--module" && global->module) ||
          (key == "--pkcs11-module" && global->pkcs11Module) || (key == "--token" && global->token))
        return fail("option '" + key + "' given twice");
      if (key == "--ukey") global->ukey = value;
      else if (key == "--pkcs11-module") global->pkcs11Module = value;
      else if (key == "--token") global->token = value;
      else if (key == "--module") global->module = value;
      else if (key == "--no-module") global->noModule = true;
      else if (key == "--help") global->help = true;
      else if (key == "--version") global->version = true;
      continue;
    }
    // --trust always takes a value, so *value is set here; each occurrence is appended in order.
    if (isRepeatable(key)) {
      command->lists[key].push_back(*value);
      continue;
    }
    // has looks in all three maps, so a second "-o" fails even though the first went into values.
    if (command->has(key)) return fail("option '" + key + "' given twice");
    if (value) command->values[key] = *value;
    else command->flags[key] = true;
  }
  // Help and version skip every remaining check, so "sealcad --help" needs no command and "sealcad
  // sign --help" needs no drawing.
  if (global->help || global->version) return true;
  if (global->module && global->noModule) return fail("--module and --no-module exclude each other");
  if (!syntax) return fail("no command given");
  const int count = static_cast<int>(command->args.size());
  // For example "revoke d.dxf": 1 < 2 fails and quotes revoke's synopsis.
  if (count < syntax->minArgs) return fail("'" + command->name + "' needs more arguments: " + syntax->synopsis);
  // A maxArgs of -1 (verify, shell) sets no upper limit.
  if (syntax->maxArgs >= 0 && count > syntax->maxArgs)
    return fail("'" + command->name + "' takes fewer arguments: " + syntax->synopsis);
  return true;
}
