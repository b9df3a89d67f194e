// ukeytool list, passwd and remove: the commands that read or change the slots of an existing
// key device.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/softkey/device.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/key_operator.h"
#include "platform/softkey/pin_guard.h"
#include "platform/softkey/provision.h"
#include "platform/softkey/slot_description.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"
#include "tools/ukeytool/arguments.h"
#include "tools/ukeytool/commands.h"
#include "tools/ukeytool/tool_io.h"

namespace ukeytool {

namespace {

constexpr char kListHelp[] =
    "usage: ukeytool list DIR [--json]\n"
    "\n"
    "Shows every slot of the key device DIR: index, holder, serial number, algorithm, validity,\n"
    "key kind, PIN tries left and the seal, described as sealcad keys describes them.\n"
    "  --json  one JSON document instead: {\"device\", \"keyClock\", \"slots\": [...]}\n";

constexpr char kPasswdHelp[] =
    "usage: ukeytool passwd DIR INDEX --pin-file OLD --new-pin-file NEW\n"
    "\n"
    "Changes the PIN of slot INDEX: OLD holds the current PIN, NEW the new one (first line of\n"
    "each file). A wrong current PIN spends one of the slot's tries, as a signature would; a\n"
    "locked slot is refused. The new PIN must be as long as the slot's minimum (6 characters\n"
    "unless the slot was made with --min-pin-length).\n";

constexpr char kRemoveHelp[] =
    "usage: ukeytool remove DIR INDEX [--yes]\n"
    "\n"
    "Removes slot INDEX (its certificates, keys and seal) from the key device DIR, after asking\n"
    "on the terminal; --yes removes it without asking. Slots after it move down one index.\n"
    "  --yes  do not ask\n";

// The key operator over one key device folder, released with the object.
class DeviceOperator {
 public:
  // The device folder is set before the operator is created; a nonzero status from
  // CreateKeyOpertor leaves key_ null, so every caller must check get() before use.
  explicit DeviceOperator(const std::string& dir) {
    SetKeyDeviceFolder(dir.c_str());
    if (CreateKeyOpertor(&key_, u"") != 0) key_ = nullptr;
  }
  ~DeviceOperator() {
    // Release runs only for an operator that was created, and copying is deleted so it runs at
    // most once per operator.
    if (key_ != nullptr) ReleaseKeyOpertor(key_);
  }
  DeviceOperator(const DeviceOperator&) = delete;
  DeviceOperator& operator=(const DeviceOperator&) = delete;
  IKeyOperator* get() const { return key_; }

