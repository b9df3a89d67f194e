// The host's system registry: the named services a module looks up by key, such as
// "ACAD_REGISTERED_COMMANDS" (the command registry) and "DynamicLinker".
//
// The registry and its services live for the whole process and are owned by the host; callers
// never delete what at() returns. Main thread only.
#pragma once

#include <string_view>

#include "host/runtime/ads.h"

// Base of every service stored in the system registry.
class AcRxService {
 public:
  virtual ~AcRxService() = default;
};

class AcRxSysRegistry {
 public:
  // The service stored under `key`, or nullptr. Cast the result to the service's class
  // (AcEdCommandStack, AcRxDynamicLinker).
  AcRxService* at(std::u16string_view key) const;
};

AcRxSysRegistry* acrxSysRegistry();
