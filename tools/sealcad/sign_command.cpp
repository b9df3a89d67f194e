#include "tools/sealcad/subcommands.h"

bool buildSignRequest(const ParsedCommand& command, SignRequest* request, std::string* error) {
  *request = SignRequest{};
  request->drawing = command.args.at(0);
  request->output = command.value("--output");
  if (const auto cert = command.value("--cert")) {
    int index = 0;
    if (!parseCertIndex(*cert, &index, error)) return false;
    request->cert = index;
  }
  if (!parsePinSource(command.value("--pin-file"), command.has("--pin-stdin"), &request->pin, error)) return false;
  if (const auto layers = command.value("--layers")) {
    std::vector<std::string> names;
    if (!parseLayerList(*layers, &names, error)) return false;
    request->layers = std::move(names);
  }
  for (const auto& [option, target] : {std::pair{"--at", &request->at}, std::pair{"--corner", &request->corner}}) {
    if (const auto text = command.value(option)) {
      PlanePoint point;
      if (!parsePlanePoint(option, *text, &point, error)) return false;
      *target = point;
    }
  }
  return true;
}

int runSign(const GlobalOptions&, const ParsedCommand& command) {
  SignRequest request;
  std::string error;
  if (!buildSignRequest(command, &request, &error)) return usageError(error);
  return notAvailableYet("sign");
}
