// Profile (INI) files: the bytes of a "config.ini" as a user or an installer left them. They
// are decoded (byte-order mark, UTF-8 or the ANSI code page) and searched for the sections and
// keys the system reads; the file route (fixed-size buffer, number reading) is taken through a
// scratch file for every input too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/common/fuzz_input.h"
#include "platform/os/paths.h"
#include "platform/os/profile_file.h"

namespace {

struct Lookup {
  std::u16string_view section, key;
};
constexpr Lookup kLookups[] = {{u"SERVER", u"BaseUrl"}, {u"CONFIG", u"SealColor"}, {u"TSA", u"Url"},
                               {u"NET", u"ProxyPort"},  {u"server", u"requestkey"}, {u"", u""}};

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/sealcad-fuzz-profile-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  g_path = std::string(folder) + "/config.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = platform::DecodeProfileBytes(bytes);
  for (const Lookup& lookup : kLookups) platform::FindProfileValue(text, lookup.section, lookup.key);

  {
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::u16string path = platform::FromNativePath(g_path);
  char16_t buffer[16];
  for (const Lookup& lookup : kLookups) {
    const std::uint32_t copied =
        platform::GetPrivateProfileString(lookup.section, lookup.key, u"default", buffer, 16, path);
    if (copied >= 16 || buffer[copied] != 0) {
      std::fprintf(stderr, "profile value overran its buffer\n");
      std::abort();
    }
    platform::GetPrivateProfileInt(lookup.section, lookup.key, -7, path);
  }
  return 0;
}
