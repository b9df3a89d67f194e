// ukeytool token: puts certificates, keys and seals on a PKCS#11 token and lists what it holds.
#include <openssl/crypto.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

#include "platform/pkcs11/token.h"
#include "platform/pkcs11/token_key_operator.h"
#include "platform/softkey/device.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seseal.h"
#include "platform/softkey/text.h"
#include "tools/ukeytool/arguments.h"
#include "tools/ukeytool/commands.h"
#include "tools/ukeytool/tool_io.h"

namespace ukeytool {

namespace {

constexpr char kTokenHelp[] =
    "usage: ukeytool token list --module LIB [--token LABEL]\n"
    "       ukeytool token import --module LIB [--token LABEL] --pin-file F\n"
    "         (--slot SLOTDIR --slot-pin-file F | --cert FILE --key FILE) [--label TEXT]\n"
    "       ukeytool token write-seal --module LIB [--token LABEL] --pin-file F --id HEX --slot SLOTDIR\n"
    "\n"
    "Works on a PKCS#11 token reached through its module LIB (e.g. a smart card's or SoftHSM2's\n"
    "library); --token picks the token by label when the module shows several.\n"
    "  list        the token's certificates (with the id that pairs each with its key and seal),\n"
    "              the signing algorithms the module offers and the PIN state\n"
    "  import      stores a certificate and its private key on the token under one id, taken\n"
    "              from a software key slot (with the slot's seal and key information) or from\n"
    "              PEM or DER files (--key unencrypted PEM)\n"
    "  write-seal  stores the seal of a software key slot beside the token's certificate --id\n"
    "  --pin-file  the token's user PIN, first line of the file\n"
    "SM2 keys cannot be put on a token whose module offers no SM2; they are refused.\n";

// Seal files of a software key slot and the data objects they become on a token.
struct SealFile {
  // file is the name inside the slot folder, label the name of the token data object it becomes,
  // and maxSize the largest file that is read.
  const char* file;
  const char* label;
  size_t maxSize;
};
// WriteSealFiles walks these rows in order and stops at the first file that cannot be read or
// written, so objects for earlier rows may already be on the token.
constexpr SealFile kSealFiles[] = {
    {softkey::kSealDerFile, pkcs11::kSealDataLabel, softkey::kMaxSealSize},
    {softkey::kSealJsonFile, pkcs11::kSealJsonLabel, softkey::kMaxSmallFileSize},
    {softkey::kSealPictureFile, pkcs11::kSealPictureLabel, softkey::kMaxSealSize},
};

// Binds the token help text to the shared Usage, so every token usage error shows the token usage.
int Usage(const std::string& error) { return ukeytool::Usage(kTokenHelp, error); }

std::optional<softkey::Bytes> IdFromHex(const std::string& hex) {
  long length = 0;
  // OPENSSL_hexstr2buf turns text such as "0a1b" into the two bytes 0x0a 0x1b; text that is not
  // hexadecimal, or gives no bytes, yields nullopt with the OpenSSL error queue cleared.
  unsigned char* bytes = OPENSSL_hexstr2buf(hex.c_str(), &length);
  if (bytes == nullptr || length <= 0) {
    OPENSSL_free(bytes);
    softkey::ClearOpensslErrors();
    return std::nullopt;
  }
  softkey::Bytes id(bytes, bytes + length);
  OPENSSL_free(bytes);
  return id;
}

// The id a certificate gets on the token: the SHA-1 of its public key, as is usual.
softkey::Bytes IdOf(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A SHA-1 digest is 20 bytes, so each id from a readable certificate is 20 bytes long; if the
  // digest fails, the id is empty.
  if (X509_pubkey_digest(cert, EVP_sha1(), digest, &length) != 1) return {};
  return softkey::Bytes(digest, digest + length);
}

std::shared_ptr<pkcs11::Token> OpenToken(const Arguments& a, std::string& error) {
  // Module path and token label are passed as given; when Open fails, callers get null and error
  // holds its reason.
  return pkcs11::Token::Open({Option(a, "module"), Option(a, "token")}, &error);
}

// Logs in with the PIN of --pin-file; an error text or empty.
std::string LogIn(pkcs11::Token& token, const Arguments& a) {
  auto pin = ReadPin(Option(a, "pin-file"));
  // A missing or unreadable PIN file fails before the token is touched.
  if (!pin) return "cannot read the PIN file " + Option(a, "pin-file");
  int retries = -1;
  const int status = token.Login(*pin, &retries);
  // The PIN is wiped right after the login attempt, before the status is looked at.
  softkey::WipeString(*pin);
  if (status == 0) return {};
  // retries tells the tries left after a failed login: 0 means locked, 1 means one left; any other
  // value, including the -1 it starts with, gives the plain message.
  if (retries == 0) return "the token's PIN is locked";
  return retries == 1 ? "wrong token PIN (one try left before the PIN locks)" : "wrong token PIN";
}

softkey::X509Ptr ReadCertFile(const std::string& path) {
  auto bytes = softkey::ReadFileCapped(path, softkey::kMaxCertSize);
  if (!bytes) return nullptr;
  // DER is tried first; only when that fails is the same buffer parsed as PEM, and errors left by
  // a failed attempt are cleared either way.
  softkey::X509Ptr cert = softkey::CertFromDer(bytes->data(), bytes->size());
  if (!cert) {
    softkey::BioPtr bio(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())));
    cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  }
  softkey::ClearOpensslErrors();
  return cert;
}

