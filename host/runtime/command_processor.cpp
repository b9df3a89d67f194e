/*
 * Runs commands by name: first the host's built-ins, kept in a list and matched ignoring ASCII
 * case, then commands found through acedRegCmds(). A command string becomes typed-ahead text that
 * runString splits into command names and that readInput uses to answer prompts before asking the
 * frontend. depth_ counts nested dispatches. Strings queued on the current document run only after
 * the outermost runCommand's command has returned. One processor exists per process, reached
 * through hostCommandProcessor.
 */
#include "host/runtime/command_processor.h"

#include <algorithm>

#include "host/db/database.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "host/runtime/host_language.h"

namespace {

// A command string that keeps queueing itself must not hang the host.
constexpr int kMaxQueuedStringsPerTurn = 1000;

// A space ends every kind of answer except a Line. In "IMAGEFRAME 2\n", a Command read takes
// "IMAGEFRAME" and a Word read then takes "2".
bool endsAnswer(char16_t c, InputKind kind) { return c == u'\n' || (c == u' ' && kind != InputKind::Line); }

// The image-frame setting of the current drawing: 0 hides image frames, 1 shows and plots
// them, 2 shows them without plotting.
void imageFrameCommand() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (!doc) {
    acutPrintf(u"\n%s\n", std::u16string(hostText(u"No drawing is open.", u"没有打开的图形。")).c_str());
    return;
  }
  AcDbHeaderVars& header = doc->database()->header();
  // A missing $IMAGEFRAME counts as 1. A stored value outside 0..2 is shown as default 1 in the
  // prompt.
  const long long current = header.intValue("$IMAGEFRAME").value_or(1);
  for (;;) {
    const std::u16string prompt = u"\n" + std::u16string(hostText(u"Enter image frame setting", u"输入图像边框设置")) + u" [0/1/2] <" +
                                  std::u16string(1, static_cast<char16_t>(u'0' + (current >= 0 && current <= 2 ? current : 1))) + u">: ";
    const std::optional<std::u16string> answer = hostCommandProcessor().readInput(prompt, InputKind::Word);
    // No answer means cancel. An empty answer (Enter) keeps the current setting.
    if (!answer) {
      acutPrintf(u"%s\n", std::u16string(hostText(u"*Cancel*", u"*取消*")).c_str());
      return;
    }
    if (answer->empty()) return;
    // Only one digit from 0 to 2 is accepted. Any other answer prints the message and asks again.
    if (answer->size() == 1 && (*answer)[0] >= u'0' && (*answer)[0] <= u'2') {
      header.setInt("$IMAGEFRAME", (*answer)[0] - u'0');
      return;
    }
    acutPrintf(u"\n%s", std::u16string(hostText(u"Requires an integer between 0 and 2.", u"需要 0 到 2 之间的整数。")).c_str());
  }
}

}  // namespace

CommandProcessor::CommandProcessor() { addBuiltIn(u"IMAGEFRAME", imageFrameCommand); }

void CommandProcessor::addBuiltIn(std::u16string name, BuiltIn handler) {
  // Removing first keeps names unique ignoring case, so adding a name again replaces its handler.
  removeBuiltIn(name);
  builtIns_.push_back({std::move(name), std::move(handler)});
}

void CommandProcessor::removeBuiltIn(std::u16string_view name) {
  std::erase_if(builtIns_, [&](const Entry& e) { return equalsIgnoringAsciiCase(e.name, name); });
}

bool CommandProcessor::hasBuiltIn(std::u16string_view name) const {
  return std::any_of(builtIns_.begin(), builtIns_.end(),
                     [&](const Entry& e) { return equalsIgnoringAsciiCase(e.name, name); });
}

