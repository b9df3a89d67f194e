// The host's user interface: where prompts get their answers and where command-line text,
// alerts and message boxes go.
//
// Two frontends exist: ScriptedFrontend (answers given up front, everything recorded; used by
// tests and by sealcad's subcommands) and TerminalFrontend (an input stream that is either a
// person at a terminal or a script on standard input). The process has one current frontend;
// sealcad installs it before loading modules and keeps it alive until they are unloaded.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// How much of the typed input one answer takes, following the command-line conventions of a
// CAD host: a command name or a value ends at a blank or at Enter; a line (file names, free
// text) ends at Enter only.
enum class InputKind { Command, Word, Line };

// Message-box buttons and icons (values as the system's service code passes them) and the
// answers a message box gives.
enum : unsigned {
  HOST_MB_OK = 0x0,
  HOST_MB_OKCANCEL = 0x1,
  HOST_MB_ICONERROR = 0x10,
  HOST_MB_ICONQUESTION = 0x20,
  HOST_MB_ICONWARNING = 0x30,
  HOST_MB_ICONINFORMATION = 0x40,
};
enum : int { HOST_IDOK = 1, HOST_IDCANCEL = 2 };

class HostFrontend {
 public:
  virtual ~HostFrontend() = default;
  // One answer to `prompt`. std::nullopt means cancelled: Escape, no answer left, or the end
  // of the input. An empty text means Enter without input.
  virtual std::optional<std::u16string> readInput(std::u16string_view prompt, InputKind kind) = 0;
  // True once no more input can come (the script or the input stream has ended).
  virtual bool inputExhausted() const = 0;
  // True when the line already typed holds more (a value typed after a command name on the
  // same line), so the next prompt is answered without waiting.
  virtual bool answerWaiting() const { return false; }
  // Text for the command line, printed as given (the caller supplies line breaks).
  virtual void print(std::u16string_view text) = 0;
  // A modal alert; returns once the user has seen it.
  virtual void alert(std::u16string_view text) = 0;
  // A modal message box; answers HOST_IDOK or HOST_IDCANCEL. A box with only an OK button
  // always answers HOST_IDOK.
  virtual int messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) = 0;
};

// The current frontend. Without one installed, a silent scripted frontend with no answers is
// used, so every prompt is cancelled and nothing waits for a person.
HostFrontend& hostFrontend();
// Installs `frontend` (not owned; nullptr restores the default). Returns the previous one.
HostFrontend* setHostFrontend(HostFrontend* frontend);

// Restores the previous frontend when the scope ends (tests, nested runs).
class ScopedHostFrontend {
 public:
  explicit ScopedHostFrontend(HostFrontend& frontend) : previous_(setHostFrontend(&frontend)) {}
  ~ScopedHostFrontend() { setHostFrontend(previous_); }
  ScopedHostFrontend(const ScopedHostFrontend&) = delete;
  ScopedHostFrontend& operator=(const ScopedHostFrontend&) = delete;

 private:
  HostFrontend* previous_;
};