softkey::PkeyPtr ReadKeyFile(const std::string& path) {
  auto bytes = softkey::ReadFileCapped(path, softkey::kMaxSmallFileSize);
  if (!bytes) return nullptr;
  softkey::BioPtr bio(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())));
  // Only PEM is parsed and no passphrase is supplied, so --key must be unencrypted PEM; the raw
  // key bytes are cleansed after parsing whether it succeeded or not.
  softkey::PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  OPENSSL_cleanse(bytes->data(), bytes->size());
  softkey::ClearOpensslErrors();
  return key;
}

// Copies a software key slot's seal files onto the token under `id`; an error text or empty.
std::string WriteSealFiles(pkcs11::Token& token, const softkey::Bytes& id, const std::string& slotDir,
                           bool withKeyInfo) {
  for (const SealFile& f : kSealFiles) {
    // Seal files the slot lacks are skipped, so a slot with only some of them copies just those.
    if (!softkey::FileExists(softkey::JoinPath(slotDir, f.file))) continue;
    auto bytes = softkey::ReadSlotFile(slotDir, f.file, f.maxSize);
    if (!bytes) return std::string("cannot read ") + softkey::JoinPath(slotDir, f.file);
    if (!token.WriteData(id, f.label, *bytes)) return std::string("the token did not take the data object ") + f.label;
  }
  // Key information is optional even when asked for: a missing or unreadable file is skipped, and
  // only a write the token refuses is an error.
  if (withKeyInfo) {
    if (auto info = softkey::ReadSlotFile(slotDir, softkey::kKeyInfoFile, softkey::kMaxSmallFileSize)) {
      if (!token.WriteData(id, pkcs11::kKeyInfoLabel, *info)) return "the token did not take the key information";
    }
  }
  return {};
}

