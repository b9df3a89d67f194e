// Where sealcad's sign and revoke get the PIN: --pin-file, --pin-stdin, $SEALCAD_PIN, or a
// prompt without echo when standard input is a terminal (unless the caller asks for the PIN
// itself, as sign does inside its dialog). The PIN is never printed or logged.
#pragma once

#include <optional>
#include <string>

#include "tools/sealcad/option_values.h"

// The PIN (first line of the file or of standard input, without its line end), or nothing
// when no source gave one. False with a message when the given file cannot be read. Without a
// source and with `askOnTerminal`, a person at a terminal is asked.
bool ReadPin(const PinSource& source, std::optional<std::string>* pin, std::string* error, bool askOnTerminal = true);
