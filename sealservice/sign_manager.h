// SignManager: the registry of the seal-and-key service. The application asks it once, at
// module start, to create the service; commands then ask it for the service by type.
//
// The registry is process-wide and created on first use; the service it creates lives until
// the process ends (or until Reset in tests) and is never replaced. Host main thread only.
#pragma once

#include <memory>

#include "sealservice/service_environment.h"
#include "sealservice/sign_interface.h"

namespace sealservice {

class SignManager {
 public:
  static SignManager& Instance();

  // Creates the service (CSignVEMO with the given environment, the system's when null) and
  // opens it right away. A second call keeps the existing service. Returns the service.
  ISign* Create(std::unique_ptr<ServiceEnvironment> environment = nullptr);
  // The service for type 1; null for any other type or before Create.
  ISign* Get(int type) const;
  // Closes and drops the service (module unload in tests).
  void Reset();

 private:
  SignManager() = default;
  std::unique_ptr<ISign> service_;
};

}  // namespace sealservice
