#include "tools/sealcad/shell_host_commands.h"

#include "host/runtime/automation.h"
#include "host/runtime/command_processor.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "host/runtime/text_escape.h"
#include "platform/os/codepage.h"
#include "tools/sealcad/exit_status.h"

namespace {

constexpr const char16_t* kNames[] = {u"NEW", u"OPEN", u"SAVE", u"CLOSE", u"LIST", u"QUIT"};

// Host texts that may hold bytes from a drawing or a file name are shown escaped.
std::u16string shown(const std::string& utf8) { return platform::Utf8ToUtf16Lossy(escapeForDisplayUtf8(utf8)); }
std::u16string shown(std::u16string_view text) { return platform::Utf8ToUtf16Lossy(escapeForDisplay(text)); }

std::u16string documentName(AcApDocument* doc) {
  const std::u16string name = doc->fileName();
  return name.empty() ? u"(unnamed)" : shown(name);
}

void printLine(const std::u16string& text) { acutPrintf(u"%s\n", text.c_str()); }

}  // namespace

ShellHostCommands::ShellHostCommands() {
  CommandProcessor& processor = hostCommandProcessor();
  processor.addBuiltIn(u"NEW", [this] { newDrawing(); });
  processor.addBuiltIn(u"OPEN", [this] { openDrawing(); });
  processor.addBuiltIn(u"SAVE", [this] { saveDrawing(); });
  processor.addBuiltIn(u"CLOSE", [this] { closeDrawing(); });
  processor.addBuiltIn(u"LIST", [this] { list(); });
  processor.addBuiltIn(u"QUIT", [this] { quit_ = true; });
}

ShellHostCommands::~ShellHostCommands() {
  for (const char16_t* name : kNames) hostCommandProcessor().removeBuiltIn(name);
}

void ShellHostCommands::noteStatus(int status) { status_ = moreSevere(status_, status); }

void ShellHostCommands::newDrawing() {
  AcApDocument* doc = acDocManagerPtr()->newDocument();
  printLine(u"New drawing " + std::u16string(u"#") + platform::Utf8ToUtf16Lossy(std::to_string(acDocManagerPtr()->documentCount())) +
            u" is current.");
  (void)doc;
}

void ShellHostCommands::openDrawing() {
  const auto path = hostCommandProcessor().readInput(u"Enter name of drawing to open: ", InputKind::Line);
  if (!path || path->empty()) {
    printLine(u"*Cancel*");
    return;
  }
  std::string error;
  const std::string narrow = platform::Utf16ToUtf8Lossy(*path);
  if (acDocManagerPtr()->openDocument(narrow, false, nullptr, &error) != Acad::eOk) {
    printLine(shown(error));
    noteStatus(kExitUnreadable);
    return;
  }
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (doc && !doc->readOnlyReason().empty()) {
    printLine(u"Opened " + shown(narrow) + u" read-only: " + shown(doc->readOnlyReason()) + u".");
    return;
  }
  printLine(u"Opened " + shown(narrow) + u".");
}

void ShellHostCommands::saveDrawing() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (!doc) {
    printLine(u"No drawing is open.");
    return;
  }
  const std::u16string current = doc->fileName();
  const auto answer = hostCommandProcessor().readInput(
      u"Save drawing as <" + (current.empty() ? std::u16string(u"no name") : shown(current)) + u">: ", InputKind::Line);
  if (!answer) {
    printLine(u"*Cancel*");
    return;
  }
  if (answer->empty() && current.empty()) {
    printLine(u"The drawing has no file name yet: give one.");
    noteStatus(kExitRefused);
    return;
  }
  const std::string path = platform::Utf16ToUtf8Lossy(answer->empty() ? current : *answer);
  std::string error;
  if (acDocManagerPtr()->saveDocument(doc, answer->empty() ? std::string() : path, &error) != Acad::eOk) {
    printLine(shown(error));
    noteStatus(kExitUnwritable);
    return;
  }
  printLine(u"Saved " + shown(path) + u".");
}

void ShellHostCommands::closeDrawing() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (!doc) {
    printLine(u"No drawing is open.");
    return;
  }
  const std::u16string name = documentName(doc);
  acDocManagerPtr()->closeDocument(doc);
  printLine(u"Closed " + name + u".");
}

void ShellHostCommands::list() { acutPrintf(u"%s", hostListing().c_str()); }

std::u16string hostListing() {
  std::u16string out = u"Drawings:\n";
  AcApDocManager* docs = acDocManagerPtr();
  int index = 1;
  for (AcApDocument* doc : docs->documents()) {
    out += (doc == docs->curDocument() ? u"  * " : u"    ") + platform::Utf8ToUtf16Lossy(std::to_string(index++)) +
           u" " + documentName(doc) + (doc->isReadOnly() ? u" (read-only)" : u"") + u"\n";
  }
  if (index == 1) out += u"  (none)\n";
  out += u"Commands:\n";
  const auto& commands = acedRegCmds()->commands();
  for (const AcEdCommandEntry& c : commands)
    out += u"  " + c.group + u"  " + c.globalName + u" / " + c.localName + u"\n";
  if (commands.empty()) out += u"  (none)\n";
  out += u"Menu bar:\n";
  for (IAcadPopupMenu* menu : hostMenuBar().menus) {
    std::u16string name;
    menu->get_Name(&name);
    out += u"  " + name + u"\n";
    for (const auto& item : menu->items()) {
      if (item->isSeparator) {
        out += u"    ----\n";
        continue;
      }
      out += u"    " + item->label + u"  [" + item->macro + u"]";
      if (!item->helpString.empty()) out += u"  help: " + item->helpString;
      out += u"\n";
    }
  }
  return out;
}
