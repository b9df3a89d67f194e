#include "tools/sealcad/subcommands.h"

bool buildVerifyRequest(const ParsedCommand& command, VerifyRequest* request, std::string*) {
  *request = VerifyRequest{};
  request->drawings = command.args;
  request->json = command.has("--json");
  return true;
}

int runVerify(const GlobalOptions&, const ParsedCommand& command) {
  VerifyRequest request;
  std::string error;
  if (!buildVerifyRequest(command, &request, &error)) return usageError(error);
  return notAvailableYet("verify");
}
