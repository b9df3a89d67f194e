#include "tools/sealcad/subcommands.h"

bool buildRevokeRequest(const ParsedCommand& command, RevokeRequest* request, std::string* error) {
  *request = RevokeRequest{};
  request->drawing = command.args.at(0);
  request->seal = command.args.at(1);
  if (!parseSealSlot(request->seal, &request->slot, error)) return false;
  request->output = command.value("--output");
  return parsePinSource(command.value("--pin-file"), command.has("--pin-stdin"), &request->pin, error);
}

int runRevoke(const GlobalOptions&, const ParsedCommand& command) {
  RevokeRequest request;
  std::string error;
  if (!buildRevokeRequest(command, &request, &error)) return usageError(error);
  return notAvailableYet("revoke");
}
