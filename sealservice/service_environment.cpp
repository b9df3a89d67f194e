/*
 * Supplies the service's real dependencies behind the ServiceEnvironment interface: the
 * configuration singleton, the module folder, a newly created cloud client, and the clock in whole
 * seconds.
 */
#include "sealservice/service_environment.h"

#include <ctime>

#include "support/helpers.h"

namespace sealservice {
namespace {

class SystemEnvironment final : public ServiceEnvironment {
 public:
  const CProfileConfig& Config() override { return CProfileConfig::Instance(); }
  std::u16string ModuleFolder() override { return getModuleFolder(); }
  cloud::CStampClient* CreateClient() override { return cloud::CreateStampClient(); }
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
};

}  // namespace

std::unique_ptr<ServiceEnvironment> MakeSystemServiceEnvironment() { return std::make_unique<SystemEnvironment>(); }

}  // namespace sealservice
