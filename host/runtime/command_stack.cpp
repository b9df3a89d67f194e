/*
 * Implements the command registry as one vector of entries in registration order. addCommand
 * checks and appends, removeCmd and removeGroup erase by group and global name, and lookup scans
 * newest first so that a later registration shadows an earlier one. Every name comparison goes
 * through equalsIgnoringAsciiCase, which calls the symbol-name rule sameSymbolName.
 */
#include "host/runtime/command_stack.h"

#include <algorithm>

#include "host/db/symbol_name.h"

namespace {

// A null pointer reads as an empty view, so a null group or global name is refused as
// eInvalidInput, and a null local name falls back to the global name.
std::u16string_view view(const ACHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) { return sameSymbolName(a, b); }

Acad::ErrorStatus AcEdCommandStack::addCommand(const ACHAR* group, const ACHAR* globalName, const ACHAR* localName,
                                 std::int32_t flags, AcRxFunctionPtr handler, void* /*uiContext*/,
                                 int functionCode, void* /*resourceHandle*/) {
  const std::u16string_view g = view(group), name = view(globalName);
  if (g.empty() || name.empty() || handler == nullptr) return Acad::eInvalidInput;
  // Duplicates are checked only within the group. The same global name in another group is
  // accepted, and lookup then prefers the newer one.
  const bool taken = std::any_of(commands_.begin(), commands_.end(), [&](const AcEdCommandEntry& e) {
    return equalsIgnoringAsciiCase(e.group, g) && equalsIgnoringAsciiCase(e.globalName, name);
  });
  if (taken) return Acad::eDuplicateKey;
  std::u16string local(view(localName));
  if (local.empty()) local = name;  // a command without a local name answers to its global one
  // The handler and flags are stored as given. The UI context and resource handle are dropped
  // here.
  commands_.push_back({std::u16string(g), std::u16string(name), std::move(local), flags, handler, functionCode});
  return Acad::eOk;
}

Acad::ErrorStatus AcEdCommandStack::removeCmd(const ACHAR* group, const ACHAR* globalName) {
  // Erases only the first match. addCommand refuses a second entry with the same group and global
  // name, so there is at most one.
  const auto it = std::find_if(commands_.begin(), commands_.end(), [&](const AcEdCommandEntry& e) {
    return equalsIgnoringAsciiCase(e.group, view(group)) && equalsIgnoringAsciiCase(e.globalName, view(globalName));
  });
  if (it == commands_.end()) return Acad::eKeyNotFound;
  commands_.erase(it);
  return Acad::eOk;
}

Acad::ErrorStatus AcEdCommandStack::removeGroup(const ACHAR* group) {
  // Returns eKeyNotFound when nothing matched, so removing a group twice reports the second
  // attempt.
  const auto removed = std::erase_if(
      commands_, [&](const AcEdCommandEntry& e) { return equalsIgnoringAsciiCase(e.group, view(group)); });
  return removed == 0 ? Acad::eKeyNotFound : Acad::eOk;
}

std::optional<AcEdCommandEntry> AcEdCommandStack::lookup(std::u16string_view name) const {
  // An empty name never matches. Stored local names cannot be empty either, because addCommand
  // substitutes the global name.
  if (name.empty()) return std::nullopt;
  // Global names first: a local name may never hide another command's global name.
  for (auto it = commands_.rbegin(); it != commands_.rend(); ++it)
    if (equalsIgnoringAsciiCase(it->globalName, name)) return *it;
  // Local names are searched only after no global name matched anywhere. Example: A registers
  // global OPENSEAL, then B registers local OPENSEAL; typing OPENSEAL still finds A.
  for (auto it = commands_.rbegin(); it != commands_.rend(); ++it)
    if (equalsIgnoringAsciiCase(it->localName, name)) return *it;
  return std::nullopt;
}

bool AcEdCommandStack::hasGroup(std::u16string_view group) const {
  return std::any_of(commands_.begin(), commands_.end(),
                     [&](const AcEdCommandEntry& e) { return equalsIgnoringAsciiCase(e.group, group); });
}
