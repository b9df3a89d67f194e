/*
 * Runs three ukeytool commands: create adds a slot to a key device folder, ca create makes a
 * certificate authority, and unlock gives a slot its PIN tries back. Each parses its words with
 * ParseArguments and prints its help for --help. Argument errors go to Usage with that help, and
 * other failures go to Failed. The real work is left to one softkey call: CreateSlot,
 * CreateAuthority or UnlockSlot. Success prints one line and returns 0.
 */
#include "tools/ukeytool/commands.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/gdi/image_file.h"
#include "platform/os/codepage.h"
#include "platform/picture/seal_picture.h"
#include "platform/picture/seal_picture_check.h"
#include "platform/softkey/cert_parser.h"
#include "platform/softkey/device.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/pin_guard.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/provision.h"
#include "platform/softkey/seseal.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"
#include "tools/ukeytool/arguments.h"
#include "tools/ukeytool/tool_io.h"

namespace ukeytool {

namespace {

// Help for create, printed for --help and passed to Usage with each argument error.
constexpr char kCreateHelp[] =
    "usage: ukeytool create DIR --algo rsa|ec|sm2 --subject \"/CN=.../O=...\" --pin-file F\n"
    "         [--admin-pin-file F] [--days N] [--retries N] [--keytype standard|gass|skf_kfx]\n"
    "         [--key-id TEXT] [--seal-name S --seal-type T --seal-code C\n"
    "          (--seal-picture FILE.bmp|png | --seal-picture-rle FILE) [--seal-size-mm W,H]]\n"
    "         [--platform-code P] [--key-time EPOCH] [--issuer CADIR] [--kdf-iterations N]\n"
    "         [--min-pin-length N]\n"
    "\n"
    "Adds a slot to the key device folder DIR (created when missing): a signing certificate and\n"
    "an encryption certificate with their keys, the keys encrypted with the PIN read from the\n"
    "first line of --pin-file (at least 6 characters unless --min-pin-length says otherwise).\n"
    "Without --issuer the certificates are self-signed, and a\n"
    "verifier trusts them only when told to trust each one.\n"
    "  --issuer          a certificate authority folder (ukeytool ca create): it signs both\n"
    "                    certificates and makes the sm2 slot's electronic seal; an sm2 slot\n"
    "                    needs an sm2 authority, rsa and ec slots an rsa or ec one\n"
    "  --admin-pin-file  administrator PIN that can unlock the slot after too many wrong PINs;\n"
    "                    without it a locked slot stays locked\n"
    "  --days            certificate and seal validity (default 730)\n"
    "  --retries         wrong PINs allowed before the slot locks (default 5)\n"
    "  --keytype         the key kind reported in the key information (default standard)\n"
    "  --key-id          value of the certificate extension 2.16.156.112548\n"
    "  --seal-name, --seal-type, --seal-code, --seal-picture\n"
    "                    the seal on the slot: sm2 slots get an electronic seal, rsa and ec slots\n"
    "                    a seal picture record; a BMP or PNG picture is converted to the\n"
    "                    run-length form, --seal-picture-rle takes one already converted\n"
    "  --seal-size-mm    printed seal size in millimetres (default 40,40)\n"
    "  --platform-code   platform code of an sm2 seal (empty or 000000: seal held on the key)\n"
    "  --key-time        sets the key device's clock (seconds since 1970; 0 = no clock)\n"
    "  --kdf-iterations  PBKDF2 iterations protecting the keys (default 600000, at least 10000)\n"
    "  --min-pin-length  the shortest PIN the slot accepts, now and in ukeytool passwd\n"
    "                    (default 6)\n";

// Help for ca create. Its example shows the order: make the authority first, then a slot issued
// from it, then verify with the authority's certificate trusted.
constexpr char kCaHelp[] =
    "usage: ukeytool ca create CADIR --algo rsa|ec|sm2 --subject \"/CN=.../O=...\" [--days N]\n"
    "\n"
    "Makes a small certificate authority in CADIR: ca-cert.der (its self-signed CA certificate)\n"
    "and ca-key.pem (its key, stored unencrypted: keep the folder private). Then issue a key\n"
    "device's certificates from it, and trust it when verifying:\n"
    "\n"
    "  ukeytool ca create ca --algo sm2 --subject \"/CN=Example CA/O=Example\"\n"
    "  ukeytool create ukey --algo sm2 --subject \"/CN=Li/O=Example\" --pin-file pin \\\n"
    "      --issuer ca --seal-name ... --seal-type ... --seal-code ... --seal-picture seal.bmp\n"
    "  sealcad verify drawing.dxf --trust ca/ca-cert.der\n"
    "\n"
    "  --days  validity of the CA certificate (default 3650)\n";

// Help for unlock, including the administrator PIN's own attempt counter.
constexpr char kUnlockHelp[] =
    "usage: ukeytool unlock DIR INDEX --admin-pin-file F\n"
    "\n"
    "Gives slot INDEX all its PIN tries back when F holds the slot's administrator PIN.\n"
    "The administrator PIN has its own counter of 10 attempts; a wrong one spends an attempt,\n"
    "a right one gives them all back. When none is left the administrator PIN is locked for\n"
    "good and the slot must be made anew (ukeytool create).\n";


// Reads the seal picture options into the slot options; returns an error text or empty.
std::string ReadSealPicture(const Arguments& a, softkey::SlotOptions& o) {
  // An option given with an empty value counts as not given.
  std::string file = Option(a, "seal-picture");
  std::string rle = Option(a, "seal-picture-rle");
  if (!file.empty() && !rle.empty()) return "give either --seal-picture or --seal-picture-rle";
  if (file.empty() && rle.empty()) return "a seal needs --seal-picture or --seal-picture-rle";
  // Both sources end as a run-length picture, so the type is RLE either way.
  o.sealPictureType = "RLE";
  if (!rle.empty()) {
    // The read is capped at the size of the seal record's picture field, and a larger file fails
    // just like an unreadable one.
    auto bytes = softkey::ReadFileCapped(rle, picture::kSealPictureFieldSize);
    if (!bytes) return "cannot read the run-length picture " + rle + " (or it is larger than 51200 bytes)";
    o.sealPicture = *bytes;
    // The check's text is the function's result, empty when the picture is acceptable.
    return picture::CheckRunLengthPicture(o.sealPicture);
  }
  // BMP and PNG pictures are turned into the run-length form that seal records carry.
  platform::gdi::Bitmap bitmap;
  std::string reason;
  if (!platform::gdi::LoadImageFile(file, bitmap, &reason)) return "cannot read the seal picture: " + reason;
  std::vector<std::uint8_t> encoded;
  // Conversion fails with its reason unless it returns kPictureOk.
  if (picture::EncodeSealBitmap(picture::kSealPictureTag, bitmap, encoded, &reason) != picture::kPictureOk) {
    return "cannot convert the seal picture: " + reason;
  }
  o.sealPicture.assign(encoded.begin(), encoded.end());
  // The converted picture is checked the same way as one given in run-length form.
  return picture::CheckRunLengthPicture(o.sealPicture);
}

}  // namespace

int RunCreate(const std::vector<std::string>& args) {
  std::string error;
  auto a = ParseArguments(args,
                          {"algo", "subject", "pin-file", "admin-pin-file", "days", "retries", "keytype", "key-id",
                           "seal-name", "seal-type", "seal-code", "seal-picture", "seal-picture-rle", "seal-size-mm",
                           "platform-code", "key-time", "issuer", "kdf-iterations", "min-pin-length"},
                          error);
  // Parse errors such as an unknown or repeated option go to Usage; --help is honoured only when
  // the line parses.
  if (!a) return Usage(kCreateHelp, error);
  if (a->help) {
    std::fputs(kCreateHelp, stdout);
    return 0;
  }
  if (a->positional.size() != 1) return Usage(kCreateHelp, "create needs exactly one key device folder");
  for (const char* required : {"algo", "subject", "pin-file"}) {
    // The three options create cannot do without; the first one missing is named.
    if (!a->options.count(required)) return Usage(kCreateHelp, std::string("missing --") + required);
  }
  softkey::SlotOptions o;
  o.algorithm = Option(*a, "algo");
  o.subject = Option(*a, "subject");
  // IntegerOption checks each bound, and a missing option takes its default. All are read before
  // any is checked, and each failure overwrites error, so the message shown is that of the last
  // failing option.
  auto days = IntegerOption(*a, "days", 730, 1, 36500, error);
  auto retries = IntegerOption(*a, "retries", 5, 1, 99, error);
  auto iterations = IntegerOption(*a, "kdf-iterations", softkey::kDefaultKdfIterations, softkey::kMinKdfIterations,
                                  100000000, error);
  auto keyTime = IntegerOption(*a, "key-time", 0, 0, 253402300799LL, error);
  auto minPin = IntegerOption(*a, "min-pin-length", softkey::kDefaultMinPinLength, 1, 64, error);
  if (!days || !retries || !iterations || !keyTime || !minPin) return Usage(kCreateHelp, error);
  o.minPinLength = static_cast<int>(*minPin);
  o.days = static_cast<int>(*days);
  o.retries = static_cast<int>(*retries);
  o.kdfIterations = static_cast<int>(*iterations);
  // key-time and keytype are set only when given, so otherwise SlotOptions keeps its own defaults.
  if (a->options.count("key-time")) o.keyTime = *keyTime;
  if (a->options.count("keytype")) o.keyType = Option(*a, "keytype");
  o.keyId = Option(*a, "key-id");
  o.issuerDir = Option(*a, "issuer");
  o.platformCode = Option(*a, "platform-code");
  auto pin = ReadPin(Option(*a, "pin-file"));
  if (!pin) return Failed("cannot read the PIN file");
  o.pin = *pin;
  // The PIN now lives in o.pin, and the copy that was read is wiped at once.
  softkey::WipeString(*pin);
  if (a->options.count("admin-pin-file")) {
    auto admin = ReadPin(Option(*a, "admin-pin-file"));
    // Unlike the PIN file, an empty administrator PIN file is refused here.
    if (!admin || admin->empty()) return Failed("cannot read the administrator PIN file, or it is empty");
    o.adminPin = *admin;
    softkey::WipeString(*admin);
  }
  o.sealName = Option(*a, "seal-name");
  o.sealType = Option(*a, "seal-type");
  o.sealCode = Option(*a, "seal-code");
  // Any seal option asks for a whole seal: a name and one picture source. Type and code are not
  // demanded here. --seal-size-mm alone does not count, and it is then ignored.
  bool anySeal = !o.sealName.empty() || !o.sealType.empty() || !o.sealCode.empty() ||
                 a->options.count("seal-picture") || a->options.count("seal-picture-rle");
  if (anySeal) {
    if (o.sealName.empty()) return Usage(kCreateHelp, "a seal needs --seal-name");
    std::string problem = ReadSealPicture(*a, o);
    if (!problem.empty()) return Failed(problem);
    std::string size = Option(*a, "seal-size-mm");
    if (!size.empty()) {
      unsigned w = 0, h = 0;
      char extra = 0;
      // sscanf returns 2 only when nothing follows the height. "40,40" gives 2, "40,40mm" gives 3
      // and "40" gives 1, and only the first is accepted.
      if (std::sscanf(size.c_str(), "%u,%u%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 1000 || h > 1000) {
        return Usage(kCreateHelp, "--seal-size-mm needs W,H in millimetres (1 to 1000)");
      }
      o.sealWidthMm = w;
      o.sealHeightMm = h;
    }
  }
  softkey::ProvisionResult r = softkey::CreateSlot(a->positional[0], o);
  // The PINs in the options are wiped whether or not the slot was made.
  softkey::WipeString(o.pin);
  softkey::WipeString(o.adminPin);
  if (!r.ok) return Failed(r.message);
  // On success the folder that CreateSlot reports is printed, and 0 is returned.
  std::printf("created %s\n", r.dir.c_str());
  return 0;
}

// ca create takes one folder and both --algo and --subject; only --days has a default, 3650.
int RunCaCreate(const std::vector<std::string>& args) {
  std::string error;
  auto a = ParseArguments(args, {"algo", "subject", "days"}, error);
  if (!a) return Usage(kCaHelp, error);
  if (a->help) {
    std::fputs(kCaHelp, stdout);
    return 0;
  }
  if (a->positional.size() != 1) return Usage(kCaHelp, "ca create needs exactly one folder");
  if (!a->options.count("algo") || !a->options.count("subject")) return Usage(kCaHelp, "missing --algo or --subject");
  auto days = IntegerOption(*a, "days", 3650, 1, 36500, error);
  if (!days) return Usage(kCaHelp, error);
  softkey::AuthorityOptions o;
  o.algorithm = Option(*a, "algo");
  o.subject = Option(*a, "subject");
  o.days = static_cast<int>(*days);
  // CreateAuthority does the work, and its message is shown when it fails.
  softkey::ProvisionResult r = softkey::CreateAuthority(a->positional[0], o);
  if (!r.ok) return Failed(r.message);
  std::printf("created %s\n", r.dir.c_str());
  return 0;
}

int RunUnlock(const std::vector<std::string>& args) {
  std::string error;
  auto a = ParseArguments(args, {"admin-pin-file"}, error);
  if (!a) return Usage(kUnlockHelp, error);
  if (a->help) {
    std::fputs(kUnlockHelp, stdout);
    return 0;
  }
  if (a->positional.size() != 2 || !a->options.count("admin-pin-file")) {
    return Usage(kUnlockHelp, "unlock needs DIR, INDEX and --admin-pin-file");
  }
  const std::string& indexText = a->positional[1];
  // At most six digits, so stoul cannot overflow. An index of "3" on a device with two slots
  // passes here and fails against the slot count below.
  if (indexText.empty() || indexText.size() > 6 || indexText.find_first_not_of("0123456789") != std::string::npos) {
    return Usage(kUnlockHelp, "INDEX must be a slot number");
  }
  // Slots are numbered by their place in the list that ListSlotDirs returns.
  auto slots = softkey::ListSlotDirs(a->positional[0]);
  size_t index = std::stoul(indexText);
  if (index >= slots.size()) return Failed("the key device has no slot " + indexText);
  auto admin = ReadPin(Option(*a, "admin-pin-file"));
  if (!admin) return Failed("cannot read the administrator PIN file");
  int left = -1;
  // left receives the administrator attempts remaining, which are shown after a wrong PIN.
  int status = softkey::UnlockSlot(slots[index], *admin, &left);
  softkey::WipeString(*admin);
  switch (status) {
    case softkey::kOk:
      std::printf("slot %zu unlocked\n", index);
      return 0;
    case softkey::kWrongPin:
      return Failed("wrong administrator PIN; " + std::to_string(left) + " attempts left before it locks");
    case softkey::kSlotLocked:
      return Failed("the administrator PIN of slot " + indexText +
                    " is locked after too many wrong attempts; make the slot anew with ukeytool create");
    // kSlotCorrupt is the status for a slot with no administrator PIN.
    case softkey::kSlotCorrupt:
      return Failed("slot " + indexText + " has no administrator PIN; it stays locked");
    // Any other status is reported as a failure to write the retry counter.
    default:
      return Failed("cannot write the retry counter of slot " + indexText);
  }
}

}  // namespace ukeytool
