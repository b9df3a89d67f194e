// The check sealcad makes of the file a command will save to, before the command uses the key
// device: a signing or revocation whose result cannot be written must not happen at all.
#pragma once

#include <optional>
#include <string>

// True when the file the command saves to (`output`, else `drawing` itself) can be written
// as a drawing: its folder exists, is a folder this process may create files in, and the file
// itself is not a folder. Otherwise false with a message naming the path in *message.
// A drawing saved in place that does not exist passes: opening it then reports it as
// unreadable, which says more than a check of its folder.
bool CheckSaveTarget(const std::string& drawing, const std::optional<std::string>& output, std::string* message);
