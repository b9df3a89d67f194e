/*
 * Keeps one process-wide CSignVEMO, created and opened by the first Create, returned by Get only
 * for type 1, and closed and dropped by Reset.
 */
#include "sealservice/sign_manager.h"

#include "sealservice/sign_vemo.h"

namespace sealservice {

SignManager& SignManager::Instance() {
  static SignManager manager;
  return manager;
}

ISign* SignManager::Create(std::unique_ptr<ServiceEnvironment> environment) {
  // A later call keeps the existing service; the environment passed to it is destroyed unused.
  if (!service_) {
    service_ = std::make_unique<CSignVEMO>(std::move(environment));
    service_->Open();
  }
  return service_.get();
}

ISign* SignManager::Get(int type) const { return type == 1 ? service_.get() : nullptr; }

void SignManager::Reset() {
  if (service_) service_->Close();
  service_.reset();
}

}  // namespace sealservice
