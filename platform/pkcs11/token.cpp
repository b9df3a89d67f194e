/*
 * Opens one token behind a PKCS#11 module and gives it the Token interface: certificates, PIN
 * login and state, private keys, storing a key with its certificate, signing mechanisms and small
 * data objects. Each module path is loaded once into a process-wide cache and never freed, so
 * tokens can keep Module pointers. libp11 handles certificates, keys and login, while the module's
 * own function list serves token flags, mechanisms, P-256 key creation and data objects. Every
 * token method locks its module's mutex, and data objects go through one read-write session per
 * slot that the module keeps for all tokens on that slot.
 */
#include "platform/pkcs11/token.h"

#include <dlfcn.h>
#include <libp11.h>
#include <openssl/core_names.h>
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/softkey/status.h"

namespace pkcs11 {

namespace {

// One loaded module: the libp11 context, its slots and the module's own function list (for the
// data objects and token flags, which libp11 does not cover). Never unloaded.
struct Module {
  PKCS11_CTX* ctx = nullptr;
  PKCS11_SLOT* slots = nullptr;
  unsigned int slotCount = 0;
  CK_FUNCTION_LIST_PTR functions = nullptr;
  // Our own read-write session per slot, for the data objects; kept open with the module
  // (closing it at process exit could reach a module that has already shut down).
  std::map<CK_SLOT_ID, CK_SESSION_HANDLE> sessions;
  std::mutex mutex;  // one call into the module at a time
};

// Returns the cached Module for path, or loads it; error must not be null. A failure caches
// nothing, so a later call tries again, and each failure undoes what it had set up so far.
Module* LoadModule(const std::string& path, std::string* error) {
  static std::mutex mutex;
  static std::map<std::string, Module*> modules;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = modules.find(path);
  if (found != modules.end()) return found->second;
  PKCS11_CTX* ctx = PKCS11_CTX_new();
  if (ctx == nullptr || PKCS11_CTX_load(ctx, path.c_str()) != 0) {
    if (ctx != nullptr) PKCS11_CTX_free(ctx);
    softkey::ClearOpensslErrors();
    *error = "the PKCS#11 module " + path + " cannot be loaded";
    return nullptr;
  }
  auto module = std::make_unique<Module>();
  module->ctx = ctx;
  if (PKCS11_enumerate_slots(ctx, &module->slots, &module->slotCount) != 0) {
    softkey::ClearOpensslErrors();
    *error = "the PKCS#11 module " + path + " lists no slots";
    PKCS11_CTX_unload(ctx);
    PKCS11_CTX_free(ctx);
    return nullptr;
  }
  // libp11 has opened the module already; this only finds the same copy again.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto getList = handle != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(::dlsym(handle, "C_GetFunctionList"))
                                   : nullptr;
  if (getList == nullptr || getList(&module->functions) != CKR_OK || module->functions == nullptr) {
    *error = "the PKCS#11 module " + path + " has no function list";
    PKCS11_release_all_slots(ctx, module->slots, module->slotCount);
    PKCS11_CTX_unload(ctx);
    PKCS11_CTX_free(ctx);
    return nullptr;
  }
  // Ownership passes to the cache, and the Module is never deleted.
  return modules[path] = module.release();
}

// Token labels are fixed-width and padded with spaces, so only trailing spaces are removed; null
// gives an empty string. Open compares labels in this form.
std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Holds the module and a slot inside its slot array, neither of them owned. session_ is filled
// lazily from the module's per-slot map, and loggedIn_ records only logins made through this
// object.
class ModuleToken final : public Token {
 public:
  ModuleToken(Module* module, PKCS11_SLOT* slot) : module_(module), slot_(slot) {}

  std::string Label() const override { return Trimmed(slot_->token->label); }

