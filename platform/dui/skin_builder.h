// Turns a parsed skin into a control tree. The tags a skin may use are listed in one table in
// skin_builder.cpp; an unknown tag is an error that names the tag and its line, so a mistyped
// skin is noticed at once instead of silently losing a control.
#pragma once

#include <memory>
#include <string>

#include "platform/dui/control.h"
#include "platform/dui/skin_xml.h"

namespace dui {

struct BuildResult {
  std::unique_ptr<Control> root;  // the window's root container (built from <Window>)
  std::string error;              // when root is null
};

BuildResult BuildControls(const SkinElement& window);

}  // namespace dui
