/*
 * Renders one drawing's DrawingVerification as a text block, as the drawing's JSON object (and
 * back), as one JSON line, or as the whole JSON report. Seals are the module's JSON objects, read
 * by member name. In jsoncpp, a member missing from an object reads as null, which gives an empty
 * string or false, so absent parts print as empty values. Text from drawings and certificates
 * passes through Shown. Both DrawingStatus and the counts rest on the "valid" member and on
 * Intact.
 */
#include "tools/sealcad/verify_report.h"

#include "host/runtime/text_escape.h"
#include "tools/sealcad/exit_status.h"

namespace {

std::string Shown(const Json::Value& value) { return escapeForDisplayUtf8(value.asString()); }

// Declared ahead because PrintExtension uses it before its definition.
void Line(std::ostream& out, int indent, const std::string& label, const std::string& value);

// Intact: the record, and its content extension when it has one.
bool Intact(const Json::Value& seal) {
  // An empty extension status, meaning none was reported, counts like "intact" and "absent". Any
  // other status breaks the seal even when the record itself is intact.
  const std::string extension = seal["extension"]["status"].asString();
  return seal["integrity"]["intact"].asBool() && (extension.empty() || extension == "intact" || extension == "absent");
}

void PrintExtension(const Json::Value& extension, std::ostream& out) {
  const std::string status = extension["status"].asString();
  if (status.empty()) return;
  std::string text = status == "absent" ? "absent (the seal is checked by its record alone)" : status;
  if (!extension["detail"].asString().empty()) text += ": " + Shown(extension["detail"]);
  Line(out, 4, "content extension", text);
  if (extension["recordChanged"].asBool()) Line(out, 6, "changed", "the seal record (its texts, picture or time)");
  if (extension["pictureChanged"].asBool()) Line(out, 6, "changed", "the seal picture entity");
  if (extension["contextChanged"].asBool())
    Line(out, 6, "changed", "a protected layer's properties, or a line type or style the entities use");
  for (const Json::Value& e : extension["entities"]) {
    std::string line = Shown(e["handle"]);
    // An entity that has no type is reported as gone from the drawing.
    if (!e["type"].asString().empty()) line += " " + Shown(e["type"]) + " on " + Shown(e["layer"]);
    else line += " (no longer in the drawing)";
    // The changed value groups with the group codes the entity holds in each, else the parts.
    std::string parts;
    // Groups win over parts. A group "A" with codes 1 and 2 gives "A 1 2", and two groups are
    // joined by "; ". Parts are listed only when there is no group.
    for (const Json::Value& group : e["values"]) {
      std::string words = Shown(group["group"]);
      for (const Json::Value& code : group["codes"]) words += " " + std::to_string(code.asInt());
      parts += (parts.empty() ? "" : "; ") + words;
    }
    if (parts.empty())
      for (const Json::Value& part : e["parts"]) parts += (parts.empty() ? "" : ", ") + Shown(part);
    if (!parts.empty()) line += " (" + parts + ")";
    // The entity's "change" member serves as the label.
    Line(out, 6, e["change"].asString(), line);
  }
}

const char* StatusWord(int status) {
  switch (status) {
    case kExitOk: return "valid";
    case kExitUntrusted: return "not-trusted";
    case kExitNoSeal: return "no-seal";
    case kExitUnreadable: return "unreadable";
    // Every other status, kExitRefused included, reads "invalid".
    default: return "invalid";
  }
}

struct Counts {
  int total = 0, valid = 0, intactUntrusted = 0;
};

// A valid seal counts in valid. An invalid seal that is still intact counts in intactUntrusted. A
// broken seal counts only in total, so it shows up only through total minus valid.
Counts CountSeals(const Json::Value& seals) {
  Counts counts;
  for (const Json::Value& seal : seals) {
    ++counts.total;
    if (seal["valid"].asBool()) ++counts.valid;
    else if (Intact(seal)) ++counts.intactUntrusted;
  }
  return counts;
}

// One labelled line, the values aligned.
void Line(std::ostream& out, int indent, const std::string& label, const std::string& value) {
  // The label is padded to column 28, so indent 6 with "SHA-256 fingerprint:" (26 characters) gets
  // two spaces. A longer head gets a single space, so the value never touches the colon.
  std::string head(static_cast<std::size_t>(indent), ' ');
  head += label + ":";
  if (head.size() < 28) head.resize(28, ' ');
  else head += ' ';
  out << head << value << "\n";
}

std::string SignerVerdict(const Json::Value& signer) {
  if (!signer["known"].asBool()) return "unknown (no certificate could be read from the signature)";
  std::string trust = signer["trusted"].asBool()
                          ? "trusted"
                          : "NOT TRUSTED (" + Shown(signer["trustReason"]) + "): " + Shown(signer["trustText"]);
  // A signer who is not proven still has the certificate's trust stated, after the warning.
  if (!signer["proven"].asBool()) return "not proven, the seal is broken; its certificate is " + trust;
  return trust;
}

void PrintSigner(const Json::Value& signer, std::ostream& out) {
  Line(out, 4, "signer", SignerVerdict(signer));
  // Details follow only when a certificate was read.
  if (!signer["known"].asBool()) return;
  Line(out, 6, "holder", Shown(signer["holder"]));
  Line(out, 6, "subject", Shown(signer["subject"]));
  Line(out, 6, "issuer", Shown(signer["issuer"]) + (signer["selfSigned"].asBool() ? " (self-signed)" : ""));
  Line(out, 6, "serial", Shown(signer["serial"]));
  Line(out, 6, "SHA-256 fingerprint", Shown(signer["fingerprintSha256"]));
  Line(out, 6, "key", Shown(signer["keyAlgorithm"]));
  Line(out, 6, "signed with", Shown(signer["algorithm"]) + " (" + Shown(signer["algorithmOid"]) + ")");
  Line(out, 6, "certificate valid", Shown(signer["validFrom"]) + " ~ " + Shown(signer["validTo"]));
  for (const Json::Value& issuer : signer["chain"])
    Line(out, 6, "issued by", Shown(issuer["subject"]) + " (" + Shown(issuer["fingerprintSha256"]) + ")");
}

std::string TimeVerdict(const Json::Value& time, bool intact) {
  const std::string source = time["source"].asString();
  std::string text;
  if (source == "time-stamp") {
    text = Shown(time["time"]) + " (verified time stamp";
    if (!time["authority"].asString().empty()) text += " by " + Shown(time["authority"]);
    text += ")";
  } else if (source == "signer") {
    text = Shown(time["time"]) + " (signed by the signer)";
  } else {
    return "none (the record's signing time below is only its claim)";
  }
  if (!intact) text += ", not proven: the seal is broken";
  return text;
}

std::string Coverage(const Json::Value& coverage) {
  std::string text;
  // Layers A with 1 entity, B with 3, and C absent give "A (1 entity), B (3 entities), C (missing
  // from the drawing)". No layers at all give "none".
  for (const Json::Value& layer : coverage["layers"]) {
    if (!text.empty()) text += ", ";
    text += Shown(layer["name"]);
    const Json::UInt64 entities = layer["entities"].asUInt64();
    text += layer["present"].asBool() ? " (" + std::to_string(entities) + (entities == 1 ? " entity)" : " entities)")
                                      : " (missing from the drawing)";
  }
  return text.empty() ? "none" : text;
}

void PrintClaims(const Json::Value& claims, bool extensionIntact, std::ostream& out) {
  // Only an extension status of exactly "intact" counts as covering the texts. "absent" or a
  // missing status keeps the "not covered" heading.
  out << (extensionIntact ? "    the record's texts (signed through the seal's content extension):\n"
                          : "    the record's claims (not covered by the signature):\n");
  Line(out, 6, "seal name", Shown(claims["signName"]));
  Line(out, 6, "seal type", Shown(claims["signType"]));
  Line(out, 6, "seal code", Shown(claims["signCode"]));
  Line(out, 6, "company", Shown(claims["company"]));
  Line(out, 6, "credit code", Shown(claims["creditCode"]));
  Line(out, 6, "validity", Shown(claims["validFrom"]) + " ~ " + Shown(claims["validTo"]));
  Line(out, 6, "signing time", Shown(claims["signTime"]));
}

std::string WarningText(const std::string& code, const Json::Value& seal) {
  if (code == "covers-nothing") return "the seal covers no entity: it protects nothing in this drawing";
  if (code == "time-claim-differs")
    return "the record's signing time " + Shown(seal["claims"]["signTime"]) + " differs from the signed time " +
           Shown(seal["time"]["time"]);
  if (code == "seal-claim-differs") {
    std::string text = "the record's claims differ from the seal inside the signature:";
    for (const Json::Value& d : seal["claims"]["differences"])
      text += " " + Shown(d["field"]) + " '" + Shown(d["claim"]) + "' (seal: '" + Shown(d["seal"]) + "')";
    return text;
  }
  // Unknown warning codes are printed as the bare code.
  return code;
}

void PrintSeal(const Json::Value& seal, std::ostream& out) {
  const bool valid = seal["valid"].asBool();
  out << "  " << Shown(seal["name"]) << ": "
      << (valid ? std::string("valid") : "INVALID (" + Shown(seal["reasonCode"]) + ")") << "\n";
  if (!valid) Line(out, 4, "reason", Shown(seal["reason"]));
  const Json::Value& integrity = seal["integrity"];
  std::string integrityText = Shown(integrity["status"]);
  if (!integrity["detail"].asString().empty()) integrityText += ": " + Shown(integrity["detail"]);
  Line(out, 4, "integrity", integrityText);
  PrintSigner(seal["signer"], out);
  // Time is judged against Intact, not against "valid", so the time of an intact seal whose signer
  // is not trusted is not marked as unproven.
  Line(out, 4, "signed time", TimeVerdict(seal["time"], Intact(seal)));
  Line(out, 4, "protected layers", Coverage(seal["coverage"]));
  PrintExtension(seal["extension"], out);
  PrintClaims(seal["claims"], seal["extension"]["status"].asString() == "intact", out);
  for (const Json::Value& warning : seal["warnings"]) Line(out, 4, "warning", WarningText(warning.asString(), seal));
}

}  // namespace

