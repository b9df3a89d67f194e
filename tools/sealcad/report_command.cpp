// sealcad report: verifies one drawing as sealcad verify does (the module's verify command,
// in this process) and writes what it found over a picture of the drawing, as an HTML page
// or a PDF file chosen by the output's extension.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "host/runtime/document_manager.h"
#include "host/runtime/scripted_frontend.h"
#include "host/runtime/text_escape.h"
#include "platform/dui/scripted_frontend.h"
#include "platform/gdi/image_io.h"
#include "render/scene_builder.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/report_document.h"
#include "tools/sealcad/subcommands.h"

// Fills *request from the parsed command. It first runs the verify command's own request builder,
// so the drawing argument and trust options are checked exactly as verify checks them, and only
// the trust setting is kept. Returns false with *error set on any rejection.
bool buildReportRequest(const ParsedCommand& command, ReportRequest* request, std::string* error) {
  *request = ReportRequest{};
  VerifyRequest verify;
  if (!buildVerifyRequest(command, &verify, error)) return false;
  request->drawing = command.args.at(0);
  request->trust = verify.trust;
  const std::optional<std::string> output = command.value("--output");
  if (!output || output->empty()) {
    *error = "report: -o REPORT is required (a .html or .pdf file)";
    return false;
  }
  std::string extension = std::filesystem::path(*output).extension().string();
  // Lowercases the extension byte by byte so "Report.PDF" still selects PDF; the cast to unsigned
  // char keeps tolower defined for bytes above 127.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".html" || extension == ".htm") {
    request->pdf = false;
  } else if (extension == ".pdf") {
    request->pdf = true;
  } else {
    *error = "report: " + escapeForDisplayUtf8(*output) + ": the report's name must end in .html or .pdf";
    return false;
  }
  request->output = *output;
  return true;
}

int runReport(const GlobalOptions& global, const ParsedCommand& command) {
  ReportRequest request;
  std::string error;
  if (!buildReportRequest(command, &request, &error)) return usageError(error);

  // Runs before the session and module start, so the trust options are in place when the module is
  // loaded below.
  PassTrustAnchors(request.trust);
  ScriptedFrontend host(&std::cerr, &std::cerr);
  HostSession session(host, global);
  if (!LoadModuleOrSay(session, "report")) return session.finish(kExitRefused);
  // The module's report function is only called after GLOBAL_SIGNCHECK has run, and it returns the
  // verdicts as JSON text.
  const VerificationReportFn report = FindVerificationReport(ModulePath(global));
  if (report == nullptr) {
    std::cerr << "sealcad: the module does not report verification results\n";
    return session.finish(kExitRefused);
  }

  DrawingVerification result;
  result.drawing = request.drawing;
  render::Scene scene;
  AcApDocument* doc = nullptr;
  std::string message;
  // Opens the drawing read-only with no save target. A failed open is not returned at once: the
  // message goes into result so DrawingStatus can classify it, but no report file is written
  // afterwards.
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
    // If the text does not parse, seals and orphanExtensions stay null, and the report then shows
    // no seals instead of failing.
    if (json->parse(text.data(), text.data() + text.size(), &parsed, &parseError)) {
      result.seals = parsed["seals"];
      result.orphanExtensions = parsed["orphanExtensions"];
    }
    // The scene is built from the database before the document is closed, because doc must not be
    // used after closeDocument.
    render::BuildScene(*doc->database(), &scene);
    acDocManagerPtr()->closeDocument(doc);
  }
  result.status = DrawingStatus(result);
  // The exit status is settled by the verification before any report is written. When opening
  // failed, the status is returned with no report file.
  int status = session.finish(result.status);
  if (!result.error.empty()) return status;

  std::string bytes;
  if (request.pdf) {
    bytes = ReportPdf(result, scene, &error);
    if (bytes.empty()) {
      std::cerr << "sealcad: cannot make the PDF report: " << error << "\n";
      // moreSevere keeps the worse of the verification status and the write failure, so a broken
      // seal is not hidden by an unwritable report.
      return moreSevere(status, kExitUnwritable);
    }
  } else {
    bytes = ReportHtml(result, scene);
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // kReplace lets a new report overwrite an existing file of the same name.
  if (!platform::gdi::WriteFileAtomically(request.output, {data, bytes.size()}, platform::gdi::WriteMode::kReplace,
                                          &error)) {
    std::cerr << "sealcad: cannot write the report " << escapeForDisplayUtf8(request.output) << ": " << error << "\n";
    return moreSevere(status, kExitUnwritable);
  }
  // The report's path is printed on stdout only after a successful write.
  std::cout << escapeForDisplayUtf8(request.output) << "\n";
  return status;
}
