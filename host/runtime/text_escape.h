// Makes text taken from a drawing or a certificate safe to print on a terminal.
//
// Such text is untrusted: a control character could move the cursor, rewrite earlier lines
// or change the terminal's state, and a direction override could make one name look like
// another. The result is UTF-8 in which every such unit is spelled out: \n, \r, \t, \\ for
// the backslash itself, \xHH for the other C0 controls and DEL, \uHHHH for C1 controls,
// direction marks and overrides, and unpaired surrogates. Everything else passes unchanged.
#pragma once

#include <string>
#include <string_view>

std::string escapeForDisplay(std::u16string_view text);
// The same for UTF-8 input; bytes that are not valid UTF-8 are shown as \xHH.
std::string escapeForDisplayUtf8(std::string_view text);
