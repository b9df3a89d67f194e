/*
 * Builds the JSON report of the last verify command from the VerifiedSeals kept in workflow state.
 * VerificationReportJson walks LastVerifiedNames in order and turns each stored VerifiedSeal into
 * one object through SealReport; it then adds the names in LastOrphanExtensions. SealReport
 * combines the verdict codes and sentences with one sub-object per part of VerifyFacts, each built
 * by a helper below. Every UTF-16 text goes out as UTF-8 and every time through IsoUtcTime.
 */
#include "workflows/verification_report.h"

#include "host/db/ids.h"
#include "platform/os/codepage.h"
#include "ui/seal_details.h"
#include "workflows/iso_time.h"
#include "workflows/workflow_state.h"

namespace workflows {
namespace {

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8Lossy(text); }

Json::Value IntegrityReport(const VerifyFacts& facts) {
  Json::Value integrity;
  integrity["status"] = IntegrityCode(facts.integrity);
  integrity["intact"] = facts.intact();
  integrity["detail"] = Utf8(facts.verifierText);
  return integrity;
}

Json::Value SignerReport(const VerifyFacts& facts) {
  const SignerFacts& s = facts.signer;
  Json::Value signer;
  signer["known"] = s.known;
  // Identity facts are reported even for a broken seal, but proven is true only when a certificate
  // was found and both the seal and its extension are intact.
  signer["proven"] = s.known && facts.proven();
  signer["trusted"] = s.trusted;
  signer["trustReason"] = s.trustReason;
  // When the verifier gave no detail, an untrusted signer's reason code is spelled out with
  // TrustReasonSentence; a trusted signer with no detail keeps an empty text.
  signer["trustText"] = Utf8(s.trustText.empty() && !s.trusted ? TrustReasonSentence(s.trustReason) : s.trustText);
  signer["holder"] = Utf8(s.holder);
  signer["subject"] = Utf8(s.subject);
  signer["issuer"] = Utf8(s.issuer);
  signer["serial"] = Utf8(s.serial);
  signer["fingerprintSha256"] = s.fingerprint;
  signer["algorithm"] = s.algorithm;
  signer["algorithmOid"] = s.algorithmOid;
  signer["keyAlgorithm"] = s.keyAlgorithm;
  signer["selfSigned"] = s.selfSigned;
  signer["validFrom"] = IsoUtcTime(s.validFrom);
  signer["validTo"] = IsoUtcTime(s.validTo);
  Json::Value chain(Json::arrayValue);
  for (const SignerFacts::Issuer& issuer : s.chain) {
    Json::Value item;
    item["subject"] = Utf8(issuer.subject);
    item["fingerprintSha256"] = issuer.fingerprint;
    chain.append(item);
  }
  signer["chain"] = chain;
  return signer;
}

Json::Value TimeReport(const VerifyFacts& facts) {
  Json::Value time;
  time["source"] = TimeSourceCode(facts.time.source);
  time["time"] = IsoUtcTime(facts.time.signedTime);
  time["authority"] = Utf8(facts.time.authority);
  // A time is proven only when it comes from the signature (signer or time stamp) and the seal is
  // proven; a claim-only time never is.
  time["proven"] = facts.time.source != TimeSource::kClaimOnly && facts.proven();
  time["claimDiffers"] = facts.time.claimDiffers;
  return time;
}

Json::Value ClaimsReport(const SealClaims& c) {
  Json::Value claims;
  claims["signName"] = Utf8(c.signName);
  claims["signType"] = Utf8(c.signType);
  claims["signCode"] = Utf8(c.signCode);
  claims["company"] = Utf8(c.company);
  claims["creditCode"] = Utf8(c.creditCode);
  claims["validFrom"] = Utf8(c.validFrom);
  claims["validTo"] = Utf8(c.validTo);
  claims["signTime"] = IsoUtcTime(c.signTime);
  Json::Value differences(Json::arrayValue);
  for (const SealClaims::Difference& d : c.differences) {
    Json::Value item;
    item["field"] = d.field;
    item["claim"] = Utf8(d.claim);
    item["seal"] = Utf8(d.seal);
    differences.append(item);
  }
  claims["differences"] = differences;
  return claims;
}

Json::Value CoverageReport(const VerifyFacts& facts) {
  Json::Value coverage;
  Json::Value layers(Json::arrayValue);
  Json::Value missing(Json::arrayValue);
  // The total over all layers, kept as UInt64 like each layer's count; for example, layers with 3
  // and 5 entities give 8.
  Json::UInt64 entities = 0;
  for (const LayerCoverage& layer : facts.coverage) {
    Json::Value item;
    item["name"] = Utf8(layer.name);
    item["present"] = layer.present;
    item["entities"] = static_cast<Json::UInt64>(layer.entities);
    layers.append(item);
    // Missing names are repeated in missingLayers, so a caller need not scan layers for present ==
    // false.
    if (!layer.present) missing.append(Utf8(layer.name));
    entities += layer.entities;
  }
  coverage["layers"] = layers;
  coverage["entities"] = entities;
  coverage["coversNothing"] = facts.coversNothing();
  coverage["missingLayers"] = missing;
  return coverage;
}

Json::Value ExtensionReport(const ExtensionFacts& facts) {
  Json::Value extension;
  extension["status"] = ExtensionStatusCode(facts.status);
  // An absent extension reports intact as false here, although an absent extension does not make
  // the seal invalid.
  extension["intact"] = facts.status == ExtensionStatus::kIntact;
  extension["detail"] = Utf8(facts.verifierText);
  const integrity::ExtensionComparison& c = facts.comparison;
  extension["recordChanged"] = c.recordChanged;
  extension["contextChanged"] = c.contextChanged;
  extension["pictureChanged"] = c.pictureChanged;
  Json::Value entities(Json::arrayValue);
  for (const integrity::EntityChange& change : c.entities) {
    Json::Value item;
    // Each changed entity gives its handle in hex, its kind of change, type and layer. Then come
    // its changed parts and, for each value group, the codes listed for that group.
    item["handle"] = AcDbHandle(change.handle).toHex();
    item["change"] = integrity::ChangeKindName(change.kind);
    item["type"] = change.type;
    item["layer"] = Utf8(change.layer);
    Json::Value parts(Json::arrayValue);
    for (const std::string& part : change.parts) parts.append(part);
    item["parts"] = parts;
    Json::Value values(Json::arrayValue);
    for (const integrity::EntityChange::Group& group : change.groups) {
      Json::Value changed;
      changed["group"] = integrity::ValueGroupName(group.group);
      Json::Value codes(Json::arrayValue);
      for (int code : group.codes) codes.append(code);
      changed["codes"] = codes;
      values.append(changed);
    }
    item["values"] = values;
    entities.append(item);
  }
  extension["entities"] = entities;
  return extension;
}

}  // namespace

