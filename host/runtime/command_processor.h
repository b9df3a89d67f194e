// The host's command processor: runs commands by name, feeds their prompts, and runs the
// command strings queued to the current document once the running command has ended.
//
// Prompt answers come first from typed-ahead input (the rest of a command string being
// executed, as a menu macro or a queued "IMAGEFRAME 0 " supplies it) and then from the
// current frontend. Host built-in commands (IMAGEFRAME, and those a host program adds, such
// as sealcad's OPEN or SAVE) are looked up before the module commands of the registry.
// A modal command runs with the current document locked for write; a session command
// (ACRX_CMD_SESSION) and the built-ins run unlocked. One processor per process
// (hostCommandProcessor()); main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/frontend.h"

class CommandProcessor {
 public:
  using BuiltIn = std::function<void()>;

  CommandProcessor();

  // Adds or replaces a built-in command (names compare without ASCII case).
  void addBuiltIn(std::u16string name, BuiltIn handler);
  void removeBuiltIn(std::u16string_view name);
  bool hasBuiltIn(std::u16string_view name) const;

  // Runs the command called `name` (built-in, or a module command by global or local name),
  // then the strings queued meanwhile. False, with "Unknown command" on the command line,
  // when no command has that name.
  bool runCommand(std::u16string_view name);
  // Runs typed text: each command name in it, its prompts answered from what follows.
  void runString(std::u16string_view text);
  // Runs the strings queued to the current document (also to a document that became
  // current meanwhile), oldest first. Called after every command; a host program calls it
  // after events outside commands, such as opening a drawing.
  void runQueuedStrings();

  // The next answer for a prompt: typed-ahead input first, then the frontend. std::nullopt
  // means cancelled. The prompt is shown on the command line.
  std::optional<std::u16string> readInput(std::u16string_view prompt, InputKind kind);
  // True when the next readInput is answered from what was already typed (the rest of the
  // command's line or of a command string), without asking.
  bool answerWaiting() const { return !typedAhead_.empty() || hostFrontend().answerWaiting(); }
  // True while a command runs.
  bool inCommand() const { return depth_ > 0; }
  // The name of the innermost running command, empty when none.
  std::u16string currentCommand() const { return running_.empty() ? std::u16string() : running_.back(); }

 private:
  std::optional<std::u16string> takeTypedAhead(InputKind kind);
  bool dispatch(std::u16string_view name);

  struct Entry {
    std::u16string name;
    BuiltIn handler;
  };
  std::vector<Entry> builtIns_;
  std::u16string typedAhead_;
  int depth_ = 0;
  std::vector<std::u16string> running_;
};

CommandProcessor& hostCommandProcessor();
