// The commands of the module, in two explicit tables.
//
// kFrameCommands: the "MyGroup" commands the application frame registers and removes itself
// (they do nothing a user would notice). kSealCommands: the three seal commands, one group
// each, registered after the menu and removed group by group at unload. Both tables are
// static and live as long as the module's image.
#pragma once

#include <span>

#include "app/app_frame.h"

std::span<const AppCommandEntry> FrameCommandTable();
std::span<const AppCommandEntry> SealCommandTable();

// Registers the seal commands, in table order, with the host's command registry.
void RegisterSealCommands();
// Removes the groups of the seal commands ("CMD_GROUP1" to "CMD_GROUP3").
void RemoveSealCommandGroups();

// Shows the about dialog ("GLOBAL_ABOUTOUR"); about_command.cpp.
void AboutCommand();
