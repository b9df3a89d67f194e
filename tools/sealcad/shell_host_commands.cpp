/*
 * Adds the shell's host commands to the command processor as built-ins and builds the LIST and
 * HELP texts and the completion list. Each command reads what it needs through the processor's
 * readInput, prints through acutPrintf and records an outcome that matters for the exit status
 * with noteStatus. Every write goes through save(). CLOSE and QUIT go through settleChanges, which
 * asks only when askAboutChanges_ is set and the drawing is not read-only. QUIT sets quit_ only
 * after each open drawing has been settled, and runShell's loop stops on it.
 */
#include "tools/sealcad/shell_host_commands.h"

#include <algorithm>

#include "host/runtime/automation.h"
#include "host/runtime/command_processor.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "host/runtime/host_language.h"
#include "host/runtime/text_escape.h"
#include "platform/os/codepage.h"
#include "tools/sealcad/exit_status.h"

namespace {

// One row of the HELP table. The destructor removes built-ins by these names, so a command added
// in the constructor needs a row here too.
struct HostCommand {
  const char16_t* name;
  const char16_t* english;
  const char16_t* chinese;
};

// The order of these rows is the order of HELP's host section and of the start of
// shellCommandNames.
constexpr HostCommand kCommands[] = {
    {u"NEW", u"start a new, empty drawing", u"新建空白图形"},
    {u"OPEN", u"open a drawing file", u"打开图形文件"},
    {u"QSAVE", u"save the current drawing to its own file", u"将当前图形保存到原文件"},
    {u"SAVE", u"save the current drawing; Enter keeps its file name", u"保存当前图形；回车沿用原文件名"},
    {u"SAVEAS", u"save the current drawing under a name you give", u"将当前图形另存为指定文件"},
    {u"CLOSE", u"close the current drawing (never saves; asks about changes)", u"关闭当前图形（不自动保存，有修改时询问）"},
    {u"LIST", u"list drawings, commands and menus (LIST VERBOSE: every command)", u"列出图形、命令和菜单（LIST VERBOSE：全部命令）"},
    {u"HELP", u"describe the commands (HELP ALL: every command)", u"说明各命令（HELP ALL：全部命令）"},
    {u"QUIT", u"end the shell (never saves; asks about changes)", u"退出（不自动保存，有修改时询问）"},
};

// The module frame's sample commands: registered under this group, but they do nothing.
constexpr char16_t kSampleGroup[] = u"MyGroup";

// The group is compared ignoring ASCII case, so a group spelled "MYGROUP" also counts as the
// sample group.
bool isSample(const AcEdCommandEntry& c) { return equalsIgnoringAsciiCase(c.group, kSampleGroup); }

std::u16string text(std::u16string_view english, std::u16string_view chinese) {
  return std::u16string(hostText(english, chinese));
}

// Host texts that may hold bytes from a drawing or a file name are shown escaped.
std::u16string shown(const std::string& utf8) { return platform::Utf8ToUtf16Lossy(escapeForDisplayUtf8(utf8)); }
// Both overloads escape first and then convert lossily, so a name with bytes that are not valid
// UTF-8 still prints as one line.
std::u16string shown(std::u16string_view value) { return platform::Utf8ToUtf16Lossy(escapeForDisplay(value)); }

// A drawing made by NEW and never saved has an empty file name and is shown as "(unnamed)".
std::u16string documentName(AcApDocument* doc) {
  const std::u16string name = doc->fileName();
  return name.empty() ? text(u"(unnamed)", u"（未命名）") : shown(name);
}

void printLine(const std::u16string& line) { acutPrintf(u"%s\n", line.c_str()); }
void printCancel() { printLine(text(u"*Cancel*", u"*取消*")); }

// Never truncates: "NEW" at width 18 gets 15 spaces, and a value of 18 or more characters comes
// back unchanged and pushes its description right.
std::u16string padded(std::u16string value, std::size_t width) {
  if (value.size() < width) value.append(width - value.size(), u' ');
  return value;
}

// The first word of a menu macro ("GLOBAL_HELLO " -> "GLOBAL_HELLO").
std::u16string_view macroCommand(std::u16string_view macro) {
  while (!macro.empty() && (macro.front() == u' ' || macro.front() == u'\x03' || macro.front() == u'_')) macro.remove_prefix(1);
  // When no space, semicolon or newline follows, find_first_of gives npos and the whole rest is
  // kept, e.g. u"\x03\x03_SIGN" gives "SIGN".
  const std::size_t end = macro.find_first_of(u" ;\n");
  return macro.substr(0, end);
}

// A menu label without its keyboard accelerator ("电子签章(&A)" -> "电子签章").
std::u16string plainLabel(std::u16string label) {
  // An "(&" with no closing parenthesis is erased to the end of the label.
  const std::size_t open = label.find(u"(&");
  if (open != std::u16string::npos) {
    const std::size_t close = label.find(u')', open);
    label.erase(open, close == std::u16string::npos ? std::u16string::npos : close - open + 1);
  }
  // Every remaining ampersand goes too, so "&File" becomes "File".
  std::erase(label, u'&');
  return label;
}

// What the menu says about a module command: the item's label and help text, if a menu item
// runs it.
std::u16string menuDescription(const AcEdCommandEntry& c) {
  // Menus and items are searched in menu-bar order and the first non-separator item whose macro
  // starts with the global or local name, ignoring ASCII case, wins.
  for (IAcadPopupMenu* menu : hostMenuBar().menus) {
    std::u16string menuName;
    menu->get_Name(&menuName);
    for (const auto& item : menu->items()) {
      if (item->isSeparator) continue;
      const std::u16string_view command = macroCommand(item->macro);
      if (!equalsIgnoringAsciiCase(command, c.globalName) && !equalsIgnoringAsciiCase(command, c.localName)) continue;
      std::u16string description = plainLabel(menuName) + u" > " + plainLabel(item->label);
      if (!item->helpString.empty()) description += u": " + item->helpString;
      return description;
    }
  }
  // Empty when no menu item runs the command; helpListing then falls back to other text.
  return {};
}

}  // namespace