  // Entries with no id or no parsed certificate are skipped, and a failed listing gives the same
  // empty result as no certificates. Sorting by the id bytes makes the order independent of the
  // module.
  std::vector<TokenCertificate> Certificates() override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    std::vector<TokenCertificate> out;
    PKCS11_CERT* certs = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_certs(slot_->token, &certs, &count) != 0) {
      softkey::ClearOpensslErrors();
      return out;
    }
    for (unsigned int i = 0; i < count; ++i) {
      if (certs[i].id_len == 0 || certs[i].x509 == nullptr) continue;
      TokenCertificate entry;
      entry.id.assign(certs[i].id, certs[i].id + certs[i].id_len);
      entry.label = certs[i].label != nullptr ? certs[i].label : "";
      // A reference is added before entry.cert takes the pointer, so the entry holds its own.
      X509_up_ref(certs[i].x509);
      entry.cert.reset(certs[i].x509);
      out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(), [](const TokenCertificate& a, const TokenCertificate& b) { return a.id < b.id; });
    return out;
  }

  // Any current login is ended first, so a wrong PIN never leaves an earlier login standing. The
  // PIN state is read after every attempt: retriesLeft is 0 when locked, 1 on the final try and -1
  // otherwise. A failed login reports kSlotLocked only when the token flags the PIN as locked.
  int Login(const std::string& pin, int* retriesLeft) override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    int loggedIn = 0;
    if (PKCS11_is_logged_in(slot_, 0, &loggedIn) == 0 && loggedIn) PKCS11_logout(slot_);
    loggedIn_ = false;
    // A read-write session, so keys, certificates and data objects can be stored after it.
    PKCS11_open_session(slot_, slot_->token->readOnly ? 0 : 1);
    const int rc = PKCS11_login(slot_, 0, pin.c_str());
    softkey::ClearOpensslErrors();
    const PinState state = PinStateLocked();
    if (retriesLeft != nullptr) *retriesLeft = RetriesFromPinState(state);
    if (rc == 0) {
      loggedIn_ = true;
      return softkey::kOk;
    }
    return state.locked ? softkey::kSlotLocked : softkey::kWrongPin;
  }

  // True only when this object logged in and libp11 still sees a login, so a logout made through
  // another token on the same slot shows here.
  bool LoggedIn() override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    int loggedIn = 0;
    return loggedIn_ && PKCS11_is_logged_in(slot_, 0, &loggedIn) == 0 && loggedIn;
  }

  // Takes the first private key whose id equals id byte for byte; if libp11 cannot give that key,
  // nullptr comes back without trying later keys.
  softkey::PkeyPtr PrivateKey(const Bytes& id) override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    PKCS11_KEY* keys = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_keys(slot_->token, &keys, &count) != 0) {
      softkey::ClearOpensslErrors();
      return nullptr;
    }
    for (unsigned int i = 0; i < count; ++i) {
      if (!keys[i].isPrivate || Bytes(keys[i].id, keys[i].id + keys[i].id_len) != id) continue;
      EVP_PKEY* key = PKCS11_get_private_key(&keys[i]);
      softkey::ClearOpensslErrors();
      return softkey::PkeyPtr(key);
    }
    return nullptr;
  }

  // failed separates an error from absence: both return nullopt, but only an error sets it. The
  // value is read in two calls, the first with no buffer to learn the length; when several objects
  // match, only the first is read.
  std::optional<Bytes> ReadData(const Bytes& id, const std::string& label, bool* failed) override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    if (failed != nullptr) *failed = false;
    auto fail = [&]() -> std::optional<Bytes> {
      if (failed != nullptr) *failed = true;
      return std::nullopt;
    };
    std::vector<CK_OBJECT_HANDLE> found;
    if (!FindData(id, label, found)) return fail();
    if (found.empty()) return std::nullopt;
    CK_ATTRIBUTE value{CKA_VALUE, nullptr, 0};
    CK_FUNCTION_LIST_PTR f = module_->functions;
    if (f->C_GetAttributeValue(session_, found[0], &value, 1) != CKR_OK ||
        value.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
      return fail();
    }
    Bytes bytes(value.ulValueLen);
    value.pValue = bytes.data();
    if (f->C_GetAttributeValue(session_, found[0], &value, 1) != CKR_OK) return fail();
    bytes.resize(value.ulValueLen);
    return bytes;
  }

  // The object is stored on the token, is not private, and carries the application tag and label
  // that FindData searches for, so ReadData finds it again.
  bool WriteData(const Bytes& id, const std::string& label, const Bytes& value) override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    const std::string name = DataObjectLabel(id, label);
    std::vector<CK_OBJECT_HANDLE> found;
    if (!FindData(id, label, found)) return false;
    CK_FUNCTION_LIST_PTR f = module_->functions;
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    CK_ATTRIBUTE attributes[] = {
        {CKA_CLASS, &dataClass, sizeof dataClass},
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_PRIVATE, &no, sizeof no},
        {CKA_MODIFIABLE, &yes, sizeof yes},
        {CKA_LABEL, const_cast<char*>(name.data()), name.size()},
        {CKA_APPLICATION, const_cast<char*>(kApplication), sizeof kApplication - 1},
        {CKA_VALUE, const_cast<unsigned char*>(value.data()), value.size()},
    };
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    // The new object is made before the old one goes, so a failure leaves the old value.
    if (f->C_CreateObject(session_, attributes, sizeof attributes / sizeof attributes[0], &created) != CKR_OK) {
      return false;
    }
    for (CK_OBJECT_HANDLE old : found) f->C_DestroyObject(session_, old);
    return true;
  }

  bool StoreKeyAndCertificate(EVP_PKEY* key, X509* cert, const Bytes& id, const std::string& label,
                              std::string* error) override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    Bytes idCopy = id;
    std::string labelCopy = label;
    // EC keys go through StoreEcKey, which accepts only P-256, and other keys through libp11.
    // error must not be null; a message that StoreEcKey left is kept, otherwise a general one is
    // set.
    const bool stored = EVP_PKEY_is_a(key, "EC")
                            ? StoreEcKey(key, id, label, error)
                            : PKCS11_store_private_key(slot_->token, key, labelCopy.data(), idCopy.data(), idCopy.size()) == 0;
    if (!stored) {
      if (!error->empty()) return false;
      softkey::ClearOpensslErrors();
      *error = "the token did not take the private key";
      return false;
    }
    // The certificate gets the key's label and id, so Certificates and PrivateKey pair the two by
    // id.
    if (PKCS11_store_certificate(slot_->token, cert, labelCopy.data(), idCopy.data(), idCopy.size(), nullptr) != 0) {
      softkey::ClearOpensslErrors();
      *error = "the token did not take the certificate";
      return false;
    }
    return true;
  }

  // Maps CKM_RSA_PKCS to "RSA" and CKM_ECDSA to "ECDSA", in that order, and ignores other
  // mechanisms; any failed call gives an empty list. The count is fetched first, then the list.
  std::vector<std::string> SigningMechanisms() override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    CK_FUNCTION_LIST_PTR f = module_->functions;
    CK_ULONG count = 0;
    std::vector<std::string> names;
    const CK_SLOT_ID slotId = PKCS11_get_slotid_from_slot(slot_);
    if (f->C_GetMechanismList(slotId, nullptr, &count) != CKR_OK) return names;
    std::vector<CK_MECHANISM_TYPE> mechanisms(count);
    if (f->C_GetMechanismList(slotId, mechanisms.data(), &count) != CKR_OK) return names;
    mechanisms.resize(count);
    auto has = [&](CK_MECHANISM_TYPE m) { return std::find(mechanisms.begin(), mechanisms.end(), m) != mechanisms.end(); };
    if (has(CKM_RSA_PKCS)) names.push_back("RSA");
    if (has(CKM_ECDSA)) names.push_back("ECDSA");
    return names;
  }

  PinState ReadPinState() override {
    std::lock_guard<std::mutex> lock(module_->mutex);
    return PinStateLocked();
  }

 private:
  // The CKA_APPLICATION value of each data object; sizeof - 1 leaves out the terminating NUL.
  static constexpr char kApplication[] = "sealcad";

  // Expects the module mutex to be held, as in Login and ReadPinState. If the token info cannot be
  // read, the PinState is returned as constructed.
  PinState PinStateLocked() {
    CK_TOKEN_INFO info{};
    PinState state;
    if (module_->functions->C_GetTokenInfo(PKCS11_get_slotid_from_slot(slot_), &info) != CKR_OK) return state;
    state.locked = (info.flags & CKF_USER_PIN_LOCKED) != 0;
    state.finalTry = (info.flags & CKF_USER_PIN_FINAL_TRY) != 0;
    state.countLow = (info.flags & CKF_USER_PIN_COUNT_LOW) != 0;
    return state;
  }

  // ECDSA P-256 keys, which libp11 cannot store: the private key (sensitive, signing only) and
  // its public half, both under the certificate's id.
  bool StoreEcKey(EVP_PKEY* key, const Bytes& id, const std::string& label, std::string* error) {
    char group[64] = {};
    size_t groupLength = 0;
    if (EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &groupLength) != 1 ||
        std::string(group) != "prime256v1") {
      softkey::ClearOpensslErrors();
      *error = "only ECDSA keys on the curve P-256 can be put on a token";
      return false;
    }
    if (!EnsureSession()) return false;
    unsigned char params[16];
    unsigned char* p = params;
    // CKA_EC_PARAMS is the DER encoding of the curve's object identifier, written into params.
    const int paramsLength = i2d_ASN1_OBJECT(OBJ_nid2obj(NID_X9_62_prime256v1), &p);
    BIGNUM* priv = nullptr;
    Bytes scalar(32);
    unsigned char point[65];
    size_t pointLength = 0;
    // The private scalar is padded to 32 bytes, the P-256 size, and the public point must be the
    // 65-byte uncompressed form. priv is freed with clearing whether or not the reads succeed.
    const bool read = paramsLength > 0 && EVP_PKEY_get_bn_param(key, "priv", &priv) == 1 &&
                      BN_bn2binpad(priv, scalar.data(), 32) == 32 &&
                      EVP_PKEY_get_octet_string_param(key, "pub", point, sizeof point, &pointLength) == 1;
    BN_clear_free(priv);
    softkey::ClearOpensslErrors();
    if (!read || pointLength != 65) return false;
    // CKA_EC_POINT is the point as a DER OCTET STRING.
    Bytes ecPoint{0x04, 65};
    ecPoint.insert(ecPoint.end(), point, point + 65);
    CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY, publicClass = CKO_PUBLIC_KEY;
    CK_KEY_TYPE keyType = CKK_EC;
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    auto bytes = [](const auto& v) { return const_cast<void*>(static_cast<const void*>(v.data())); };
    // The private key is sensitive, not extractable and may only sign; the public half is not
    // private and may verify. Both share the id and label so they pair with the certificate.
    CK_ATTRIBUTE privateKey[] = {
        {CKA_CLASS, &privateClass, sizeof privateClass}, {CKA_KEY_TYPE, &keyType, sizeof keyType},
        {CKA_TOKEN, &yes, sizeof yes},                   {CKA_PRIVATE, &yes, sizeof yes},
        {CKA_SENSITIVE, &yes, sizeof yes},               {CKA_EXTRACTABLE, &no, sizeof no},
        {CKA_SIGN, &yes, sizeof yes},                    {CKA_ID, bytes(id), id.size()},
        {CKA_LABEL, bytes(label), label.size()},         {CKA_EC_PARAMS, params, static_cast<CK_ULONG>(paramsLength)},
        {CKA_VALUE, scalar.data(), scalar.size()},
    };
    CK_ATTRIBUTE publicKey[] = {
        {CKA_CLASS, &publicClass, sizeof publicClass}, {CKA_KEY_TYPE, &keyType, sizeof keyType},
        {CKA_TOKEN, &yes, sizeof yes},                 {CKA_PRIVATE, &no, sizeof no},
        {CKA_VERIFY, &yes, sizeof yes},                {CKA_ID, bytes(id), id.size()},
        {CKA_LABEL, bytes(label), label.size()},       {CKA_EC_PARAMS, params, static_cast<CK_ULONG>(paramsLength)},
        {CKA_EC_POINT, ecPoint.data(), ecPoint.size()},
    };
    CK_FUNCTION_LIST_PTR f = module_->functions;
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    const bool ok =
        f->C_CreateObject(session_, privateKey, sizeof privateKey / sizeof privateKey[0], &created) == CKR_OK &&
        f->C_CreateObject(session_, publicKey, sizeof publicKey / sizeof publicKey[0], &created) == CKR_OK;
    // The scalar copy is wiped whatever the outcome of the two creations.
    OPENSSL_cleanse(scalar.data(), scalar.size());
    return ok;
  }

  // Uses this token's session first, then the module's session for the slot, and only then opens a
  // new read-write one, which it records for later tokens on that slot. Needs the module mutex
  // held, since it touches the shared map; on failure session_ stays invalid, so the next call
  // retries.
  bool EnsureSession() {
    if (session_ != CK_INVALID_HANDLE) return true;
    const CK_SLOT_ID slotId = PKCS11_get_slotid_from_slot(slot_);
    auto kept = module_->sessions.find(slotId);
    if (kept != module_->sessions.end()) {
      session_ = kept->second;
      return true;
    }
    if (module_->functions->C_OpenSession(slotId, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session_) !=
        CKR_OK) {
      session_ = CK_INVALID_HANDLE;
      return false;
    }
    module_->sessions[slotId] = session_;
    return true;
  }

  // Appends the handles of data objects with the application tag and the label DataObjectLabel
  // makes; true with nothing found means none exist. Handles come in batches of 16 until a batch
  // is short. C_FindObjectsFinal always closes a started search, so the session can search again.
  bool FindData(const Bytes& id, const std::string& label, std::vector<CK_OBJECT_HANDLE>& found) {
    if (!EnsureSession()) return false;
    CK_FUNCTION_LIST_PTR f = module_->functions;
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    const std::string name = DataObjectLabel(id, label);
    CK_ATTRIBUTE query[] = {
        {CKA_CLASS, &dataClass, sizeof dataClass},
        {CKA_APPLICATION, const_cast<char*>(kApplication), sizeof kApplication - 1},
        {CKA_LABEL, const_cast<char*>(name.data()), name.size()},
    };
    if (f->C_FindObjectsInit(session_, query, 3) != CKR_OK) return false;
    CK_OBJECT_HANDLE batch[16];
    CK_ULONG n = 0;
    bool ok = true;
    do {
      if (f->C_FindObjects(session_, batch, 16, &n) != CKR_OK) {
        ok = false;
        break;
      }
      found.insert(found.end(), batch, batch + n);
    } while (n == 16);
    f->C_FindObjectsFinal(session_);
    return ok;
  }

  Module* module_;
  PKCS11_SLOT* slot_;
  CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
  bool loggedIn_ = false;
};

}  // namespace

