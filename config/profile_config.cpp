/*
 * Reads the plug-in settings from two INI profiles: a module profile next to the module that holds
 * this code, and a user profile under the local app data folder. Instance() builds the single
 * process-wide object and creates the user folder with MakeFolderTree before the paths are stored.
 * Each getter goes through ReadModule, ReadUser or ReadModuleThenUser, or calls
 * GetPrivateProfileInt directly for numeric keys, so every key is always read from a fixed file.
 * The two stored paths are the only state, and every call reads its file again.
 */
#include "config/profile_config.h"

#include <filesystem>

#include "platform/os/paths.h"
#include "platform/os/profile_file.h"

namespace {

// Both profiles have the same file name, so only the folder tells them apart.
constexpr const char16_t* kProfileName = u"config.ini";
constexpr const char16_t* kUserProfileFolder = u"VEMOData/Profile";

// A function of this module, so that the module's own file can be found from it.
void ModuleAnchor() {}

}  // namespace

CProfileConfig& CProfileConfig::Instance() {
  // Built on first use and kept for the life of the process; the paths never change.
  static CProfileConfig instance = [] {
    // ModuleAnchor's address lies in this module's code, so ModulePathOf finds the file of the
    // module that holds it, and the profile is looked for in that module's folder.
    const std::u16string moduleFolder = platform::FolderOf(platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor)));
    const std::u16string userFolder = platform::JoinPath(platform::LocalAppDataFolder(), kUserProfileFolder);
    // The folder is made before the object is built. A failure here is ignored, and later reads
    // then give their defaults.
    MakeFolderTree(userFolder);
    return CProfileConfig(moduleFolder + kProfileName, platform::JoinPath(userFolder, kProfileName));
  }();
  return instance;
}

CProfileConfig::CProfileConfig(std::u16string moduleProfilePath, std::u16string userProfilePath)
    : modulePath_(std::move(moduleProfilePath)), userPath_(std::move(userProfilePath)) {}

std::u16string CProfileConfig::ReadModule(const char16_t* section, const char16_t* key, const char16_t* def) const {
  return platform::ReadProfileString(section, key, def, modulePath_, kValueBufferSize);
}

std::u16string CProfileConfig::ReadUser(const char16_t* section, const char16_t* key, const char16_t* def) const {
  return platform::ReadProfileString(section, key, def, userPath_, kValueBufferSize);
}

std::u16string CProfileConfig::ReadModuleThenUser(const char16_t* section, const char16_t* key) const {
  std::u16string value = ReadModule(section, key, u"");
  // An empty module value falls through to the user profile, whether the key is absent or written
  // empty. For example, "User=" in the module and "User=user-name" in the user profile give
  // "user-name".
  if (value.empty()) value = ReadUser(section, key, u"");
  return value;
}

uint32_t CProfileConfig::GetTsaEnable() const { return platform::GetPrivateProfileInt(u"TSA", u"Enable", 1, userPath_); }
std::u16string CProfileConfig::GetTsaUrl() const { return ReadModuleThenUser(u"TSA", u"Url"); }
std::u16string CProfileConfig::GetTsaUser() const { return ReadModuleThenUser(u"TSA", u"User"); }
std::u16string CProfileConfig::GetTsaPsw() const { return ReadModuleThenUser(u"TSA", u"Psw"); }

uint32_t CProfileConfig::GetNetEnable() const { return platform::GetPrivateProfileInt(u"NET", u"Enable", 0, userPath_); }
std::u16string CProfileConfig::GetNetAddr() const { return ReadUser(u"NET", u"Addr", u""); }
std::u16string CProfileConfig::GetNetPort() const { return ReadUser(u"NET", u"Port", u""); }
std::u16string CProfileConfig::GetNetUser() const { return ReadUser(u"NET", u"User", u""); }
std::u16string CProfileConfig::GetNetPsw() const { return ReadUser(u"NET", u"Psw", u""); }

std::u16string CProfileConfig::GetServerSaasUrl() const { return ReadModule(u"SERVER", u"SaasUrl", u""); }
std::u16string CProfileConfig::GetServerSaasNewUrl() const { return ReadModule(u"SERVER", u"SaasNewUrl", u""); }
std::u16string CProfileConfig::GetServerCYUrl() const { return ReadModule(u"SERVER", u"CYUrl", u""); }
std::u16string CProfileConfig::GetServerLogUrl() const { return ReadModule(u"SERVER", u"LogUrl", u""); }
std::u16string CProfileConfig::GetServerKFXUrl() const { return ReadModule(u"SERVER", u"KFXUrl", u""); }
std::u16string CProfileConfig::GetServerKFXLogUrl() const { return ReadModule(u"SERVER", u"KFXLogUrl", u""); }
std::u16string CProfileConfig::GetServerSignUrl() const { return ReadModule(u"SERVER", u"SignUrl", u""); }

uint32_t CProfileConfig::GetConfigSealColor() const {
  return platform::GetPrivateProfileInt(u"CONFIG", u"SealColor", 255, userPath_);
}
// The default "1" applies only when the key is absent. The tests show that a written "ClientType="
// gives "".
std::u16string CProfileConfig::GetConfigClientType() const { return ReadModule(u"CONFIG", u"ClientType", u"1"); }
std::u16string CProfileConfig::GetTrustAnchorPath() const { return ReadModule(u"TRUST", u"AnchorPath", u""); }
std::u16string CProfileConfig::GetUkeyPkcs11Module() const { return ReadModule(u"UKEY", u"Pkcs11Module", u""); }
std::u16string CProfileConfig::GetUkeyTokenLabel() const { return ReadModule(u"UKEY", u"TokenLabel", u""); }

void MakeFolderTree(const std::u16string& path) {
  // An empty path returns here, before any cleanup or filesystem call.
  if (path.empty()) return;
  std::u16string cleaned = path;
  // Backslashes become slashes, and trailing slashes are trimmed to no fewer than one character.
  // So "\a\b\" becomes "/a/b", and "/" stays "/".
  for (char16_t& c : cleaned) {
    if (c == u'\\') c = u'/';
  }
  while (cleaned.size() > 1 && cleaned.back() == u'/') cleaned.pop_back();
  // Parents first, then the folder itself; an existing folder is left alone and any failure
  // (no permission, a file in the way) is ignored, as reads from the folder then give defaults.
  std::error_code error;
  // The error_code overload reports failure instead of throwing, and the error is then dropped.
  std::filesystem::create_directories(std::filesystem::path(platform::ToNativePath(cleaned)), error);
}
