// sealcad keys: lists the certificates on the key device: index, holder, serial, algorithm,
// validity and the seal's name.
#include <ctime>
#include <iostream>
#include <vector>

#include "host/runtime/text_escape.h"
#include "platform/os/codepage.h"
#include "platform/softkey/cert_parser.h"
#include "platform/softkey/key_operator.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/key_library.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/subcommands.h"

namespace {

std::string Utc(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string Shown(const std::u16string& text) { return escapeForDisplay(text); }

std::string SealName(IKeyOperator& key, int index) {
  std::vector<unsigned char> picture(1 << 20);
  SealPictureRecord record{};
  record.picture = picture.data();
  record.pictureCapacity = static_cast<int32_t>(picture.size());
  if (key.GetSealPicture(index, &record) == 0 && record.sealName[0] != '\0') {
    record.sealName[sizeof record.sealName - 1] = '\0';
    return escapeForDisplay(platform::AnsiToWide(record.sealName));
  }
  uint32_t size = 0;
  if (key.GetSealData(index, nullptr, &size) == 0 && size > 0) return "(electronic seal, " + std::to_string(size) + " bytes)";
  return "(none)";
}

}  // namespace

int runKeys(const GlobalOptions& global, const ParsedCommand&) {
  KeyLibrary library;
  const std::string path = KeyLibraryPath(global);
  if (!library.Load(path)) {
    std::cerr << "sealcad: the key device library " << escapeForDisplayUtf8(path) << " cannot be loaded\n";
    return kExitRefused;
  }
  if (global.ukey) library.setFolder(global.ukey->c_str());
  IKeyOperator* key = nullptr;
  if (library.create(&key, u"") != 0 || key == nullptr) {
    std::cerr << "sealcad: the key device library cannot be used\n";
    return kExitRefused;
  }
  const int count = key->GetCertCount(0);
  if (count <= 0) std::cerr << "sealcad: no key device, or no certificate on it\n";
  for (int i = 0; i < count; ++i) {
    const std::u16string cert = key->GetCert(i);
    CVEMO_CertParser* parser = cert.empty() ? nullptr : library.decode(cert.c_str());
    std::cout << i << ": ";
    if (parser == nullptr) {
      std::cout << "(certificate unreadable)\n";
      continue;
    }
    std::cout << Shown(parser->GetHolderName()) << "\n";
    std::cout << "   serial:    " << Shown(parser->GetSerialNumber()) << "\n";
    std::cout << "   algorithm: " << Shown(parser->GetSignatureAlgorithmOid()) << "\n";
    std::cout << "   valid:     " << Utc(parser->GetValidFrom()) << " ~ " << Utc(parser->GetValidTo()) << " UTC\n";
    std::cout << "   seal:      " << SealName(*key, i) << "\n";
    library.releaseParser(parser);
  }
  library.release(key);
  return count > 0 ? kExitOk : kExitRefused;
}
