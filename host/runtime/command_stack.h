// The host's command registry: every command a module or the host itself offers, by group.
//
// Modules reach the one registry of the process through acrxSysRegistry() under the key
// ACRX_COMMAND_DOCK (or acedRegCmds()). Names are matched without regard to ASCII case, as
// users type them on the command line, by global name or by local name. The registry owns the
// entries; handlers are plain function pointers that stay valid while their module is loaded.
// Used on the host's main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/ads.h"
#include "host/runtime/sys_registry.h"
#include "host/status.h"


struct AcEdCommandEntry {
  std::u16string group;
  std::u16string globalName;
  std::u16string localName;
  std::int32_t flags = 0;
  AcRxFunctionPtr handler = nullptr;
  int functionCode = -1;
};

class AcEdCommandStack : public AcRxService {
 public:
  // Adds a command: Acad::eOk, eInvalidInput (empty group or name, no handler) or
  // eDuplicateKey (the group already holds that global name). The UI context and resource handle of the host interface are accepted
  // and ignored: this host has no resources per command.
  Acad::ErrorStatus addCommand(const ACHAR* group, const ACHAR* globalName, const ACHAR* localName,
                 std::int32_t flags, AcRxFunctionPtr handler, void* uiContext = nullptr,
                 int functionCode = -1, void* resourceHandle = nullptr);
  // Acad::eOk, or eKeyNotFound when there is no such command or group.
  Acad::ErrorStatus removeCmd(const ACHAR* group, const ACHAR* globalName);
  Acad::ErrorStatus removeGroup(const ACHAR* group);

  // The command typed as `name` (global or local, any ASCII case). When several groups hold
  // the name, the most recently added command wins, as a later module shadows an earlier one.
  std::optional<AcEdCommandEntry> lookup(std::u16string_view name) const;
  // Every command in registration order (for listings).
  const std::vector<AcEdCommandEntry>& commands() const { return commands_; }
  bool hasGroup(std::u16string_view group) const;

 private:
  std::vector<AcEdCommandEntry> commands_;
};

inline constexpr const ACHAR* ACRX_COMMAND_DOCK = u"ACAD_REGISTERED_COMMANDS";

// The process's command registry (the same object acrxSysRegistry() holds).
AcEdCommandStack* acedRegCmds();

// ASCII case-insensitive equality, the rule for command and module names.
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
