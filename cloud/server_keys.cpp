/*
 * Reads the cloud client's values from section "SERVER" of the module profile, each getter opening
 * the file on its own call, and ReadClientSettings gathers the request key, CA file and trace flag
 * into one ClientSettings.
 */
#include "cloud/server_keys.h"

#include "platform/os/codepage.h"
#include "platform/os/profile_file.h"

namespace cloud {

std::u16string GetServerRequestKey(const CProfileConfig& config) {
  std::u16string key = platform::ReadProfileString(u"SERVER", u"RequestKey", u"", config.ModuleProfilePath());
  // An empty key would make the signature a plain digest anyone can compute.
  return key.empty() ? std::u16string(kDefaultRequestKey) : key;
}

std::u16string GetServerPictureKey(const CProfileConfig& config) {
  return platform::ReadProfileString(u"SERVER", u"PictureKey", u"", config.ModuleProfilePath());
}

std::u16string GetServerCaFile(const CProfileConfig& config) {
  return platform::ReadProfileString(u"SERVER", u"CaFile", u"", config.ModuleProfilePath());
}

uint32_t GetServerHttpTrace(const CProfileConfig& config) {
  return platform::GetPrivateProfileInt(u"SERVER", u"HttpTrace", 0, config.ModuleProfilePath());
}

ClientSettings ReadClientSettings(const CProfileConfig& config) {
  ClientSettings settings;
  settings.requestKey = GetServerRequestKey(config);
  // The transport takes the CA path as UTF-8 text, so the profile's UTF-16 value is converted
  // here; the picture key is not part of these settings.
  settings.transport.caFile = platform::Utf16ToUtf8Lossy(GetServerCaFile(config));
  settings.transport.verbose = GetServerHttpTrace(config) != 0;
  return settings;
}

}  // namespace cloud
