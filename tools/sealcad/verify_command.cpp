// sealcad verify: opens each drawing read-only, runs the module's verify command (its dialog
// closed at once) and reports what the module found, as text or as JSON.
#include <dlfcn.h>
#include <unistd.h>

#include <iostream>

#include "host/runtime/document_manager.h"
#include "host/runtime/scripted_frontend.h"
#include "platform/dui/scripted_frontend.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/subcommands.h"
#include "tools/sealcad/verify_report.h"

bool buildVerifyRequest(const ParsedCommand& command, VerifyRequest* request, std::string*) {
  *request = VerifyRequest{};
  request->drawings = command.args;
  request->json = command.has("--json");
  return true;
}

namespace {

using ReportFn = const char* (*)();

// The module's exported report function; the module is already loaded, so this only finds it.
ReportFn FindReport(const std::string& modulePath) {
  void* handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  auto fn = reinterpret_cast<ReportFn>(dlsym(handle, "ArxVemoCadVerificationReport"));
  dlclose(handle);  // drops only the reference taken above
  return fn;
}

}  // namespace

int runVerify(const GlobalOptions& global, const ParsedCommand& command) {
  VerifyRequest request;
  std::string error;
  if (!buildVerifyRequest(command, &request, &error)) return usageError(error);

  ScriptedFrontend host(&std::cerr, &std::cerr);
  HostSession session(host, global);
  if (!LoadModuleOrSay(session, "verify")) return session.finish(kExitRefused);
  const ReportFn report = FindReport(ModulePath(global));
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
      if (json->parse(text.data(), text.data() + text.size(), &parsed, &parseError)) result.seals = parsed["seals"];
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
