/*
 * Builds test issuing authorities and new key slots on disk. CreateAuthority generates a key and a
 * self-signed CA certificate and writes both into a folder. CreateSlot validates SlotOptions and,
 * if asked, loads such an authority. It then generates a signing and an encryption key pair and
 * issues both certificates through MakeCert at one shared time. Next it encrypts the private keys
 * under the PIN and, for SM2, builds an electronic seal. Everything is written into a temporary
 * folder that is renamed into place. RemoveSlot renames a slot away before deleting it.
 */
#include "platform/softkey/provision.h"

#include <json/json.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/picture/seal_picture_check.h"
#include "platform/softkey/device.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/pin_guard.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seseal.h"
#include "platform/softkey/sm2.h"

namespace softkey {

namespace {

using NamePtr = std::unique_ptr<X509_NAME, OsslDeleter<X509_NAME_free>>;

inline constexpr char kKeyIdOid[] = "2.16.156.112548";

// Failures carry no folder, so dir is left empty.
ProvisionResult Fail(std::string message) { return ProvisionResult{false, std::move(message), {}}; }

bool AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context names issuer and subject so extensions such as the authority key identifier can
  // read the issuer's key id. The caller keeps ownership of both certificates.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Stores the key id under kKeyIdOid as a non-critical extension whose octets are a UTF8String with
// a one-byte length. CheckSlotOptions caps keyId at 100 bytes, below the 128 where a one-byte DER
// length no longer fits. Object, string and extension are freed at the end whichever step failed.
bool AddKeyIdExt(X509* cert, const std::string& keyId) {
  Bytes value;
  value.push_back(0x0C);  // UTF8String with a one-byte length: the 2-byte header readers skip
  value.push_back(static_cast<unsigned char>(keyId.size()));
  value.insert(value.end(), keyId.begin(), keyId.end());
  ASN1_OBJECT* obj = OBJ_txt2obj(kKeyIdOid, 1);
  ASN1_OCTET_STRING* data = ASN1_OCTET_STRING_new();
  bool ok = obj != nullptr && data != nullptr && ASN1_OCTET_STRING_set(data, value.data(), static_cast<int>(value.size()));
  X509_EXTENSION* ext = ok ? X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, data) : nullptr;
  ok = ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  ASN1_OCTET_STRING_free(data);
  ASN1_OBJECT_free(obj);
  return ok;
}

enum class CertKind { kAuthority, kSigning, kEncryption };

// Validity runs from a minute before `issued` for `days` days, so that certificates and a seal
// made together carry the same times to the second.
X509Ptr MakeCert(EVP_PKEY* key, X509_NAME* subject, std::time_t issued, int days, X509* issuerCert, EVP_PKEY* issuerKey,
                 CertKind kind, const std::string& keyId) {
  X509Ptr cert(X509_new());
  unsigned char serial[16];
  if (!cert || RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // Clearing the top bit keeps the DER integer positive. Setting 0x10 makes the first byte
  // non-zero, so the serial keeps all 16 bytes: 0x05 becomes 0x15, and 0xFF becomes 0x7F.
  serial[0] &= 0x7F;
  serial[0] |= 0x10;  // positive and always 16 bytes long
  BignumPtr bn(BN_bin2bn(serial, sizeof serial, nullptr));
  AsnIntegerPtr sn(BN_to_ASN1_INTEGER(bn.get(), nullptr));
  // With no issuer the certificate is self-signed. It serves as its own issuer for extensions and
  // is signed with its own key.
  X509* issuer = issuerCert != nullptr ? issuerCert : cert.get();
  // Version value 2 means X.509 v3. With issued T and 730 days, notBefore is T − 60 s and notAfter
  // is T + 63,072,000 s, the same end CreateSlot gives a seal.
  bool ok = sn && X509_set_version(cert.get(), 2) && X509_set_serialNumber(cert.get(), sn.get()) &&
            X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, -60, &issued) &&
            X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, &issued) &&
            X509_set_subject_name(cert.get(), subject) &&
            X509_set_issuer_name(cert.get(), issuerCert != nullptr ? X509_get_subject_name(issuerCert) : subject) &&
            X509_set_pubkey(cert.get(), key) && AddExt(cert.get(), issuer, NID_subject_key_identifier, "hash");
  if (!ok) return nullptr;
  // The authority key identifier goes only into issued certificates. A failure here is carried
  // into the switch through ok.
  if (issuerCert != nullptr) ok = AddExt(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
  switch (kind) {
    case CertKind::kAuthority:
      ok = ok && AddExt(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE") &&
           AddExt(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
      break;
    case CertKind::kSigning:
      ok = ok && AddExt(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") &&
           AddExt(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,nonRepudiation");
      break;
    case CertKind::kEncryption:
      ok = ok && AddExt(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") &&
           AddExt(cert.get(), issuer, NID_key_usage,
                  EVP_PKEY_is_a(key, "RSA") ? "critical,keyEncipherment,dataEncipherment" : "critical,keyAgreement");
      break;
  }
  if (ok && !keyId.empty()) ok = AddKeyIdExt(cert.get(), keyId);
  // Signing comes after every extension is added, since any later change would invalidate the
  // signature.
  if (!ok || !SignCertificate(cert.get(), issuerKey != nullptr ? issuerKey : key)) {
    ClearOpensslErrors();
    return nullptr;
  }
  return cert;
}

bool LoadAuthority(const std::string& dir, X509Ptr& cert, PkeyPtr& key) {
  // The DER certificate and the unencrypted PEM key must both be readable. The key must also equal
  // the certificate's public key, or the authority is refused.
  cert = ReadSlotCert(dir, kAuthorityCertFile);
  auto pem = ReadFileCapped(JoinPath(dir, kAuthorityKeyFile), kMaxSmallFileSize);
  if (!cert || !pem) return false;
  BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  ClearOpensslErrors();
  return key && EVP_PKEY_eq(key.get(), X509_get0_pubkey(cert.get())) == 1;
}

bool ValidAlgorithm(const std::string& a) { return a == "rsa" || a == "ec" || a == "sm2"; }

bool WriteKeyInfo(const std::string& dir, const SlotOptions& o) {
  Json::Value info(Json::objectValue);
  info["keytype"] = o.keyType;
  if (!o.keyId.empty()) info["keyid"] = o.keyId;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  // An empty indentation writes the JSON on a single line.
  return WriteFileAtomic(JoinPath(dir, kKeyInfoFile), Json::writeString(writer, info));
}

bool WriteSealJson(const std::string& dir, const SlotOptions& o) {
  Json::Value seal(Json::objectValue);
  seal["name"] = o.sealName;
  seal["code"] = o.sealCode;
  seal["typeName"] = o.sealType;
  seal["pictureType"] = o.sealPictureType;
  seal["widthMm"] = o.sealWidthMm;
  seal["heightMm"] = o.sealHeightMm;
  Json::StreamWriterBuilder writer;
  // Non-SM2 seals are kept as this JSON plus the raw picture file. The keys written here are the
  // ones FillSealPictureRecord parses back.
  return WriteFileAtomic(JoinPath(dir, kSealJsonFile), Json::writeString(writer, seal) + "\n") &&
         WriteFileAtomic(JoinPath(dir, kSealPictureFile), o.sealPicture);
}

// Returns the first problem as a message, or an empty string when every option is acceptable. PIN
// maxima are in bytes (64), while the minimum is compared with PinLength's count.
std::string CheckSlotOptions(const SlotOptions& o) {
  if (!ValidAlgorithm(o.algorithm)) return "algorithm must be rsa, ec or sm2";
  if (o.minPinLength < 1 || o.minPinLength > 64) return "the minimum PIN length must lie between 1 and 64";
  if (o.pin.size() > 64) return "the PIN must have at most 64 bytes";
  if (static_cast<int>(PinLength(o.pin)) < o.minPinLength) {
    return "the PIN must have at least " + std::to_string(o.minPinLength) + " characters";
  }
  if (o.adminPin.size() > 64) return "the administrator PIN must have at most 64 bytes";
  if (o.days < 1 || o.days > 36500) return "days must lie between 1 and 36500";
  if (o.retries < 1 || o.retries > 99) return "retries must lie between 1 and 99";
  if (o.keyType != "standard" && o.keyType != "gass" && o.keyType != "skf_kfx") {
    return "key type must be standard, gass or skf_kfx";
  }
  if (o.keyId.size() > 100) return "the key id must have at most 100 bytes";
  if (o.kdfIterations < kMinKdfIterations) return "the key derivation needs at least 10000 iterations";
  if (o.platformCode.size() > 31) return "the platform code must have at most 31 bytes";
  if (o.sealName.size() > 255 || o.sealType.size() > 255 || o.sealCode.size() > 255) {
    return "seal name, type and code must have at most 255 bytes each";
  }
  if (!o.sealName.empty()) {
    if (o.sealPicture.empty()) return "a seal needs a picture";
    // Only SM2 slots embed the picture in a DER seal. Other algorithms store it beside JSON, must
    // use a run-length picture, and have it checked here.
    if (o.algorithm != "sm2" && o.sealPictureType != "RLE") {
      return "seals of rsa and ec slots need a run-length picture";
    }
    if (o.sealPictureType == "RLE") {
      std::string problem = picture::CheckRunLengthPicture(o.sealPicture);
      if (!problem.empty()) return problem;
    }
  }
  return {};
}

// unlink and rmdir errors are ignored: absent files are skipped, and rmdir leaves the folder if
// anything outside this list remains in it.
void RemoveTree(const std::string& dir) {
  // Only our own temporary folder with flat files is ever removed.
  for (const char* f : {kCertFile, kEncCertFile, kKeyFile, kEncKeyFile, kRetriesFile, kRetriesMaxFile, kAdminPinFile,
                        kAdminRetriesFile, kKeyInfoFile, kSealDerFile, kSealJsonFile, kSealPictureFile, kPinMinLengthFile,
                        kLockFile}) {
    ::unlink(JoinPath(dir, f).c_str());
  }
  ::rmdir(dir.c_str());
}

}  // namespace

X509_NAME* ParseSubject(const std::string& subject) {
  // Needs a leading slash and at least one character after it. "/CN=a/O=b" splits into "CN=a" and
  // "O=b". Each part needs a non-empty field and value, so "/CN=a/" or "/=a" returns null.
  if (subject.size() < 2 || subject[0] != '/') return nullptr;
  NamePtr name(X509_NAME_new());
  size_t pos = 1;
  // Looping while pos ≤ size still reads the last part, which has no slash after it. For
  // "/CN=a/O=b" pos then becomes 10 and the loop ends.
  while (pos <= subject.size()) {
    size_t next = subject.find('/', pos);
    if (next == std::string::npos) next = subject.size();
    std::string part = subject.substr(pos, next - pos);
    size_t eq = part.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == part.size()) return nullptr;
    std::string field = part.substr(0, eq);
    std::string value = part.substr(eq + 1);
    if (X509_NAME_add_entry_by_txt(name.get(), field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()),
                                   -1, 0) != 1) {
      ClearOpensslErrors();
      return nullptr;
    }
    pos = next + 1;
  }
  // Ownership passes to the caller, who must free the name. Both creators wrap it in NamePtr.
  return name.release();
}

ProvisionResult CreateAuthority(const std::string& caDir, const AuthorityOptions& o) {
  if (!ValidAlgorithm(o.algorithm)) return Fail("algorithm must be rsa, ec or sm2");
  if (o.days < 1 || o.days > 36500) return Fail("days must lie between 1 and 36500");
  NamePtr subject(ParseSubject(o.subject));
  if (!subject) return Fail("subject must look like /CN=name/O=organisation");
  // An existing certificate file stops creation, so a second run never overwrites an authority.
  if (FileExists(JoinPath(caDir, kAuthorityCertFile))) return Fail("an authority already exists in " + caDir);
  if (!IsDirectory(caDir) && ::mkdir(caDir.c_str(), 0700) != 0) return Fail("cannot create folder " + caDir);
  PkeyPtr key = GenerateKey(o.algorithm);
  X509Ptr cert = key ? MakeCert(key.get(), subject.get(), std::time(nullptr), o.days, nullptr, nullptr, CertKind::kAuthority, {}) : nullptr;
  if (!cert) return Fail("cannot make the authority certificate");
  BioPtr bio(BIO_new(BIO_s_mem()));
  char* pem = nullptr;
  long pemLen = 0;
  // With a null cipher the authority key is written as unencrypted PKCS#8 PEM. Its file gets mode
  // 0600 below.
  if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      (pemLen = BIO_get_mem_data(bio.get(), &pem)) <= 0) {
    return Fail("cannot encode the authority key");
  }
  if (!WriteFileAtomic(JoinPath(caDir, kAuthorityKeyFile), pem, static_cast<size_t>(pemLen), 0600) ||
      !WriteFileAtomic(JoinPath(caDir, kAuthorityCertFile), CertToDer(cert.get()), 0644)) {
    return Fail("cannot write the authority files in " + caDir);
  }
  return ProvisionResult{true, "authority created", caDir};
}

ProvisionResult CreateSlot(const std::string& deviceDir, const SlotOptions& o) {
  std::string problem = CheckSlotOptions(o);
  if (!problem.empty()) return Fail(problem);
  NamePtr subject(ParseSubject(o.subject));
  if (!subject) return Fail("subject must look like /CN=name/O=organisation");
  X509Ptr caCert;
  PkeyPtr caKey;
  if (!o.issuerDir.empty() && !LoadAuthority(o.issuerDir, caCert, caKey)) {
    return Fail("cannot read the issuing authority in " + o.issuerDir);
  }
  // The certificate's signature algorithm is what tells the system to make an SM2 electronic
  // signature or a CMS one, so an authority can only issue certificates of its own family.
  if (caKey && IsSm2Key(caKey.get()) != (o.algorithm == "sm2")) {
    return Fail(o.algorithm == "sm2" ? "an sm2 slot needs an sm2 issuing authority"
                                     : "rsa and ec slots need an rsa or ec issuing authority");
  }
  if (!IsDirectory(deviceDir) && ::mkdir(deviceDir.c_str(), 0700) != 0) return Fail("cannot create folder " + deviceDir);

  PkeyPtr key = GenerateKey(o.algorithm);
  // The encryption pair is generated separately from the signing pair, with the same algorithm.
  PkeyPtr encKey = GenerateKey(o.algorithm);
  if (!key || !encKey) return Fail("cannot generate the key pairs");
  // One timestamp feeds both certificates and the seal, so their validity periods agree to the
  // second.
  const std::time_t issued = std::time(nullptr);
  X509Ptr cert = MakeCert(key.get(), subject.get(), issued, o.days, caCert.get(), caKey.get(), CertKind::kSigning, o.keyId);
  X509Ptr encCert =
      MakeCert(encKey.get(), subject.get(), issued, o.days, caCert.get(), caKey.get(), CertKind::kEncryption, {});
  if (!cert || !encCert) return Fail("cannot make the certificates");
  Bytes p8 = EncryptPrivateKey(key.get(), o.pin, o.kdfIterations);
  Bytes encP8 = EncryptPrivateKey(encKey.get(), o.pin, o.kdfIterations);
  if (p8.empty() || encP8.empty()) return Fail("cannot encrypt the private keys");

  Bytes seal;
  if (!o.sealName.empty() && o.algorithm == "sm2") {
    SealInfo info;
    info.code = o.sealCode;
    info.kind = o.sealKind;
    info.name = o.sealName;
    info.certs.push_back(CertToDer(cert.get()));
    info.createDate = issued;
    info.validStart = issued - 60;
    // validEnd is createDate plus days × 86400 s, matching MakeCert's notAfter. validStart repeats
    // its one-minute backdating.
    info.validEnd = info.createDate + static_cast<std::time_t>(o.days) * 86400;
    info.pictureType = o.sealPictureType;
    info.picture = o.sealPicture;
    info.widthMm = o.sealWidthMm;
    info.heightMm = o.sealHeightMm;
    info.typeName = o.sealType;
    info.platformCode = o.platformCode;
    // The issuing authority makes the seal, so that the seal's maker chains to the same
    // anchor as its holder; a self-signed slot makes its own.
    bool byAuthority = static_cast<bool>(caKey);
    seal = BuildSeal(info, byAuthority ? caCert.get() : cert.get(), byAuthority ? caKey.get() : key.get());
    if (seal.empty()) return Fail("cannot make the electronic seal");
  }

  // finalDir is chosen before anything is written. The temporary name carries the process id, and
  // RemoveTree first clears whatever an earlier process with the same id left there.
  std::string finalDir = NextSlotDir(deviceDir);
  std::string tmpDir = JoinPath(deviceDir, ".new-slot-" + std::to_string(::getpid()));
  RemoveTree(tmpDir);
  if (::mkdir(tmpDir.c_str(), 0700) != 0) return Fail("cannot create folder " + tmpDir);
  // The retry counter starts full at o.retries. The maximum and the minimum PIN length are stored
  // in the slot as text lines beside the keys and certificates.
  bool ok = WriteFileAtomic(JoinPath(tmpDir, kCertFile), CertToDer(cert.get()), 0644) &&
            WriteFileAtomic(JoinPath(tmpDir, kEncCertFile), CertToDer(encCert.get()), 0644) &&
            WriteFileAtomic(JoinPath(tmpDir, kKeyFile), p8) && WriteFileAtomic(JoinPath(tmpDir, kEncKeyFile), encP8) &&
            WriteRetryCounter(tmpDir, RetryCounter{o.retries, o.retries}) &&
            WriteFileAtomic(JoinPath(tmpDir, kRetriesMaxFile), std::to_string(o.retries) + "\n") &&
            WriteFileAtomic(JoinPath(tmpDir, kPinMinLengthFile), std::to_string(o.minPinLength) + "\n") &&
            WriteKeyInfo(tmpDir, o);
  // Without an administrator PIN no verifier or admin counter is written. The verifier uses the
  // same iteration count as the keys.
  if (ok && !o.adminPin.empty()) {
    std::string verifier = MakePinVerifier(o.adminPin, o.kdfIterations);
    ok = !verifier.empty() && WriteFileAtomic(JoinPath(tmpDir, kAdminPinFile), verifier + "\n") &&
         WriteAdminRetryCounter(tmpDir, RetryCounter{kAdminRetries, kAdminRetries});
  }
  if (ok && !seal.empty()) ok = WriteFileAtomic(JoinPath(tmpDir, kSealDerFile), seal, 0644);
  if (ok && !o.sealName.empty() && o.algorithm != "sm2") ok = WriteSealJson(tmpDir, o);
  // A failed write or rename removes the temporary folder, so the device never lists a partial
  // slot.
  if (!ok || ::rename(tmpDir.c_str(), finalDir.c_str()) != 0) {
    RemoveTree(tmpDir);
    return Fail("cannot write the slot into " + deviceDir);
  }
  // The clock file sits in the device folder, not the slot. If it cannot be written, the slot
  // already exists, so the result reports failure but still names finalDir.
  if (o.keyTime && !WriteFileAtomic(JoinPath(deviceDir, kClockFile), std::to_string(*o.keyTime) + "\n", 0644)) {
    return ProvisionResult{false, "slot created, but the key clock could not be written", finalDir};
  }
  return ProvisionResult{true, "slot created", finalDir};
}

ProvisionResult RemoveSlot(const std::string& slotDir) {
  const std::size_t slash = slotDir.find_last_of('/');
  // The device folder is everything before the last slash: "dev/slot3" gives "dev", and a bare
  // name gives ".".
  const std::string deviceDir = slash == std::string::npos ? std::string(".") : slotDir.substr(0, slash);
  const std::string removed = JoinPath(deviceDir, ".removed-slot-" + std::to_string(::getpid()));
  std::error_code ignored;
  // Clears what an earlier run with the same process id may have left, since the rename below
  // cannot replace a non-empty folder.
  std::filesystem::remove_all(removed, ignored);
  if (::rename(slotDir.c_str(), removed.c_str()) != 0) {
    return ProvisionResult{false, "cannot remove " + slotDir + ": " + std::strerror(errno), slotDir};
  }
  // Syncing the device folder makes the rename durable before deletion starts. Failing to open the
  // folder is ignored.
  const int dirFd = ::open(deviceDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  std::error_code error;
  std::filesystem::remove_all(removed, error);
  // Once renamed, the slot is already off the device, so a failed deletion still counts as
  // success. The message says where the files remain.
  if (error) return ProvisionResult{true, "slot removed; its files are left in " + removed, slotDir};
  return ProvisionResult{true, "slot removed", slotDir};
}

}  // namespace softkey
