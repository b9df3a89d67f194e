// sealcad verify: opens each drawing read-only, runs the module's verify command (its dialog
// closed at once) and reports what the module found, as text, JSON or JSON lines. Folders
// stand for the drawings below them; several drawings are verified at once in worker
// processes.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/runtime/text_escape.h"
#include "tools/sealcad/drawing_verifier.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/subcommands.h"
#include "tools/sealcad/verify_inputs.h"
#include "tools/sealcad/verify_output.h"
#include "tools/sealcad/verify_workers.h"

namespace {

// --jobs: decimal digits only, 1 to 1024.
bool ParseJobs(const std::string& text, int* jobs, std::string* error) {
  const bool digits = !text.empty() && text.size() <= 4 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int value = digits ? std::atoi(text.c_str()) : 0;
  if (value < 1 || value > 1024) {
    *error = "--jobs needs a number of drawings verified at once, 1 to 1024: " + escapeForDisplayUtf8(text);
    return false;
  }
  *jobs = value;
  return true;
}

}  // namespace

bool buildVerifyRequest(const ParsedCommand& command, VerifyRequest* request, std::string* error) {
  *request = VerifyRequest{};
  request->drawings = command.args;
  request->json = command.has("--json");
  request->jsonLines = command.has("--jsonl");
  if (request->json && request->jsonLines) {
    *error = "--json and --jsonl exclude each other";
    return false;
  }
  if (const auto jobs = command.value("--jobs"); jobs && !ParseJobs(*jobs, &request->jobs, error)) return false;
  for (const std::string& path : command.all("--trust")) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
      *error = "--trust: " + escapeForDisplayUtf8(path) + " does not exist";
      return false;
    }
    // The key library reads the anchors as one path a line.
    if (path.find('\n') != std::string::npos) {
      *error = "--trust: a path with a line break cannot be passed on: " + escapeForDisplayUtf8(path);
      return false;
    }
    request->trust.push_back(std::filesystem::absolute(path, ec).lexically_normal().string());
  }
  return true;
}

// The trust anchors reach the key library through the environment, set before the module is
// loaded, as --ukey reaches it. Paths given with --trust replace those of the caller's
// environment; the module profile's anchors apply in either case.
void PassTrustAnchors(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::string joined;
  for (const std::string& path : paths) joined += (joined.empty() ? "" : "\n") + path;
  setenv("SEALCAD_TRUST", joined.c_str(), 1);
}

namespace {

// Verifies the drawings one after another in this process. kExitOk, or the status the run ends
// with when the module cannot verify; *closing gets what closing the session adds.
int VerifyHere(const GlobalOptions& global, const std::vector<std::string>& paths,
               const std::vector<std::size_t>& indexes, VerifyOutput& output, int* closing) {
  DrawingVerifier verifier(global);
  if (const int status = verifier.start(); status != kExitOk) return verifier.finish(status);
  for (const std::size_t index : indexes) {
    DrawingVerification result;
    if (const int status = verifier.verify(paths[index], &result); status != kExitOk) return verifier.finish(status);
    output.add(index, std::move(result));
  }
  *closing = verifier.finish(kExitOk);
  return kExitOk;
}

}  // namespace

int runVerify(const GlobalOptions& global, const ParsedCommand& command) {
  VerifyRequest request;
  std::string error;
  if (!buildVerifyRequest(command, &request, &error)) return usageError(error);
  PassTrustAnchors(request.trust);

  std::vector<std::string> notes;
  const std::vector<VerifyInput> inputs = ExpandVerifyInputs(request.drawings, &notes);
  for (const std::string& note : notes) std::cerr << "sealcad: " << note << "\n";
  if (inputs.empty()) {
    std::cerr << "sealcad: no drawing to verify\n";
    return kExitNoSeal;
  }

  const VerifyFormat format =
      request.json ? VerifyFormat::Json : request.jsonLines ? VerifyFormat::JsonLines : VerifyFormat::Text;
  VerifyOutput output(format, inputs.size(), isatty(STDERR_FILENO) == 1 && inputs.size() > 1, std::cout, std::cerr);
  std::vector<std::string> paths;
  std::vector<std::size_t> toVerify;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    paths.push_back(inputs[i].path);
    if (inputs[i].error.empty()) toVerify.push_back(i);
  }
  // Folders that could not be listed are results of their own, in their place.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].error.empty()) continue;
    DrawingVerification result;
    result.drawing = inputs[i].path;
    result.error = inputs[i].error;
    result.status = DrawingStatus(result);
    std::cerr << "sealcad: " << escapeForDisplayUtf8(result.drawing) << ": " << result.error << "\n";
    output.add(i, std::move(result));
  }

  const int jobs = static_cast<int>(
      std::min<std::size_t>(toVerify.size(), request.jobs > 0 ? request.jobs : AvailableProcessors()));
  int status = kExitOk;
  int closing = kExitOk;
  if (jobs > 1) {
    status = VerifyInWorkers(global, paths, toVerify, jobs,
                             [&](std::size_t index, DrawingVerification result) { output.add(index, std::move(result)); });
  } else if (!toVerify.empty()) {
    status = VerifyHere(global, paths, toVerify, output, &closing);
  }
  if (status != kExitOk) return status;  // the module could not verify: no report
  status = moreSevere(output.status(), closing);
  output.finish(status);
  return status;
}