// The lambdas capture this, so the object must stay alive while the built-ins are registered; the
// destructor removes them and copying is deleted.
ShellHostCommands::ShellHostCommands(bool askAboutChanges) : askAboutChanges_(askAboutChanges) {
  CommandProcessor& processor = hostCommandProcessor();
  processor.addBuiltIn(u"NEW", [this] { newDrawing(); });
  processor.addBuiltIn(u"OPEN", [this] { openDrawing(); });
  processor.addBuiltIn(u"QSAVE", [this] { quickSave(); });
  processor.addBuiltIn(u"SAVE", [this] { saveAs(false); });
  processor.addBuiltIn(u"SAVEAS", [this] { saveAs(true); });
  processor.addBuiltIn(u"CLOSE", [this] { closeDrawing(); });
  processor.addBuiltIn(u"LIST", [this] { list(); });
  processor.addBuiltIn(u"HELP", [this] { help(); });
  processor.addBuiltIn(u"QUIT", [this] { quit(); });
}

ShellHostCommands::~ShellHostCommands() {
  for (const HostCommand& c : kCommands) hostCommandProcessor().removeBuiltIn(c.name);
}

// moreSevere keeps the worse of the two, so a later success never clears an earlier failure.
void ShellHostCommands::noteStatus(int status) { status_ = moreSevere(status_, status); }

// Reads only when an answer already waits on the command's line, so a bare LIST or HELP never
// prompts.
bool ShellHostCommands::optionOnLine(std::u16string_view word) {
  if (!hostCommandProcessor().answerWaiting()) return false;
  // Any other word is consumed and ignored: "HELP foo" reads "foo" and gives the short listing.
  const auto answer = hostCommandProcessor().readInput(u"", InputKind::Word);
  return answer && equalsIgnoringAsciiCase(*answer, word);
}

