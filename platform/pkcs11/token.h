// One PKCS#11 token as a key device: its certificates, the user PIN, keys that sign on the
// token, and the data objects that carry a certificate's seal files.
//
// The module is loaded once per process and path and stays loaded (PKCS#11 allows one
// initialisation per process, so operators share it). A certificate is paired with its private
// key by CKA_ID. Data objects have no CKA_ID in PKCS#11 (modules refuse one), so a data object
// names its certificate in its label: CKA_LABEL "<CKA_ID in hex>/<file name>", with
// CKA_APPLICATION "sealcad". They are public (readable without the PIN); docs/key-device.md.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pkcs11/token_settings.h"
#include "platform/softkey/ossl.h"

namespace pkcs11 {

using softkey::Bytes;

struct TokenCertificate {
  Bytes id;            // CKA_ID shared by the certificate, its key and its data objects
  std::string label;   // CKA_LABEL of the certificate
  softkey::X509Ptr cert;
};

// Lower-case hexadecimal of an id, and the label of the data object `name` of certificate `id`.
std::string HexId(const Bytes& id);
std::string DataObjectLabel(const Bytes& id, const std::string& name);

// The PIN state the token reports in its flags after a login attempt.
struct PinState {
  bool locked = false;
  bool finalTry = false;
  bool countLow = false;
};

// Tries left as the key library reports them: 0 when locked, 1 on the final try, -1 when the
// token does not say how many.
int RetriesFromPinState(const PinState& state);

class Token {
 public:
  // Loads the module and finds the token. Null with a reason in *error when the module cannot
  // be loaded, no token is present, the label matches none or several tokens and no label is
  // given.
  static std::shared_ptr<Token> Open(const TokenSettings& settings, std::string* error);

  virtual ~Token() = default;

  virtual std::string Label() const = 0;
  // Certificates with a non-empty CKA_ID, in ascending order of their ids.
  virtual std::vector<TokenCertificate> Certificates() = 0;
  // C_Login as the user; a login of this process already in place is ended first, so a wrong
  // PIN never passes on an earlier login. kOk, kWrongPin or kSlotLocked; *retriesLeft as in
  // RetriesFromPinState (the full count is unknown: -1 after a success as well).
  virtual int Login(const std::string& pin, int* retriesLeft) = 0;
  virtual bool LoggedIn() = 0;
  // The private key with this id as an OpenSSL key whose operations run on the token; null
  // when there is none (or no login).
  virtual softkey::PkeyPtr PrivateKey(const Bytes& id) = 0;
  // A data object's value; nullopt when absent. *failed is set when the token could not be read.
  virtual std::optional<Bytes> ReadData(const Bytes& id, const std::string& label, bool* failed) = 0;
  // Replaces the data object (needs a login).
  virtual bool WriteData(const Bytes& id, const std::string& label, const Bytes& value) = 0;
  // Stores a private key and its certificate under one id (needs a login).
  virtual bool StoreKeyAndCertificate(EVP_PKEY* key, X509* cert, const Bytes& id, const std::string& label,
                                      std::string* error) = 0;
  // The signing mechanisms the module offers on this token, by name ("RSA", "ECDSA", "SM2").
  virtual std::vector<std::string> SigningMechanisms() = 0;
  virtual PinState ReadPinState() = 0;
};

}  // namespace pkcs11
