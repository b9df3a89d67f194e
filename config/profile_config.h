// CProfileConfig: the settings of the plug-in, read from two "config.ini" profile files.
//
// The module profile lies in the module's own folder and holds the deployment settings; the
// user profile lies in <local app data>/VEMOData/Profile and holds the per-user settings.
// Every accessor reads its file afresh, so an edit takes effect at the next read; nothing is
// ever written. An absent file, section or key gives the key's default.
//
// Instance() is the process-wide object with the real paths; it is created on first use and
// lives until the process ends. Tests build their own object with the two paths they want.
#pragma once

#include <cstdint>
#include <string>

class CProfileConfig {
 public:
  // The object with the real paths; creates the user profile folder on first use.
  static CProfileConfig& Instance();

  // An object reading the two given files (full paths of the files, "/" separators).
  CProfileConfig(std::u16string moduleProfilePath, std::u16string userProfilePath);

  const std::u16string& ModuleProfilePath() const { return modulePath_; }
  const std::u16string& UserProfilePath() const { return userPath_; }

  // [TSA]
  uint32_t GetTsaEnable() const;      // user, default 1
  std::u16string GetTsaUrl() const;   // module, then user
  std::u16string GetTsaUser() const;  // module, then user
  std::u16string GetTsaPsw() const;   // module, then user
  // [NET] (all from the user profile)
  uint32_t GetNetEnable() const;  // default 0
  std::u16string GetNetAddr() const;
  std::u16string GetNetPort() const;
  std::u16string GetNetUser() const;
  std::u16string GetNetPsw() const;
  // [SERVER] (all from the module profile)
  std::u16string GetServerSaasUrl() const;
  std::u16string GetServerSaasNewUrl() const;
  std::u16string GetServerCYUrl() const;
  std::u16string GetServerLogUrl() const;
  std::u16string GetServerKFXUrl() const;
  std::u16string GetServerKFXLogUrl() const;
  std::u16string GetServerSignUrl() const;
  // [CONFIG]
  uint32_t GetConfigSealColor() const;         // user, default 255 (0x00BBGGRR, red)
  std::u16string GetConfigClientType() const;  // module, default "1"
  // [TRUST] (module profile): the trust anchors' file or folder, as written (a relative path is
  // relative to the module's folder; the seal service resolves it). Empty when not set.
  std::u16string GetTrustAnchorPath() const;
  // [UKEY] (module profile): the PKCS#11 module of a hardware token to use as the key device
  // (as written; relative paths are resolved by the seal service) and the token's label.
  // Empty module: the software key device.
  std::u16string GetUkeyPkcs11Module() const;
  std::u16string GetUkeyTokenLabel() const;

  // Every value string read is cut like a 512-character profile buffer: at most 511 chars.
  static constexpr uint32_t kValueBufferSize = 512;

 private:
  std::u16string ReadModule(const char16_t* section, const char16_t* key, const char16_t* def) const;
  std::u16string ReadUser(const char16_t* section, const char16_t* key, const char16_t* def) const;
  std::u16string ReadModuleThenUser(const char16_t* section, const char16_t* key) const;

  std::u16string modulePath_;
  std::u16string userPath_;
};

// Makes sure the folder and all its parents exist. Accepts "/" or "\" separators and a
// trailing separator. Failures are ignored (the reads then give defaults).
void MakeFolderTree(const std::u16string& path);