// Lowercase, two digits per byte, high half first: {0x0A, 0xFF} gives "0aff", and an empty id
// gives an empty string.
std::string HexId(const Bytes& id) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : id) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// Ties a data object to a key id: id {0x01, 0x2B} with name "x" gives "012b/x".
std::string DataObjectLabel(const Bytes& id, const std::string& name) { return HexId(id) + "/" + name; }

// -1 means the flags give no count; countLow does not change the result.
int RetriesFromPinState(const PinState& state) {
  if (state.locked) return 0;
  if (state.finalTry) return 1;
  return -1;
}

// A null error is pointed at a local string so that every branch can write its message. Only slots
// holding an initialized token count, and an empty label matches any of them. So a label is needed
// when several tokens are present, and two tokens with the same label are refused.
std::shared_ptr<Token> Token::Open(const TokenSettings& settings, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  Module* module = LoadModule(settings.module, error);
  if (module == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(module->mutex);
  PKCS11_SLOT* chosen = nullptr;
  int present = 0;
  for (unsigned int i = 0; i < module->slotCount; ++i) {
    PKCS11_SLOT* slot = &module->slots[i];
    if (slot->token == nullptr || !slot->token->initialized) continue;
    ++present;
    if (settings.label.empty() || Trimmed(slot->token->label) == settings.label) {
      if (chosen != nullptr) {
        *error = "several tokens are present; name one with its label";
        return nullptr;
      }
      chosen = slot;
    }
  }
  if (chosen == nullptr) {
    *error = present == 0 ? "no token is present" : "no token is labelled \"" + settings.label + "\"";
    return nullptr;
  }
  return std::make_shared<ModuleToken>(module, chosen);
}

}  // namespace pkcs11
