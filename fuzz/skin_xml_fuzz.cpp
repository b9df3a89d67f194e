// Skin XML: the dialog descriptions that come out of a replaceable skin archive. A skin that
// parses is also built into controls, as opening a dialog does.
#include <cstdint>
#include <string_view>

#include "platform/dui/skin_builder.h"
#include "platform/dui/skin_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dui::SkinParseResult parsed = dui::ParseSkinXml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.ok) dui::BuildControls(parsed.root);
  return 0;
}