int List(const Arguments& a) {
  std::string error;
  auto token = OpenToken(a, error);
  if (!token) return Failed(error);
  auto certificates = token->Certificates();
  std::printf("token %s: %zu certificate(s)\n", Printable(token->Label()).c_str(), certificates.size());
  std::string mechanisms;
  // Mechanism names are joined with ", "; an empty list prints "(none)".
  for (const std::string& m : token->SigningMechanisms()) mechanisms += (mechanisms.empty() ? "" : ", ") + m;
  std::printf("signing    %s\n", mechanisms.empty() ? "(none)" : mechanisms.c_str());
  std::printf("SM2        %s\n", pkcs11::kNoSm2OnToken);
  const pkcs11::PinState pin = token->ReadPinState();
  // The checks run in order, so a locked PIN is reported as locked even when the other flags are
  // set too.
  std::printf("PIN        %s\n", pin.locked     ? "locked"
                                 : pin.finalTry ? "one try left"
                                 : pin.countLow ? "a wrong PIN was given since the last good one"
                                                : "ready");
  for (size_t i = 0; i < certificates.size(); ++i) {
    const pkcs11::TokenCertificate& c = certificates[i];
    std::printf("[%zu] %s\n", i, Printable(softkey::HolderName(c.cert.get())).c_str());
    std::printf("    id         %s\n", pkcs11::HexId(c.id).c_str());
    std::printf("    label      %s\n", Printable(c.label).c_str());
    if (softkey::IsSm2Cert(c.cert.get())) std::printf("    note       %s\n", pkcs11::kNoSm2OnToken);
    std::string seal = "(none)";
    bool failed = false;
    // The electronic seal object is looked up first and the JSON record only when it is absent;
    // failed is shared by both reads, so a read error on either shows the seal as unreadable.
    if (auto der = token->ReadData(c.id, pkcs11::kSealDataLabel, &failed)) {
      softkey::SESeal parsed;
      seal = softkey::ParseSeal(der->data(), der->size(), parsed) ? parsed.info.name + " (electronic seal)"
                                                                  : "(damaged electronic seal)";
    } else if (token->ReadData(c.id, pkcs11::kSealJsonLabel, &failed)) {
      seal = "seal picture record";
    }
    std::printf("    seal       %s\n", Printable(failed ? "(unreadable)" : seal).c_str());
  }
  return 0;
}

int Import(const Arguments& a) {
  const bool fromSlot = a.options.count("slot") != 0;
  // Exactly one source must be given: fromSlot must differ from whether --cert or --key appears,
  // so --slot with --cert is refused; a slot also needs --slot-pin-file, and files need both
  // --cert and --key.
  if (fromSlot == (a.options.count("cert") != 0 || a.options.count("key") != 0) ||
      (fromSlot && !a.options.count("slot-pin-file")) ||
      (!fromSlot && (!a.options.count("cert") || !a.options.count("key")))) {
    return Usage("import needs --slot and --slot-pin-file, or --cert and --key");
  }
  softkey::X509Ptr cert;
  softkey::PkeyPtr key;
  const std::string slotDir = Option(a, "slot");
  if (fromSlot) {
    cert = softkey::ReadSlotCert(slotDir);
    auto encrypted = softkey::ReadSlotFile(slotDir, softkey::kKeyFile, softkey::kMaxSmallFileSize);
    auto slotPin = ReadPin(Option(a, "slot-pin-file"));
    if (!cert || !encrypted) return Failed("no readable certificate and key in " + slotDir);
    if (!slotPin) return Failed("cannot read the PIN file " + Option(a, "slot-pin-file"));
    // The slot's key file is decrypted with the slot PIN; a wrong PIN yields no key and the import
    // stops.
    key = softkey::DecryptPrivateKey(*encrypted, *slotPin);
    softkey::WipeString(*slotPin);
    if (!key) return Failed("the slot PIN does not open the key of " + slotDir);
  } else {
    cert = ReadCertFile(Option(a, "cert"));
    if (!cert) return Failed("no certificate (PEM or DER) in " + Option(a, "cert"));
    key = ReadKeyFile(Option(a, "key"));
    if (!key) return Failed("no unencrypted PEM private key in " + Option(a, "key"));
  }
  // The key must match the certificate's public key, and SM2 on either side is refused, both
  // before the token is opened, so these failures never cost a token login.
  if (EVP_PKEY_eq(key.get(), X509_get0_pubkey(cert.get())) != 1) {
    softkey::ClearOpensslErrors();
    return Failed("the key does not belong to the certificate");
  }
  if (softkey::IsSm2Cert(cert.get()) || EVP_PKEY_is_a(key.get(), "SM2")) return Failed(pkcs11::kNoSm2OnToken);
  std::string error;
  auto token = OpenToken(a, error);
  if (!token) return Failed(error);
  error = LogIn(*token, a);
  if (!error.empty()) return Failed(error);
  // The id is derived from the certificate's public key, so importing the same certificate again
  // gives the same id.
  const softkey::Bytes id = IdOf(cert.get());
  std::string label = Option(a, "label");
  // Without --label, the certificate's holder name labels the stored objects.
  if (label.empty()) label = softkey::HolderName(cert.get());
  if (!token->StoreKeyAndCertificate(key.get(), cert.get(), id, label, &error)) return Failed(error);
  // Seal files and key information are copied only from a slot; a --cert and --key import has none
  // to copy.
  if (fromSlot) {
    error = WriteSealFiles(*token, id, slotDir, true);
    if (!error.empty()) return Failed(error);
  }
  std::printf("stored on token %s with id %s\n", Printable(token->Label()).c_str(), pkcs11::HexId(id).c_str());
  return 0;
}