void ShellHostCommands::newDrawing() {
  acDocManagerPtr()->newDocument();
  // The new drawing's number is the document count after newDocument, i.e. its place in LIST's
  // numbering when it is last in the list.
  printLine(text(u"New drawing #", u"新图形 #") + platform::Utf8ToUtf16Lossy(std::to_string(acDocManagerPtr()->documentCount())) +
            text(u" is current.", u" 为当前图形。"));
}

void ShellHostCommands::openDrawing() {
  const auto path = hostCommandProcessor().readInput(text(u"Enter name of drawing to open: ", u"输入要打开的图形文件名: "), InputKind::Line);
  // A cancelled or empty answer leaves the status unchanged.
  if (!path || path->empty()) {
    printCancel();
    return;
  }
  std::string error;
  const std::string narrow = platform::Utf16ToUtf8Lossy(*path);
  // Only a failed open counts against the exit status; a read-only open is a success that names
  // its reason.
  if (acDocManagerPtr()->openDocument(narrow, false, nullptr, &error) != Acad::eOk) {
    printLine(shown(error));
    noteStatus(kExitUnreadable);
    return;
  }
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (doc && !doc->readOnlyReason().empty()) {
    printLine(text(u"Opened ", u"已打开 ") + shown(narrow) + text(u" read-only: ", u"（只读）：") + shown(doc->readOnlyReason()) + u".");
    return;
  }
  printLine(text(u"Opened ", u"已打开 ") + shown(narrow) + u".");
}

// After a failure kExitUnwritable is noted and false returned, which settleChanges passes on so
// the drawing stays open.
bool ShellHostCommands::save(AcApDocument* doc, const std::u16string& path) {
  const std::string narrow = platform::Utf16ToUtf8Lossy(path);
  std::string error;
  if (acDocManagerPtr()->saveDocument(doc, narrow, &error) != Acad::eOk) {
    printLine(shown(error));
    noteStatus(kExitUnwritable);
    return false;
  }
  // The name printed is the drawing's file name after the save, so SAVEAS reports the new name.
  printLine(text(u"Saved ", u"已保存 ") + shown(std::u16string_view(doc->fileName())) + u".");
  return true;
}

void ShellHostCommands::quickSave() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (!doc) {
    printLine(text(u"No drawing is open.", u"没有打开的图形。"));
    return;
  }
  // An unnamed drawing turns QSAVE into SAVEAS with askInScript set, so a script gets a refusal
  // rather than a write to nowhere.
  if (std::u16string_view(doc->fileName()).empty()) {
    saveAs(true);
    return;
  }
  save(doc, {});
}

void ShellHostCommands::saveAs(bool askInScript) {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (!doc) {
    printLine(text(u"No drawing is open.", u"没有打开的图形。"));
    return;
  }
  const std::u16string current = doc->fileName();
  CommandProcessor& processor = hostCommandProcessor();
  std::optional<std::u16string> answer;
  // A script names the file on the command's own line; the next line is a command.
  if (askAboutChanges_ || processor.answerWaiting()) {
    answer = processor.readInput(text(u"Save drawing as <", u"图形另存为 <") +
                                     (current.empty() ? text(u"no name", u"无名称") : shown(current)) + u">: ",
                                 InputKind::Line);
    if (!answer) {
      printCancel();
      return;
    }
  } else if (askInScript) {
    printLine(text(u"SAVEAS needs the file name on its own line in a script: SAVEAS NAME.",
                   u"脚本中 SAVEAS 须在同一行给出文件名：SAVEAS 文件名。"));
    noteStatus(kExitRefused);
    return;
  } else {
    answer = std::u16string();
  }
  // An empty answer keeps the current name, which a drawing never saved does not have.
  if (answer->empty() && current.empty()) {
    printLine(text(u"The drawing has no file name yet: give one.", u"图形还没有文件名，请给出文件名。"));
    noteStatus(kExitRefused);
    return;
  }
  save(doc, *answer);
}

