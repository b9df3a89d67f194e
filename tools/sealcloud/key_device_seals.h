// The seals a software key device can be registered with: one per slot, bound to the slot's
// signing certificate, its texts taken from the seal the slot holds and from the certificate.
// Read through the key library itself (its key operator and certificate parser), so the
// device is read exactly as the seal system reads it.
#pragma once

#include <string>
#include <vector>

#include "tools/sealcloud/service_data.h"

namespace sealcloud {

struct DeviceSeal {
  int slot = 0;
  std::string holder;       // the certificate's holder name
  bool hasPicture = false;  // the slot holds a run-length seal picture
  SealEntry seal;
};

// False and *error (naming the folder) when the folder holds no key device or a slot's
// certificate cannot be read.
bool ReadKeyDeviceSeals(const std::string& deviceDir, std::vector<DeviceSeal>* seals, std::string* error);

}  // namespace sealcloud
