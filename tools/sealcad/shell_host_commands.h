// The host's own commands in `sealcad shell`: NEW, OPEN, QSAVE, SAVE, SAVEAS, CLOSE, LIST,
// HELP and QUIT.
//
// They are added to the command processor as built-ins for the lifetime of a
// ShellHostCommands object and removed again when it is destroyed. Outcomes that decide the
// exit status (an unreadable drawing, a failed save) are collected in status().
//
// Only an explicit save writes a drawing: QSAVE saves in place, SAVE and SAVEAS ask for a name
// (Enter keeps the drawing's own). CLOSE and QUIT never write; with unsaved changes they ask
// "Save changes?" when a person answers (`askAboutChanges`), and in a script they leave the
// file as it is and say so. In a script SAVE and SAVEAS take their file name from the rest of
// their own line only, so the next line is never taken for a file name.
#pragma once

#include <string>
#include <vector>

class AcApDocument;

class ShellHostCommands {
 public:
  explicit ShellHostCommands(bool askAboutChanges);
  ~ShellHostCommands();
  ShellHostCommands(const ShellHostCommands&) = delete;
  ShellHostCommands& operator=(const ShellHostCommands&) = delete;

  bool quitRequested() const { return quit_; }
  int status() const { return status_; }
  void noteStatus(int status);
  // Says, for every open drawing with unsaved changes, that its file stays as it was (the
  // session ends without QUIT).
  void noteUnsavedAtEnd();

 private:
  void newDrawing();
  void openDrawing();
  void quickSave();
  void saveAs(bool askInScript);
  void closeDrawing();
  void list();
  void help();
  void quit();
  // Saves `doc` to `path` (its own file when empty); false after saying why.
  bool save(AcApDocument* doc, const std::u16string& path);
  // Settles the unsaved changes of `doc` before it closes: true when it may close.
  bool settleChanges(AcApDocument* doc);
  // True when the command's line holds the word `word` (read off it) — LIST VERBOSE, HELP ALL.
  bool optionOnLine(std::u16string_view word);

  bool askAboutChanges_;
  bool quit_ = false;
  int status_ = 0;
};

// The listing LIST prints: open drawings, registered commands and the menu bar. The frame's
// sample commands, which do nothing, are left out unless `verbose`.
std::u16string hostListing(bool verbose = false);
// The text HELP prints: the host's commands and the module's, one line each.
std::u16string helpListing(bool verbose = false);
// The command names a person may type (host and module, without the sample commands), for
// completion and "?".
std::vector<std::u16string> shellCommandNames();
