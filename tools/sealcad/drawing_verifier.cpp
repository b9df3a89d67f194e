/*
 * Verifies drawings for DrawingVerifier. start must succeed before verify is called, because
 * verify calls report_, the function start looks up from the module path. Each verify opens the
 * drawing in the shared session, runs GLOBAL_SIGNCHECK with a scripted dialog frontend, parses the
 * JSON text the report function returns and closes the document.
 */
#include "tools/sealcad/drawing_verifier.h"

#include <iostream>

#include "host/runtime/document_manager.h"
#include "platform/dui/scripted_frontend.h"
#include "tools/sealcad/exit_status.h"

DrawingVerifier::DrawingVerifier(const GlobalOptions& global)
    : global_(global), host_(&std::cerr, &std::cerr), session_(host_, global) {}

int DrawingVerifier::start() {
  if (!LoadModuleOrSay(session_, "verify")) return kExitRefused;
  report_ = FindVerificationReport(ModulePath(global_));
  if (report_ == nullptr) {
    std::cerr << "sealcad: the module does not report verification results\n";
    return kExitRefused;
  }
  return kExitOk;
}

int DrawingVerifier::verify(const std::string& path, DrawingVerification* result) {
  *result = DrawingVerification{};
  result->drawing = path;
  AcApDocument* doc = nullptr;
  std::string message;
  // A drawing that does not open is recorded with its message and still returns kExitOk, so a
  // batch goes on to the next drawing.
  if (session_.openDrawing(path, true, {}, &doc, &message) != kExitOk) {
    result->error = message;
    std::cerr << "sealcad: " << message << "\n";
  } else {
    // A new frontend is used for each drawing, with no answers given to it in advance.
    dui::ScriptedFrontend dialogs(&std::cerr);
    if (!RunModuleCommand(u"GLOBAL_SIGNCHECK", dialogs)) {
      std::cerr << "sealcad: the module did not register GLOBAL_SIGNCHECK\n";
      // A missing command stops the whole run, not only this drawing.
      return kExitRefused;
    }
    Json::Value parsed;
    Json::CharReaderBuilder reader;
    std::string parseError;
    const std::string text = report_();
    std::unique_ptr<Json::CharReader> json(reader.newCharReader());
    // Text that does not parse leaves seals and orphanExtensions as null JSON values, and
    // DrawingStatus then judges the result from that.
    if (json->parse(text.data(), text.data() + text.size(), &parsed, &parseError)) {
      result->seals = parsed["seals"];
      result->orphanExtensions = parsed["orphanExtensions"];
    }
    acDocManagerPtr()->closeDocument(doc);
  }
  // Computed on both paths, so an unreadable drawing also gets a status.
  result->status = DrawingStatus(*result);
  return kExitOk;
}
