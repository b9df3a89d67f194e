// Skin archive: the "Skin.zip" beside the module, which a user can replace. The input is the
// archive; each dialog's skin is read out of it and, when readable, parsed and built.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dui/skin_archive.h"
#include "platform/dui/skin_builder.h"
#include "platform/dui/skin_window.h"
#include "platform/dui/skin_xml.h"
#include "platform/os/paths.h"

namespace {

std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/sealcad-fuzz-skin-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  g_folder = folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(g_folder + "/Skin.zip", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::u16string folder = platform::FromNativePath(g_folder);
  for (const char* name : {"SinglePageSign.xml", "Signature.xml", "Aboutour.xml", "Image/logo.png"}) {
    const dui::SkinReadResult read = dui::ReadSkinResource(folder, dui::kResourceZip, "Skin.zip", name);
    if (!read.ok) continue;
    const dui::SkinParseResult parsed = dui::ParseSkinXml(read.bytes);
    if (parsed.ok) dui::BuildControls(parsed.root);
  }
  return 0;
}