bool ShellHostCommands::settleChanges(AcApDocument* doc) {
  AcApDocManager* docs = acDocManagerPtr();
  // A drawing without unsaved changes closes at once, without a question.
  if (!docs->hasUnsavedChanges(doc)) return true;
  const std::u16string name = documentName(doc);
  // In a script or for a read-only drawing nothing is written and the close still goes ahead.
  if (!askAboutChanges_ || doc->isReadOnly()) {
    printLine(text(u"Changes to ", u"对 ") + name + text(u" were not saved; its file stays as it was.", u" 的修改未保存，文件保持原样。"));
    return true;
  }
  // An answer that matches none of the choices asks again; only Yes, No, Cancel or a cancelled
  // read ends the loop.
  for (;;) {
    const auto answer = hostCommandProcessor().readInput(
        text(u"Save changes to ", u"是否保存对 ") + name + text(u"? [Yes/No/Cancel] <Yes>: ", u" 的修改? [是(Y)/否(N)/取消(C)] <是>: "),
        InputKind::Word);
    if (!answer) {
      printCancel();
      return false;
    }
    std::u16string lower;
    // Only ASCII A to Z are lowered (adding 32), so "YES" matches and "是" passes through
    // unchanged.
    for (char16_t c : *answer) lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    // An empty answer takes the default, Yes.
    if (lower.empty() || lower == u"y" || lower == u"yes" || lower == u"是") {
      if (std::u16string_view(doc->fileName()).empty()) {
        const auto path = hostCommandProcessor().readInput(text(u"Save drawing as: ", u"图形另存为: "), InputKind::Line);
        if (!path || path->empty()) {
          printCancel();
          return false;
        }
        return save(doc, *path);
      }
      return save(doc, {});
    }
    if (lower == u"n" || lower == u"no" || lower == u"否") return true;
    if (lower == u"c" || lower == u"cancel" || lower == u"取消") {
      printCancel();
      return false;
    }
  }
}

void ShellHostCommands::closeDrawing() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (!doc) {
    printLine(text(u"No drawing is open.", u"没有打开的图形。"));
    return;
  }
  // A cancel or failed save leaves the drawing open and the status untouched.
  if (!settleChanges(doc)) return;
  // The name is taken before closeDocument, after which doc is not used.
  const std::u16string name = documentName(doc);
  acDocManagerPtr()->closeDocument(doc);
  printLine(text(u"Closed ", u"已关闭 ") + name + u".");
}

void ShellHostCommands::quit() {
  AcApDocManager* docs = acDocManagerPtr();
  for (AcApDocument* doc : docs->documents()) {
    // Each drawing is made current before its question. A cancel on any drawing stops QUIT,
    // leaving quit_ false and any drawings already saved still open.
    docs->setCurDocument(doc);
    if (!settleChanges(doc)) return;
  }
  quit_ = true;
}

// Only reports; it neither saves nor changes the status.
void ShellHostCommands::noteUnsavedAtEnd() {
  AcApDocManager* docs = acDocManagerPtr();
  for (AcApDocument* doc : docs->documents())
    if (docs->hasUnsavedChanges(doc))
      printLine(text(u"Changes to ", u"对 ") + documentName(doc) +
                text(u" were not saved; its file stays as it was.", u" 的修改未保存，文件保持原样。"));
}

void ShellHostCommands::list() { acutPrintf(u"%s", hostListing(optionOnLine(u"VERBOSE")).c_str()); }

void ShellHostCommands::help() { acutPrintf(u"%s", helpListing(optionOnLine(u"ALL")).c_str()); }

