// sealcad seals: lists the seals stored in a drawing as their records describe them, without
// checking any of it, and exports each seal's picture and the certificate its record names.
// Everything printed is a claim of the drawing; `verify` is what checks it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "host/runtime/document_manager.h"
#include "host/runtime/scripted_frontend.h"
#include "host/runtime/text_escape.h"
#include "platform/os/codepage.h"
#include "storage/placement/picture_files.h"
#include "storage/records/seal_data.h"
#include "storage/records/seal_dictionary.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/host_session.h"
#include "tools/sealcad/key_library.h"
#include "tools/sealcad/subcommands.h"

namespace {

namespace fs = std::filesystem;

std::string Shown(const std::u16string& text) { return escapeForDisplay(text); }

std::string ClaimedTime(int64_t seconds) {
  if (seconds <= 0) return "(none)";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return "(unreadable)";
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

// The certificate text of a record as one line of Base64: PEM armour lines and white space
// dropped. Empty when nothing is left.
std::string CertificateBase64(const std::u16string& keyText) {
  const std::string text = platform::Utf16ToUtf8Lossy(keyText);
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind("-----", 0) != 0)
      for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') out += c;
    start = end + 1;
  }
  return out;
}

std::string PemText(const std::string& base64) {
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
  return pem + "-----END CERTIFICATE-----\n";
}

// Writes `bytes` to `path` through a temporary file in the same folder (flushed and synced,
// then renamed, the folder synced). Without `replace` an existing file is left alone and the
// write fails.
bool WriteFileSafely(const fs::path& path, const std::string& bytes, bool replace, std::string* error) {
  const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()));
  FILE* out = std::fopen(temp.c_str(), "wbx");
  if (out == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0 &&
            ::fsync(fileno(out)) == 0;
  ok = std::fclose(out) == 0 && ok;
  // link() refuses an existing name, so without --force nothing is ever overwritten.
  if (ok) ok = replace ? ::rename(temp.c_str(), path.c_str()) == 0 : ::link(temp.c_str(), path.c_str()) == 0;
  if (!ok) *error = errno == EEXIST ? "exists (give --force to replace it)" : std::strerror(errno);
  ::unlink(temp.c_str());
  const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok;
}

// The picture of a record as PNG, written through the seal storage's own picture writer.
bool ExportPicture(const storage::SealRecord& record, const fs::path& path, bool replace, std::string* error) {
  const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".png-" + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  if (!storage::WriteSealPicturePng(record.pictureData(), temp.string())) {
    *error = "the record's picture cannot be decoded or written";
    ::unlink(temp.c_str());
    return false;
  }
  const bool ok = replace ? ::rename(temp.c_str(), path.c_str()) == 0 : ::link(temp.c_str(), path.c_str()) == 0;
  if (!ok) *error = errno == EEXIST ? "exists (give --force to replace it)" : std::strerror(errno);
  ::unlink(temp.c_str());
  return ok;
}

struct SealExport {
  fs::path dir;
  bool replace = false;
};

// Prints one seal; exports its files when asked. False when an export failed.
bool ReportSeal(const std::u16string& slot, KeyLibrary* keys, const SealExport* exportTo) {
  storage::SealRecord record;
  std::vector<std::uint8_t> signature;
  const std::string name = platform::Utf16ToUtf8Lossy(slot);
  std::cout << name << "\n";
  if (storage::ReadSealData(slot, record, signature) != 0) {
    std::cout << "   record:          unreadable\n";
    return true;
  }
  const std::string base64 = CertificateBase64(record.keyText());
  std::string subject = "(no certificate)";
  bool certificate = false;
  if (!base64.empty() && keys != nullptr) {
    const std::u16string wide = platform::Utf8ToUtf16Lossy(base64);
    if (CVEMO_CertParser* parser = keys->decode(wide.c_str())) {
      subject = Shown(parser->GetSubject());
      certificate = true;
      keys->releaseParser(parser);
    } else {
      subject = "(certificate unreadable)";
    }
  }
  std::cout << "   seal name:       " << Shown(record.signName()) << "\n";
  std::cout << "   signer subject:  " << subject << "\n";
  std::cout << "   signing time:    " << ClaimedTime(record.signTime()) << " (claimed by the record)\n";
  std::cout << "   protected layers: " << Shown(record.protectedLayers()) << "\n";
  const std::u16string version = record.version();
  std::cout << "   record format version: " << (version.empty() ? "(none: the earliest layout)" : Shown(version)) << "\n";
  if (exportTo == nullptr) return true;
  bool ok = true;
  std::string error;
  const fs::path picture = exportTo->dir / (name + ".png");
  if (ExportPicture(record, picture, exportTo->replace, &error)) {
    std::cout << "   picture:         " << escapeForDisplayUtf8(picture.string()) << "\n";
  } else {
    std::cerr << "sealcad: " << escapeForDisplayUtf8(picture.string()) << ": " << error << "\n";
    ok = false;
  }
  if (!certificate) {
    std::cerr << "sealcad: " << name << " names no readable certificate; none exported\n";
    return false;
  }
  const fs::path pem = exportTo->dir / (name + ".pem");
  if (WriteFileSafely(pem, PemText(base64), exportTo->replace, &error)) {
    std::cout << "   certificate:     " << escapeForDisplayUtf8(pem.string()) << "\n";
  } else {
    std::cerr << "sealcad: " << escapeForDisplayUtf8(pem.string()) << ": " << error << "\n";
    ok = false;
  }
  return ok;
}

}  // namespace

int runSeals(const GlobalOptions& global, const ParsedCommand& command) {
  const std::string drawing = command.args.at(0);
  std::optional<SealExport> exportTo;
  if (const auto dir = command.value("--export")) {
    std::error_code ec;
    if (dir->empty() || !fs::is_directory(*dir, ec)) return usageError("--export: " + escapeForDisplayUtf8(*dir) + " is no folder");
    exportTo = SealExport{fs::path(*dir), command.has("--force")};
  } else if (command.has("--force")) {
    return usageError("--force goes with --export");
  }
  // The certificate parser of the key library reads the records' certificates; without it the
  // seals are still listed.
  KeyLibrary library;
  KeyLibrary* keys = library.Load(KeyLibraryPath(global)) ? &library : nullptr;
  if (keys == nullptr) std::cerr << "sealcad: the key device library cannot be loaded; certificates are not read\n";

  ScriptedFrontend host(&std::cerr, &std::cerr);
  HostSession session(host, global);
  AcApDocument* doc = nullptr;
  std::string message;
  // No module is loaded: nothing but this command looks at the drawing, which is opened read-only.
  if (session.openDrawing(drawing, true, {}, &doc, &message) != kExitOk) {
    std::cerr << "sealcad: " << message << "\n";
    return session.finish(kExitUnreadable);
  }
  std::vector<std::u16string> slots;
  storage::ListSealDictNames(slots);
  bool exported = true;
  // Slot names are "SIGN_DICTn" with n below 100 (the storage lists no other), so the exported
  // file names cannot leave the folder whatever the drawing holds.
  for (const std::u16string& slot : slots) exported = ReportSeal(slot, keys, exportTo ? &*exportTo : nullptr) && exported;
  std::cout << slots.size() << (slots.size() == 1 ? " seal" : " seals") << ", not verified\n";
  acDocManagerPtr()->closeDocument(doc);
  int status = slots.empty() ? kExitNoSeal : kExitOk;
  if (!exported) status = kExitRefused;
  return session.finish(status);
}