Json::Value SealReport(const std::u16string& name, const VerifiedSeal& seal) {
  const VerifyFacts& facts = seal.facts;
  const ui::SealDetails details = ui::ReadSealDetails(seal.record);
  Json::Value item;
  item["name"] = Utf8(name);
  // valid comes from the flag byte at kValidFlagOffset in the stored record, not from
  // facts.valid(); a record too short to hold that byte reads as not valid.
  item["valid"] = seal.valid();
  item["reasonCode"] = ReasonCode(facts);
  item["reason"] = Utf8(FailureText(facts));
  item["version"] = Utf8(details.version);
  Json::Value layers(Json::arrayValue);
  for (const LayerCoverage& layer : facts.coverage) layers.append(Utf8(layer.name));
  item["layers"] = layers;
  // An empty string unless the signed time comes from a verified time stamp.
  item["timeStamp"] =
      facts.time.source == TimeSource::kTimeStamp ? IsoUtcTime(facts.time.signedTime) : std::string();
  item["integrity"] = IntegrityReport(facts);
  item["signer"] = SignerReport(facts);
  item["time"] = TimeReport(facts);
  item["claims"] = ClaimsReport(facts.claims);
  item["coverage"] = CoverageReport(facts);
  item["extension"] = ExtensionReport(facts.extension);
  Json::Value warnings(Json::arrayValue);
  for (const std::string& code : WarningCodes(facts)) warnings.append(code);
  item["warnings"] = warnings;
  return item;
}

std::string VerificationReportJson() {
  Json::Value seals(Json::arrayValue);
  for (const std::u16string& name : LastVerifiedNames) {
    auto found = VerifiedSeals.find(name);
    // Names with no entry in VerifiedSeals are skipped, so the array can be shorter than
    // LastVerifiedNames.
    if (found != VerifiedSeals.end()) seals.append(SealReport(name, found->second));
  }
  Json::Value root;
  root["seals"] = seals;
  Json::Value orphans(Json::arrayValue);
  for (const std::u16string& name : LastOrphanExtensions) orphans.append(Utf8(name));
  root["orphanExtensions"] = orphans;
  Json::StreamWriterBuilder writer;
  // No indentation gives one compact line; emitUTF8 writes non-ASCII characters as raw UTF-8
  // instead of escape sequences.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, root);
}

}  // namespace workflows