// Drawings are numbered from 1 with "*" marking the current one; index still at 1 after the loop
// means none is open.
std::u16string hostListing(bool verbose) {
  std::u16string out = text(u"Drawings:\n", u"图形：\n");
  AcApDocManager* docs = acDocManagerPtr();
  int index = 1;
  for (AcApDocument* doc : docs->documents()) {
    out += (doc == docs->curDocument() ? u"  * " : u"    ") + platform::Utf8ToUtf16Lossy(std::to_string(index++)) +
           u" " + documentName(doc) + (doc->isReadOnly() ? text(u" (read-only)", u"（只读）") : u"") +
           (docs->hasUnsavedChanges(doc) ? text(u" (changed)", u"（已修改）") : u"") + u"\n";
  }
  if (index == 1) out += text(u"  (none)\n", u"  （无）\n");
  out += text(u"Commands:\n", u"命令：\n");
  int shownCommands = 0;
  // With verbose the sample commands are listed too.
  for (const AcEdCommandEntry& c : acedRegCmds()->commands()) {
    if (!verbose && isSample(c)) continue;
    out += u"  " + c.group + u"  " + c.globalName + u" / " + c.localName + u"\n";
    ++shownCommands;
  }
  if (shownCommands == 0) out += text(u"  (none)\n", u"  （无）\n");
  out += text(u"Menu bar:\n", u"菜单栏：\n");
  for (IAcadPopupMenu* menu : hostMenuBar().menus) {
    std::u16string name;
    menu->get_Name(&name);
    out += u"  " + name + u"\n";
    for (const auto& item : menu->items()) {
      if (item->isSeparator) {
        out += u"    ----\n";
        continue;
      }
      // The label and macro are shown raw, accelerators included, unlike HELP, which strips them
      // through menuDescription.
      out += u"    " + item->label + u"  [" + item->macro + u"]";
      if (!item->helpString.empty()) out += text(u"  help: ", u"  说明: ") + item->helpString;
      out += u"\n";
    }
  }
  return out;
}

std::u16string helpListing(bool verbose) {
  std::u16string out = text(u"Host commands:\n", u"主程序命令：\n");
  // Names are padded to 18 columns so the descriptions line up.
  for (const HostCommand& c : kCommands) out += u"  " + padded(c.name, 18) + text(c.english, c.chinese) + u"\n";
  // IMAGEFRAME has no row in kCommands and is added here and in shellCommandNames by hand.
  out += u"  " + padded(u"IMAGEFRAME", 18) + text(u"show or hide image frames (0, 1 or 2)", u"显示或隐藏图像边框（0、1 或 2）") + u"\n";
  out += text(u"Module commands (global name / local name):\n", u"模块命令（全局名 / 本地名）：\n");
  int shownCommands = 0;
  for (const AcEdCommandEntry& c : acedRegCmds()->commands()) {
    if (!verbose && isSample(c)) continue;
    std::u16string description = menuDescription(c);
    // Without a menu item, a sample command says it does nothing and any other command shows its
    // group.
    if (description.empty()) description = isSample(c) ? text(u"sample command; does nothing", u"示例命令，不做任何事") : c.group;
    // The "global / local" pair is padded to 36 columns.
    out += u"  " + padded(c.globalName + u" / " + c.localName, 36) + u"  " + description + u"\n";
    ++shownCommands;
  }
  if (shownCommands == 0) out += text(u"  (none loaded)\n", u"  （未加载）\n");
  out += text(u"Type ? at a prompt for what it takes; Tab completes a command name; Escape then Enter cancels.\n",
              u"在提示处输入 ? 查看可输入的内容；Tab 补全命令名；先按 Esc 再回车取消。\n");
  return out;
}

std::vector<std::u16string> shellCommandNames() {
  std::vector<std::u16string> names;
  for (const HostCommand& c : kCommands) names.push_back(c.name);
  names.push_back(u"IMAGEFRAME");
  for (const AcEdCommandEntry& c : acedRegCmds()->commands()) {
    // Sample commands are always left out here, whatever LIST or HELP were asked for.
    if (isSample(c)) continue;
    names.push_back(c.globalName);
    // A local name is added only when it is non-empty and differs from the global name, so no name
    // appears twice for one command.
    if (!c.localName.empty() && c.localName != c.globalName) names.push_back(c.localName);
  }
  return names;
}