bool CommandProcessor::dispatch(std::u16string_view name) {
  AcApDocManager* docs = acDocManagerPtr();
  const auto builtIn = std::find_if(builtIns_.begin(), builtIns_.end(),
                                    [&](const Entry& e) { return equalsIgnoringAsciiCase(e.name, name); });
  if (builtIn != builtIns_.end()) {
    // Copy: the handler may add or remove built-ins while it runs.
    const BuiltIn handler = builtIn->handler;
    ++depth_;
    running_.emplace_back(name);
    handler();
    running_.pop_back();
    --depth_;
    docs->noteSaveResults();
    return true;
  }
  const std::optional<AcEdCommandEntry> command = acedRegCmds()->lookup(name);
  if (!command) {
    acutPrintf(hostLanguage() == HostLanguage::kChinese ? u"\n未知命令“%s”。输入 HELP 查看命令。\n"
                                                        : u"\nUnknown command \"%s\". Type HELP for the list of commands.\n",
               std::u16string(name).c_str());
    return false;
  }
  // Commands without ACRX_CMD_SESSION run with the current document locked for write. Session
  // commands and runs with no document lock nothing.
  AcApDocument* locked = nullptr;
  if (!(command->flags & ACRX_CMD_SESSION) && docs->curDocument()) {
    locked = docs->curDocument();
    docs->lockDocument(locked, AcAp::kWrite);
  }
  ++depth_;
  running_.push_back(command->globalName);
  command->handler();
  running_.pop_back();
  --depth_;
  if (locked) {
    // The handler may have closed the locked document, so it is unlocked only if it is still among
    // the open documents.
    const auto open = docs->documents();
    if (std::find(open.begin(), open.end(), locked) != open.end()) docs->unlockDocument(locked);
  }
  docs->noteSaveResults();
  return true;
}

bool CommandProcessor::runCommand(std::u16string_view name) {
  const bool known = dispatch(name);
  // Only the outermost call drains the queue. A command run from inside another command leaves
  // queued strings for later.
  if (depth_ == 0) runQueuedStrings();
  return known;
}

void CommandProcessor::runString(std::u16string_view text) {
  // Typed-ahead text of an outer string stays behind this one.
  std::u16string outer = std::move(typedAhead_);
  typedAhead_ = std::u16string(text);
  while (!typedAhead_.empty()) {
    const std::optional<std::u16string> name = takeTypedAhead(InputKind::Command);
    // Empty names, for example from two spaces in a row, are skipped.
    if (!name || name->empty()) continue;
    acutPrintf(u"\n%s%s\n", std::u16string(hostText(u"Command: ", u"命令: ")).c_str(), name->c_str());
    // After an unknown command, the rest of the string is dropped instead of being run as
    // commands.
    if (!dispatch(*name)) typedAhead_.clear();  // the rest was meant for the unknown command
  }
  typedAhead_ = std::move(outer);
}

void CommandProcessor::runQueuedStrings() {
  if (depth_ > 0) return;
  // At most 1000 strings run per call. Leaving the loop without returning means all 1000 turns
  // ran, and then the queues of every open document are cleared.
  for (int turn = 0; turn < kMaxQueuedStringsPerTurn; ++turn) {
    AcApDocument* doc = acDocManagerPtr()->curDocument();
    if (!doc || doc->queuedStrings().empty()) return;
    // The text is moved out and popped before it runs, because running it may queue more strings
    // on the same document.
    const std::u16string text = std::move(doc->queuedStrings().front());
    doc->queuedStrings().pop_front();
    runString(text);
  }
  acutPrintf(u"\n%s\n", std::u16string(hostText(u"Too many queued commands; the rest were dropped.", u"排队的命令过多，其余的已丢弃。")).c_str());
  for (AcApDocument* doc : acDocManagerPtr()->documents()) doc->queuedStrings().clear();
}

std::optional<std::u16string> CommandProcessor::takeTypedAhead(InputKind kind) {
  if (typedAhead_.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < typedAhead_.size() && !endsAnswer(typedAhead_[end], kind)) ++end;
  std::u16string answer = typedAhead_.substr(0, end);
  // Also removes the character that ended the answer. min() covers text that ends without one.
  typedAhead_.erase(0, std::min(end + 1, typedAhead_.size()));
  // A Line answer keeps inner spaces but loses trailing spaces and carriage returns. For example,
  // "a b \r" becomes "a b".
  if (kind == InputKind::Line)
    while (!answer.empty() && (answer.back() == u' ' || answer.back() == u'\r')) answer.pop_back();
  return answer;
}

std::optional<std::u16string> CommandProcessor::readInput(std::u16string_view prompt, InputKind kind) {
  if (!typedAhead_.empty()) {
    // typedAhead_ is not empty, so takeTypedAhead returns a value. It is echoed after the prompt
    // as if it had been typed.
    std::optional<std::u16string> answer = takeTypedAhead(kind);
    hostFrontend().print(std::u16string(prompt) + *answer + u"\n");
    return answer;
  }
  return hostFrontend().readInput(prompt, kind);
}

CommandProcessor& hostCommandProcessor() {
  static CommandProcessor processor;
  return processor;
}
