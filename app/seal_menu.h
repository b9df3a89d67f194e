// The module's pull-down menu on the host's menu bar.
//
// The menu is built once at initialisation through the host's automation object and is never
// removed: the host owns it, and after the module is unloaded its entries stay on the menu bar
// while their commands are gone. Main thread only.
#pragma once

#include <string>

#ifndef SEALCAD_OEM_VARIANT
#define SEALCAD_OEM_VARIANT 1
#endif

// Which customer's caption the menu carries; fixed when the module is built (the CMake
// setting SEALCAD_OEM_VARIANT), 1 in this build.
inline constexpr int OemVariant = SEALCAD_OEM_VARIANT;

// The caption of the pull-down menu for a variant: 1, 2, or any other value.
std::u16string SealMenuCaption(int oemVariant);

// Adds the pull-down menu (caption by OemVariant, the three seal commands with separators
// between them, "Help" on the last entry) to the menu bar, two places before its end. Without
// the automation object nothing happens; when the host gives no menu, "\nMenu not created." is
// printed on the command line.
void CreateSealMenu();
