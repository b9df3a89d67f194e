// The host's own commands in `sealcad shell`: NEW, OPEN, SAVE, CLOSE, LIST and QUIT.
//
// They are added to the command processor as built-ins for the lifetime of a
// ShellHostCommands object and removed again when it is destroyed. Outcomes that decide the
// exit status (an unreadable drawing, a failed save) are collected in status().
#pragma once

#include <string>

class ShellHostCommands {
 public:
  ShellHostCommands();
  ~ShellHostCommands();
  ShellHostCommands(const ShellHostCommands&) = delete;
  ShellHostCommands& operator=(const ShellHostCommands&) = delete;

  bool quitRequested() const { return quit_; }
  int status() const { return status_; }
  void noteStatus(int status);

 private:
  void newDrawing();
  void openDrawing();
  void saveDrawing();
  void closeDrawing();
  void list();

  bool quit_ = false;
  int status_ = 0;
};

// The listing LIST prints: open drawings, registered commands and the menu bar.
std::u16string hostListing();
