// The certificate list the signing dialog offers, as the key service gives it. The service
// interface of the system (ISign) has these operations under the same names, so a thin adapter
// over it fits here; tests hand in a fake.
#pragma once

#include <string>

namespace ui {

class CDlgSinglePageSign;

class IKeyListSource {
 public:
  virtual ~IKeyListSource() = default;
  // Number of certificates on the key device(s).
  virtual int GetCertCount() = 0;
  // Holder name of certificate |index|; 0, or -1 when the certificate cannot be read.
  virtual int GetCertDisplayName(int index, std::u16string& name) = 0;
  // Kind and PIN flag the service stores beside each entry.
  virtual int GetEntryKind() = 0;
  virtual bool GetEntryFlag() = 0;
};

// The sign command's entries: one per certificate, in order, key type 1, PIN required; an
// entry whose name cannot be read keeps an empty name. Returns the number added.
int AddSigningKeys(CDlgSinglePageSign& dialog, IKeyListSource& keys);

// The revoke command's single entry: certificate |index| with the service's kind and PIN flag.
void AddRevocationKey(CDlgSinglePageSign& dialog, IKeyListSource& keys, int index);

}  // namespace ui