 private:
  IKeyOperator* key_ = nullptr;
};

// The slot folder INDEX names on device DIR; an error message in *error when there is none.
std::string SlotFolder(const std::string& dir, const std::string& indexText, std::string* error) {
  // At most six decimal digits keep std::stoul below from throwing or overflowing; a sign, space
  // or empty text is refused here. Every failure returns an empty string, which callers treat as
  // the error signal.
  if (indexText.empty() || indexText.size() > 6 || indexText.find_first_not_of("0123456789") != std::string::npos) {
    *error = "INDEX must be a slot number";
    return {};
  }
  if (!softkey::IsDirectory(dir)) {
    *error = "no key device at " + dir;
    return {};
  }
  // Slot numbers are positions in the list ListSlotDirs returns: with three slot folders, INDEX 0
  // to 2 are valid and "3" fails the bound check below.
  auto slots = softkey::ListSlotDirs(dir);
  const size_t index = std::stoul(indexText);
  if (index >= slots.size()) {
    *error = "the key device has no slot " + indexText;
    return {};
  }
  return slots[index];
}

std::string PinTriesText(const softkey::RetryCounter& counter) {
  // A max of zero or less means the counter could not be read, and the slot is then shown as
  // locked; otherwise left 2 of max 5 reads "2 of 5", and left 0 of max 3 reads "0 of 3 (locked)".
  if (counter.max <= 0) return "counter unreadable (locked)";
  return std::to_string(counter.left) + " of " + std::to_string(counter.max) + (counter.left == 0 ? " (locked)" : "");
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
  std::string error;
  // json is the only flag list accepts, and it takes no options.
  auto a = ParseArguments(args, {}, error, {"json"});
  if (!a) return Usage(kListHelp, error);
  if (a->help) {
    std::fputs(kListHelp, stdout);
    return 0;
  }
  if (a->positional.size() != 1) return Usage(kListHelp, "list needs exactly one key device folder");
  const std::string& dir = a->positional[0];
  if (!softkey::IsDirectory(dir)) return Failed("no key device at " + dir);
  // The slot folders are listed before the operator is opened; in the loop, slot i pairs the i-th
  // folder with the operator's slot number i.
  auto slots = softkey::ListSlotDirs(dir);
  DeviceOperator device(dir);
  if (device.get() == nullptr) return Failed("cannot open the key device " + dir);
  const int64_t clock = softkey::ReadDeviceClock(dir);
  const bool json = a->flags.count("json") > 0;
  // The JSON document is filled only in --json mode; in text mode it keeps just its header fields
  // and is never printed.
  Json::Value document;
  document["device"] = dir;
  document["keyClock"] = Json::Int64(clock);
  document["slots"] = Json::Value(Json::arrayValue);
  if (!json) {
    // The key clock is appended only when it is nonzero.
    std::printf("key device %s: %zu slot(s)%s\n", Printable(dir).c_str(), slots.size(),
                clock != 0 ? (", key clock " + DateText(clock)).c_str() : "");
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    KeySlotDescription slot;
    DescribeKeySlot(device.get(), static_cast<int>(i), &slot);
    const softkey::RetryCounter counter = softkey::ReadRetryCounter(slots[i]);
    // The key information file is read with a 4096-byte cap; when the read gives nothing it is
    // shown as unreadable, or as null in JSON.
    auto keyInfo = softkey::ReadTextFileCapped(softkey::JoinPath(slots[i], softkey::kKeyInfoFile), 4096);
    if (json) {
      Json::Value entry = SlotJson(static_cast<int>(i), slot);
      entry["folder"] = slots[i];
      // With an unreadable counter (max 0 or less) the tries left are reported as 0, and locked is
      // true whenever left is 0 or less.
      entry["pinTriesLeft"] = counter.max > 0 ? counter.left : 0;
      entry["pinTries"] = counter.max;
      entry["locked"] = counter.left <= 0;
      Json::Value info;
      Json::CharReaderBuilder reader;
      std::string ignored;
      std::istringstream in(keyInfo ? *keyInfo : std::string());
      // Key information that is missing or not valid JSON becomes null instead of failing the
      // listing; the parse error text is discarded.
      entry["keyInfo"] = keyInfo && Json::parseFromStream(reader, in, &info, &ignored) ? info : Json::Value();
      document["slots"].append(entry);
      continue;
    }
    // A slot whose certificate cannot be read gets one line naming its folder, and the listing
    // goes on with the next slot.
    if (!slot.certificateReadable) {
      std::printf("[%zu] %s: unreadable certificate\n", i, Printable(slots[i]).c_str());
      continue;
    }
    std::printf("[%zu] %s\n", i, Printable(slot.holder).c_str());
    std::printf("    serial     %s\n", slot.serial.c_str());
    std::printf("    algorithm  %s\n", Printable(AlgorithmText(slot)).c_str());
    std::printf("    valid      %s to %s\n", DateText(slot.validFrom).c_str(), DateText(slot.validTo).c_str());
    std::printf("    key info   %s\n", keyInfo ? Printable(*keyInfo).c_str() : "(unreadable)");
    std::printf("    PIN tries  %s\n", PinTriesText(counter).c_str());
    std::printf("    seal       %s\n", Printable(SealText(slot)).c_str());
  }
  // Only after every slot is the JSON written, as one document with two-space indentation and
  // UTF-8 left unescaped.
  if (json) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    std::cout << Json::writeString(writer, document) << "\n";
  }
  // Per-slot read problems never change the status: list fails only when the device folder is
  // missing or the operator cannot be opened.
  return 0;
}

int RunPasswd(const std::vector<std::string>& args) {
  std::string error;
  auto a = ParseArguments(args, {"pin-file", "new-pin-file"}, error);
  if (!a) return Usage(kPasswdHelp, error);
  if (a->help) {
    std::fputs(kPasswdHelp, stdout);
    return 0;
  }
  // Both PIN files are required, so the PINs themselves never appear on the command line.
  if (a->positional.size() != 2 || !a->options.count("pin-file") || !a->options.count("new-pin-file")) {
    return Usage(kPasswdHelp, "passwd needs DIR, INDEX, --pin-file and --new-pin-file");
  }
  const std::string slot = SlotFolder(a->positional[0], a->positional[1], &error);
  if (slot.empty()) return Failed(error);
  // The PINs are read only after the slot is found, so a bad DIR or INDEX fails before any PIN
  // file is opened.
  auto oldPin = ReadPin(Option(*a, "pin-file"));
  auto newPin = ReadPin(Option(*a, "new-pin-file"));
  if (!oldPin || !newPin) return Failed("cannot read the PIN files");
  int left = -1;
  // left is filled by ChangeSlotPin and is used only in the wrong-PIN message.
  const int status = softkey::ChangeSlotPin(slot, *oldPin, *newPin, &left);
  // Both PINs are wiped whatever the status, before any message is printed.
  softkey::WipeString(*oldPin);
  softkey::WipeString(*newPin);
  const std::string& index = a->positional[1];
  switch (status) {
    case softkey::kOk:
      std::printf("PIN of slot %s changed\n", index.c_str());
      return 0;
    case softkey::kPinTooShort:
      // The minimum is read from the slot itself, falling back to kDefaultMinPinLength, so the
      // message shows that slot's own minimum.
      return Failed("the new PIN must have at least " +
                    std::to_string(softkey::SlotMinPinLength(slot, softkey::kDefaultMinPinLength)) +
                    " and at most 64 characters; the PIN is unchanged");
    case softkey::kWrongPin:
      return Failed("wrong PIN; " + std::to_string(left) + " tries left before slot " + index + " locks");
    case softkey::kSlotLocked:
      return Failed("slot " + index + " is locked; unlock it first (ukeytool unlock)");
    case softkey::kSlotCorrupt:
      return Failed("slot " + index + " is damaged; the PIN is unchanged");
    default:
      // Any status not handled above is reported as a write failure.
      return Failed("cannot write slot " + index + "; the old PIN still opens it");
  }
}

int RunRemove(const std::vector<std::string>& args) {
  std::string error;
  auto a = ParseArguments(args, {}, error, {"yes"});
  if (!a) return Usage(kRemoveHelp, error);
  if (a->help) {
    std::fputs(kRemoveHelp, stdout);
    return 0;
  }
  if (a->positional.size() != 2) return Usage(kRemoveHelp, "remove needs DIR and INDEX");
  const std::string slot = SlotFolder(a->positional[0], a->positional[1], &error);
  if (slot.empty()) return Failed(error);
  const std::string& index = a->positional[1];
  // Without --yes the user is asked first; the question goes to standard error so standard output
  // carries only the result.
  if (!a->flags.count("yes")) {
    DeviceOperator device(a->positional[0]);
    KeySlotDescription described;
    // When the operator cannot be opened, the question is asked with the description left
    // default-constructed. INDEX has already passed SlotFolder, so std::stoi gets only a short
    // digit string here.
    if (device.get() != nullptr) DescribeKeySlot(device.get(), std::stoi(index), &described);
    std::fprintf(stderr, "Remove slot %s (%s, serial %s, seal %s) with its keys? [y/N] ", index.c_str(),
                 Printable(described.certificateReadable ? described.holder : "unreadable certificate").c_str(),
                 described.serial.c_str(), Printable(SealText(described)).c_str());
    std::string answer;
    if (!std::getline(std::cin, answer)) answer.clear();
    // Only y, Y or yes removes the slot; any other answer, or end of input, keeps it and exits 1.
    if (answer != "y" && answer != "Y" && answer != "yes") {
      std::fprintf(stderr, "ukeytool: slot %s kept\n", index.c_str());
      return 1;
    }
  }
  softkey::ProvisionResult result = softkey::RemoveSlot(slot);
  if (!result.ok) return Failed(result.message);
  std::printf("slot %s removed\n", index.c_str());
  // RemoveSlot may succeed with extra text in its message; anything other than "slot removed" is
  // passed on to standard error after the success line.
  if (result.message != "slot removed") std::fprintf(stderr, "ukeytool: %s\n", result.message.c_str());
  return 0;
}

}  // namespace ukeytool
