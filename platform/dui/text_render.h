// The text picture of a dialog that the terminal frontend prints: the window text, then the
// controls in skin order. A horizontal layout shares one line; check boxes show [x] or [ ];
// PIN fields are masked; combo entries and list rows are numbered from 1, the current one
// marked with '>'; a check box drawn with a check image ("check.png", "uncheck.png") shows
// what the image shows, as a user would see it. Controls show the texts a person sees, not
// their names; only a button or box without text shows its name, in braces.
#pragma once

#include <string>

namespace dui {

class SkinWindow;

// The picture as UTF-8 text, one line per row, ending in a newline.
std::string RenderWindow(const SkinWindow& window);

}  // namespace dui
