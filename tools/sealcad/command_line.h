// sealcad's command line: global options, the subcommand, its options and arguments.
//
// Parsing only checks the shape (known options, values present, argument counts, no option
// given twice unless it is repeatable); each subcommand checks the meaning of its values. Global options may stand
// before or after the subcommand; "--name=value" and "--name value" are both accepted, and
// "--" ends the options.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct GlobalOptions {
  std::optional<std::string> ukey;    // --ukey DIR: the software key device folder
  std::optional<std::string> module;  // --module PATH: the module to load instead of the default
  std::optional<std::string> pkcs11Module;  // --pkcs11-module PATH: sign with a PKCS#11 token
  std::optional<std::string> token;         // --token LABEL: which token of that module
  bool noModule = false;              // --no-module: run the host without any module
  bool help = false;
  bool version = false;
};

struct ParsedCommand {
  std::string name;                            // empty when only global options were given
  std::map<std::string, std::string> values;   // option name (long form) -> value
  std::map<std::string, bool> flags;           // option name (long form) -> given
  std::map<std::string, std::vector<std::string>> lists;  // repeatable option -> its values in order
  std::vector<std::string> args;

  bool has(const std::string& option) const { return values.count(option) || flags.count(option) || lists.count(option); }
  std::optional<std::string> value(const std::string& option) const;
  // Every value of a repeatable option, in command-line order.
  std::vector<std::string> all(const std::string& option) const;
};

struct OptionSyntax {
  const char* name;       // long form, "--cert"
  const char* shortName;  // "-o", or nullptr
  bool takesValue;
};

struct SubcommandSyntax {
  const char* name;
  std::vector<OptionSyntax> options;
  int minArgs;
  int maxArgs;  // -1: no limit
  const char* synopsis;
};

// The subcommands and their options.
const std::vector<SubcommandSyntax>& subcommandSyntaxes();
const SubcommandSyntax* findSubcommand(const std::string& name);

// False with a message in *error when the command line has the wrong shape.
bool parseCommandLine(const std::vector<std::string>& argv, GlobalOptions* global, ParsedCommand* command,
                      std::string* error);

// The full help text.
std::string helpText();
// The help of one subcommand (its synopsis, what it does, its options and the global options);
// the full help for a name that is no subcommand.
std::string subcommandHelp(const std::string& name);