// Checks run in order: a read error gives kExitUnreadable even when seals are present, and no
// seals gives kExitNoSeal. The first broken seal returns kExitRefused at once. Otherwise any
// invalid but intact seal gives kExitUntrusted. So [valid, intact-invalid] gives kExitUntrusted,
// and [intact-invalid, broken] gives kExitRefused.
int DrawingStatus(const DrawingVerification& result) {
  if (!result.error.empty()) return kExitUnreadable;
  if (result.seals.empty()) return kExitNoSeal;
  int status = kExitOk;
  for (const Json::Value& seal : result.seals) {
    if (!Intact(seal)) return kExitRefused;
    if (!seal["valid"].asBool()) status = kExitUntrusted;
  }
  return status;
}

void PrintTextReport(const DrawingVerification& result, std::ostream& out) {
  out << "Drawing: " << escapeForDisplayUtf8(result.drawing) << "\n";
  // An unreadable drawing prints only its error, with no counts and no status line.
  if (!result.error.empty()) {
    out << "  cannot be read: " << result.error << "\n\n";
    return;
  }
  for (const Json::Value& seal : result.seals) PrintSeal(seal, out);
  for (const Json::Value& orphan : result.orphanExtensions)
    out << "  content extension without its seal record (ignored): " << Shown(orphan) << "\n";
  const Counts counts = CountSeals(result.seals);
  // With no seal, the counts line still follows, with all zeros.
  if (counts.total == 0) out << "  no seal\n";
  out << "  seals: " << counts.total << ", valid: " << counts.valid << ", invalid: " << counts.total - counts.valid;
  if (counts.intactUntrusted > 0) out << " (intact but signer not trusted: " << counts.intactUntrusted << ")";
  out << "\n  status: " << StatusWord(result.status) << "\n\n";
}

