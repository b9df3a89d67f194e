// The check sealcad makes of the file a command will save to, before the command uses the key
// device: a signing or revocation whose result cannot be written must not happen at all.
#pragma once

#include <optional>
#include <string>

// True when `path` can be written as a drawing: its folder exists, is a folder this process
// may create files in, and `path` itself is not a folder. Otherwise false with a message
// naming the path in *message.
bool CheckSaveTarget(const std::string& path, std::string* message);

// True unless the drawing is saved in place (no `output`) and does not exist: opening it then
// reports it as unreadable, which says more than a check of its folder.
bool SavedTargetNeedsCheck(const std::string& drawing, const std::optional<std::string>& output);
