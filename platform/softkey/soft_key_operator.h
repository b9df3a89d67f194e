// The software key device backend of IKeyOperator (private to the key library; callers use
// CreateKeyOpertor or, in C++, MakeSoftKeyOperator).
#pragma once

#include <memory>
#include <string>

#include "platform/softkey/key_operator.h"

namespace softkey {

// An operator on the key device folder `deviceDir`; an empty text resolves the folder at every
// call (ResolveDeviceFolder), so a device set or inserted later is found.
std::unique_ptr<IKeyOperator> MakeSoftKeyOperator(const std::string& deviceDir = {});

}  // namespace softkey
