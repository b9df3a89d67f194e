#include "workflows/verify_workflow.h"

#include <cstring>
#include <map>

#include "host/runtime/editor.h"
#include "integrity/content_stream.h"
#include "integrity/entity_ids.h"
#include "integrity/modified_list_source.h"
#include "integrity/protected_content.h"
#include "platform/softkey/cert_parser.h"
#include "sealservice/sign_manager.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"
#include "storage/records/working_database.h"
#include "support/helpers.h"
#include "platform/os/codepage.h"
#include "workflows/content_cache.h"
#include "workflows/workflow_state.h"

namespace workflows {
namespace {

std::vector<std::u16string> SplitLayers(const std::u16string& joined) {
  std::vector<std::u16string> layers;
  if (joined.empty()) return layers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = joined.find(u':', start);
    layers.push_back(joined.substr(start, colon - start));
    if (colon == std::u16string::npos) break;
    start = colon + 1;
  }
  return layers;
}

// The DER bytes of Base64 certificate text, empty when it is not Base64.
std::vector<std::uint8_t> CertificateBytes(const std::u16string& text) {
  std::vector<std::uint8_t> der;
  if (base64Decode(platform::Utf16ToUtf8Lossy(text), der) <= 0) der.clear();
  return der;
}

struct ParsedCert {
  std::u16string oid, holder, serial;
  bool ok = false;
};

ParsedCert ReadCert(const std::u16string& text) {
  ParsedCert facts;
  if (text.empty()) return facts;
  CVEMO_CertParser* parser = DecodeCert(text.c_str());
  if (parser == nullptr) return facts;
  facts.ok = true;
  facts.oid = parser->GetSignatureAlgorithmOid();
  facts.holder = parser->GetHolderName();
  facts.serial = parser->GetSerialNumber();
  ReleaseCertParser(parser);
  return facts;
}

// "签章时间：2024/01/02 03:04:05\r\n" -> "2024/01/02 03:04:05"; other texts give nothing.
std::u16string TimeStampOf(const sealservice::VerifyRecord& verdict) {
  static constexpr std::u16string_view kLead = u"签章时间：";
  if (verdict.timeStampText.empty()) return {};
  std::u16string_view text = verdict.timeText;
  if (text.substr(0, kLead.size()) != kLead) return {};
  text.remove_prefix(kLead.size());
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
  return std::u16string(text);
}

// Checks the signature stored at `layout`'s place over `content`, and that it was made with
// the certificate the record names.
bool CheckSignature(const storage::SealRecord& record, const storage::SealRecordLayout& layout,
                    std::span<const std::uint8_t> stored, const std::string& content, VerifyFacts& facts) {
  const std::uint32_t length = record.u32(layout.signatureLength);
  if (length == 0 || length > storage::kMaxSignatureLength || layout.signatureOffset + length > stored.size()) {
    facts.reason = FailureReason::kSignatureRefused;
    facts.verifierText = u"no signature stored";
    return false;
  }
  sealservice::ISign* service = sealservice::SignManager::Instance().Get(1);
  if (service == nullptr) {
    facts.reason = FailureReason::kSignatureRefused;
    facts.verifierText = u"no key service";
    return false;
  }
  const std::u16string keyText = record.keyText();
  sealservice::VerifyRecord verdict;
  verdict.keyType = static_cast<std::int32_t>(record.keyValue());
  verdict.algorithmOid = ReadCert(keyText).oid;
  const int result = service->VerifyData(verdict, static_cast<int>(record.keyValue()), content.c_str(),
                                         static_cast<uint32_t>(content.size()),
                                         stored.data() + layout.signatureOffset, length, 0);
  facts.signerCertificate = verdict.signerCertificate;
  const ParsedCert signer = ReadCert(verdict.signerCertificate);
  facts.signerHolder = signer.holder;
  facts.signerSerial = signer.serial;
  facts.timeStamp = TimeStampOf(verdict);
  if (result != 0) {
    facts.reason = FailureReason::kSignatureRefused;
    facts.verifierText = verdict.errorText;
    return false;
  }
  // The record's certificate is what revocation and the certificate window trust; a
  // signature made with any other certificate does not vouch for this record.
  const std::vector<std::uint8_t> claimed = CertificateBytes(keyText);
  if (claimed.empty() || claimed != CertificateBytes(verdict.signerCertificate)) {
    facts.reason = FailureReason::kSignerMismatch;
    return false;
  }
  return true;
}

}  // namespace

bool VerifyOneSeal(std::u16string_view name, storage::SealRecord& record, VerifyFacts& facts) {
  facts = VerifyFacts{};
  if (!storage::SealRecordExists(name)) {
    acedAlert(kNoSealText);
    facts.reason = FailureReason::kRecordUnreadable;
    return false;
  }
  std::vector<std::uint8_t> stored(storage::kSealDataBufferSize, 0);
  const Acad::ErrorStatus readStatus = storage::ReadRecordData(name, storage::XrecName(name), stored);
  record = storage::SealRecord(storage::kCurrentLayout);
  std::memcpy(record.mutableBytes().data(), stored.data(), storage::kSealRecordSize);

  CDwgDatabaseUtil::ClearOriginList();
  const std::vector<std::u16string> layers = SplitLayers(record.protectedLayers());
  const std::u16string version = record.version();
  const BuiltContent& built = ContentFor(layers, version);
  const std::string& content = built.text;
  const integrity::ContentDigest& digest = built.digest;

  if (digest == record.digest()) return CheckSignature(record, storage::kCurrentLayout, stored, content, facts);
  if (version.empty()) {
    storage::SealRecord earliest(storage::kEarliestLayout);
    std::memcpy(earliest.mutableBytes().data(), stored.data(), storage::kEarliestSealRecordSize);
    if (digest == earliest.digest()) return CheckSignature(earliest, storage::kEarliestLayout, stored, content, facts);
  }
  facts.reason = readStatus != Acad::eOk ? FailureReason::kRecordUnreadable : FailureReason::kContentChanged;
  return false;
}

int VerifyAllSeals(const std::vector<std::u16string>& names, std::map<std::u16string, VerifiedSeal>& seals) {
  int valid = 0;
  ContentCacheScope cache;
  for (const std::u16string& name : names) {
    storage::SealRecord record(storage::kCurrentLayout);
    VerifiedSeal seal;
    const bool ok = VerifyOneSeal(name, record, seal.facts);
    seal.record.assign(record.bytes().begin(), record.bytes().end());
    seal.record.resize(storage::kSealRecordSize, 0);
    seal.record[kValidFlagOffset] = ok ? 1 : 0;
    if (ok) ++valid;
    seals[name] = std::move(seal);
  }
  return valid;
}

}  // namespace workflows
