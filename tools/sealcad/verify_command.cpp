// sealcad verify: opens each drawing read-only, runs the module's verify command (its dialog
// closed at once) and reports what the module found, as text or as JSON.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/runtime/document_manager.h"
#include "host/runtime/scripted_frontend.h"
#include "host/runtime/text_escape.h"
#include "platform/dui/scripted_frontend.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/subcommands.h"
#include "tools/sealcad/verify_report.h"

bool buildVerifyRequest(const ParsedCommand& command, VerifyRequest* request, std::string* error) {
  *request = VerifyRequest{};
  request->drawings = command.args;
  request->json = command.has("--json");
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

int runVerify(const GlobalOptions& global, const ParsedCommand& command) {
  VerifyRequest request;
  std::string error;
  if (!buildVerifyRequest(command, &request, &error)) return usageError(error);

  PassTrustAnchors(request.trust);
  ScriptedFrontend host(&std::cerr, &std::cerr);
  HostSession session(host, global);
  if (!LoadModuleOrSay(session, "verify")) return session.finish(kExitRefused);
  const VerificationReportFn report = FindVerificationReport(ModulePath(global));
  if (report == nullptr) {
    std::cerr << "sealcad: the module does not report verification results\n";
    return session.finish(kExitRefused);
  }
  const bool progress = isatty(STDERR_FILENO) == 1 && request.drawings.size() > 1;

  std::vector<DrawingVerification> results;
  int status = kExitOk;
  bool first = true;
  for (std::size_t i = 0; i < request.drawings.size(); ++i) {
    DrawingVerification result;
    result.drawing = request.drawings[i];
    if (progress) std::cerr << "verifying " << i + 1 << "/" << request.drawings.size() << "\n";
    AcApDocument* doc = nullptr;
    std::string message;
    if (session.openDrawing(result.drawing, true, {}, &doc, &message) != kExitOk) {
      result.error = message;
      std::cerr << "sealcad: " << message << "\n";
    } else {
      dui::ScriptedFrontend dialogs(&std::cerr);
      if (!RunModuleCommand(u"GLOBAL_SIGNCHECK", dialogs)) {
        std::cerr << "sealcad: the module did not register GLOBAL_SIGNCHECK\n";
        return session.finish(kExitRefused);
      }
      Json::Value parsed;
      Json::CharReaderBuilder reader;
      std::string parseError;
      const std::string text = report();
      std::unique_ptr<Json::CharReader> json(reader.newCharReader());
      if (json->parse(text.data(), text.data() + text.size(), &parsed, &parseError)) {
        result.seals = parsed["seals"];
        result.orphanExtensions = parsed["orphanExtensions"];
      }
      acDocManagerPtr()->closeDocument(doc);
    }
    result.status = DrawingStatus(result);
    status = first ? result.status : moreSevere(status, result.status);
    first = false;
    results.push_back(std::move(result));
  }
  status = session.finish(status);
  if (request.json) {
    std::cout << JsonReport(results, status);
  } else {
    for (const DrawingVerification& result : results) PrintTextReport(result, std::cout);
  }
  return status;
}