// The status is written both as a word and as a number. A seals or orphan value that is not an
// array becomes an empty array, which DrawingFromJson requires.
Json::Value DrawingJson(const DrawingVerification& result) {
  const Counts counts = CountSeals(result.seals);
  Json::Value drawing;
  drawing["drawing"] = result.drawing;
  drawing["status"] = StatusWord(result.status);
  drawing["exitCode"] = result.status;
  drawing["total"] = counts.total;
  drawing["valid"] = counts.valid;
  drawing["invalid"] = counts.total - counts.valid;
  drawing["notTrusted"] = counts.intactUntrusted;
  drawing["seals"] = result.seals.isArray() ? result.seals : Json::Value(Json::arrayValue);
  drawing["error"] = result.error;
  drawing["orphanExtensions"] =
      result.orphanExtensions.isArray() ? result.orphanExtensions : Json::Value(Json::arrayValue);
  return drawing;
}

// Only the members read back are checked, and *result is left untouched on false. The counts and
// status word are not read. The status comes from "exitCode" rather than being recomputed.
bool DrawingFromJson(const Json::Value& drawing, DrawingVerification* result) {
  if (!drawing.isObject() || !drawing["drawing"].isString() || !drawing["error"].isString() ||
      !drawing["seals"].isArray() || !drawing["orphanExtensions"].isArray() || !drawing["exitCode"].isInt())
    return false;
  result->drawing = drawing["drawing"].asString();
  result->error = drawing["error"].asString();
  result->seals = drawing["seals"];
  result->orphanExtensions = drawing["orphanExtensions"];
  result->status = drawing["exitCode"].asInt();
  return true;
}

std::string JsonLine(const DrawingVerification& result) {
  Json::StreamWriterBuilder writer;
  // With no indentation the object sits on one line, because line breaks inside strings are
  // escaped by the JSON writer. A --jsonl line and a worker's result line both rely on this.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, DrawingJson(result)) + "\n";
}

// The exit code is the caller's. It is not derived from the results.
std::string JsonReport(const std::vector<DrawingVerification>& results, int exitCode) {
  Json::Value root;
  root["schemaVersion"] = kVerifyReportSchemaVersion;
  root["drawings"] = Json::Value(Json::arrayValue);
  for (const DrawingVerification& result : results) root["drawings"].append(DrawingJson(result));
  root["exitCode"] = exitCode;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, root) + "\n";
}