int WriteSeal(const Arguments& a) {
  if (!a.options.count("id") || !a.options.count("slot")) return Usage("write-seal needs --id and --slot");
  auto id = IdFromHex(Option(a, "id"));
  if (!id) return Usage("--id must be hexadecimal");
  std::string error;
  auto token = OpenToken(a, error);
  if (!token) return Failed(error);
  // The id must already name a certificate on the token; this is checked before login, so an
  // unknown id never spends a PIN try.
  bool known = false;
  for (const auto& c : token->Certificates()) known = known || c.id == *id;
  if (!known) return Failed("the token has no certificate with id " + Option(a, "id"));
  error = LogIn(*token, a);
  if (!error.empty()) return Failed(error);
  // Key information is left out here; only the slot's seal files are written beside the
  // certificate.
  error = WriteSealFiles(*token, *id, Option(a, "slot"), false);
  if (!error.empty()) return Failed(error);
  std::printf("seal stored beside certificate %s\n", Option(a, "id").c_str());
  return 0;
}

}  // namespace

int RunToken(const std::vector<std::string>& args) {
  // args[0] is the subcommand; a bare "token" is a usage error, while "token --help" or "-h"
  // prints the help and exits 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    if (args.empty()) return Usage("token needs a subcommand");
    std::fputs(kTokenHelp, stdout);
    return 0;
  }
  std::string error;
  // Options are parsed from the words after the subcommand, and one option set serves all three
  // subcommands; each subcommand checks its own combination.
  auto a = ParseArguments({args.begin() + 1, args.end()},
                          {"module", "token", "pin-file", "slot", "slot-pin-file", "cert", "key", "label", "id"}, error);
  if (!a) return Usage(error);
  if (a->help) {
    std::fputs(kTokenHelp, stdout);
    return 0;
  }
  // No positional words are allowed after the subcommand.
  if (!a->positional.empty()) return Usage("unexpected argument \"" + a->positional[0] + "\"");
  if (Option(*a, "module").empty()) return Usage("--module names the token's PKCS#11 module");
  const std::string& sub = args[0];
  // Every subcommand but list needs --pin-file, and this is checked before the name is matched, so
  // "token foo --module X" reports "foo needs --pin-file" instead of an unknown subcommand.
  if (sub != "list" && !a->options.count("pin-file")) return Usage(sub + " needs --pin-file");
  if (sub == "list") return List(*a);
  if (sub == "import") return Import(*a);
  if (sub == "write-seal") return WriteSeal(*a);
  return Usage("unknown token subcommand \"" + sub + "\"");
}

}  // namespace ukeytool
