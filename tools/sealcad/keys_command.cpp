// sealcad keys: lists the certificates on the key device: index, holder, serial, algorithm,
// validity and the seal, as the key library describes a slot (ukeytool list shows the same).
#include <ctime>
#include <iostream>

#include "host/runtime/text_escape.h"
#include "platform/os/codepage.h"
#include "platform/softkey/key_operator.h"
#include "platform/softkey/slot_description.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/key_library.h"
#include "tools/sealcad/subcommands.h"

namespace {

// Formats seconds since the epoch as UTC; for example 0 gives "1970-01-01 00:00:00", 19
// characters, which fit the 32-byte buffer.
std::string Utc(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r fails for values the platform cannot break down, and those are shown as "?".
  if (gmtime_r(&t, &tm) == nullptr) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// All certificate text passes through this escaping before it reaches the terminal.
std::string Shown(const std::string& utf8) { return escapeForDisplayUtf8(utf8); }

void PrintSlot(int index, const KeySlotDescription& slot) {
  std::cout << index << ": ";
  // An unreadable slot still prints its index, so the listing keeps one entry per index.
  if (!slot.certificateReadable) {
    std::cout << "(certificate unreadable)\n";
    return;
  }
  std::cout << Shown(slot.holder) << "\n";
  std::cout << "   serial:    " << Shown(slot.serial) << "\n";
  std::cout << "   algorithm: " << Shown(AlgorithmText(slot)) << "\n";
  std::cout << "   valid:     " << Utc(slot.validFrom) << " ~ " << Utc(slot.validTo) << " UTC\n";
  std::cout << "   seal:      " << Shown(SealText(slot)) << "\n";
}

}  // namespace

int runKeys(const GlobalOptions& global, const ParsedCommand& command) {
  KeyLibrary library;
  const std::string path = KeyLibraryPath(global);
  if (!library.Load(path)) {
    std::cerr << "sealcad: the key device library " << escapeForDisplayUtf8(path) << " cannot be loaded\n";
    return kExitRefused;
  }
  // The folder is set before the operator is created, in the same order KeyCertificateCount uses.
  if (global.ukey) library.setFolder(global.ukey->c_str());
  IKeyOperator* key = nullptr;
  if (library.create(&key, u"") != 0 || key == nullptr) {
    std::cerr << "sealcad: the key device library cannot be used\n";
    return kExitRefused;
  }
  const bool json = command.has("--json");
  Json::Value slots(Json::arrayValue);
  const int count = key->GetCertCount(0);
  // Zero and a negative count both mean there is nothing to list. The loop then does not run, and
  // JSON mode prints an empty slots array.
  if (count <= 0) std::cerr << "sealcad: no key device, or no certificate on it\n";
  for (int i = 0; i < count; ++i) {
    KeySlotDescription slot;
    library.describe(key, i, &slot);
    // Slots are collected or printed in index order.
    if (json) slots.append(SlotJson(i, slot));
    else PrintSlot(i, slot);
  }
  library.release(key);
  if (json) {
    Json::Value document;
    document["slots"] = slots;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    std::cout << Json::writeString(writer, document) << "\n";
  }
  // A device with no certificates is refused even in JSON mode, after the empty array has already
  // been printed.
  return count > 0 ? kExitOk : kExitRefused;
}
