/*
 * Turns a SealVerdictView's codes and flags into the Chinese texts the verification dialog shows,
 * one text per row, assembled by VerdictTexts. Code strings are mapped through small tables by
 * Lookup, with a fallback text for codes not in a table. Each row builder reads only the view, not
 * another row's output.
 */
#include "ui/seal_verdict_view.h"

#include "ui/seal_details.h"

namespace ui {
namespace {

struct Words {
  const char* code;
  const char16_t* text;
};

// Compares the code with each table entry in turn; an unknown or empty code gets |other|.
std::u16string Lookup(const Words* table, std::size_t size, const std::string& code, const char16_t* other) {
  for (std::size_t i = 0; i < size; ++i)
    if (code == table[i].code) return table[i].text;
  return other;
}

std::u16string Decimal(std::size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Widens byte by byte, one char per UTF-16 unit, which keeps ASCII codes and fingerprints
// unchanged.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string FieldWords(const std::string& field) {
  static constexpr Words kFields[] = {
      {"signName", u"印章名称"}, {"signType", u"印章类型"}, {"validFrom", u"有效期起"}, {"validTo", u"有效期止"}};
  return Lookup(kFields, std::size(kFields), field, u"签章记录");
}

std::u16string ResultText(const SealVerdictView& view) {
  // Any integrity code other than "intact" takes precedence over trust: the row then shows the
  // integrity words and detail, never the trust state.
  if (view.integrity != "intact") {
    std::u16string text = IntegrityWords(view.integrity);
    if (!view.integrityDetail.empty()) text += u"：" + view.integrityDetail;
    return text;
  }
  if (view.trusted) return u"内容完整，签章人证书受信任";
  return u"内容完整，但签章人证书不受信任：" + TrustReasonWords(view.trustReason);
}

std::u16string SignerText(const SealVerdictView& view) {
  if (!view.signerKnown) return u"无法从签名中读取签章人证书";
  std::u16string text = view.holder + u"（" + view.subject + u"，序列号 " + view.serial + u"）";
  // An unproven signer takes the first suffix even when trusted is false, so the two suffixes
  // never appear together.
  if (!view.signerProven) text += u"，签章已失效，签章人未经证实";
  else if (!view.trusted) text += u"，不受信任";
  return text;
}

std::u16string IssuerText(const SealVerdictView& view) {
  if (!view.signerKnown) return {};
  return view.selfSigned ? view.issuer + u"（自签名证书）" : view.issuer;
}

std::u16string TimeText(const SealVerdictView& view) {
  std::u16string text;
  const std::u16string when = FormatSignTime(view.signedTime);
  if (view.timeSource == "time-stamp") {
    text = when + u"（时间戳";
    if (!view.authority.empty()) text += u"，颁发机构：" + view.authority;
    text += u"）";
  } else if (view.timeSource == "signer") {
    text = when + u"（签章人签名时的时间）";
  } else {
    // An unknown or empty time source returns here, so neither the invalid-seal suffix nor the
    // differing-claim suffix is added.
    return u"无，签章时间仅为签章记录的声明";
  }
  if (view.integrity != "intact") text += u"，签章已失效，未经证实";
  if (view.timeClaimDiffers) text += u"；签章记录中的签章时间与此不符";
  return text;
}

std::u16string CoverageText(const SealVerdictView& view) {
  std::u16string text;
  std::size_t total = 0;
  for (const SealVerdictView::Layer& layer : view.layers) {
    if (!text.empty()) text += u"；";
    text += layer.name + u"：" + (layer.present ? Decimal(layer.entities) + u"个图元" : u"图层不存在");
    total += layer.entities;
  }
  // With no layers, the row is only the nothing-protected text. With layers whose counts add up to
  // 0, such as one present layer with 0 entities, that text follows the list in brackets.
  if (total == 0) text = text.empty() ? u"未保护任何图元" : text + u"（未保护任何图元）";
  return text;
}

std::u16string ClaimsText(const SealVerdictView& view) {
  std::u16string text = view.recordSigned ? u"印章名称至签章时间由签章的完整内容扩展签名保护"
                                          : u"印章名称至签章时间为签章记录的声明，不受签名保护";
  if (!view.claimDifferences.empty()) {
    text += u"；与电子印章不符：";
    for (std::size_t i = 0; i < view.claimDifferences.size(); ++i)
      text += (i > 0 ? u"、" : u"") + FieldWords(view.claimDifferences[i]);
  }
  return text;
}

}  // namespace

std::u16string IntegrityWords(const std::string& code) {
  static constexpr Words kIntegrity[] = {
      {"intact", u"内容完整"},
      {"content-changed", u"受保护的内容已被修改"},
      {"protected-layer-missing", u"受保护的图层不存在"},
      {"signature-invalid", u"签名验证失败"},
      {"signer-mismatch", u"签名证书与签章记录中的证书不一致"},
      {"record-unreadable", u"签章记录无法读取"},
      {"extension-changed", u"签章覆盖的完整内容已被修改"},
      {"extension-signature-invalid", u"完整内容扩展的签名验证失败"},
      {"extension-unreadable", u"完整内容扩展无法读取"},
  };
  return Lookup(kIntegrity, std::size(kIntegrity), code, u"签章无效");
}

std::u16string TrustReasonWords(const std::string& code) {
  static constexpr Words kTrust[] = {
      {"no-anchors", u"未配置信任的根证书"},
      {"unknown-issuer", u"证书的颁发者不受信任"},
      {"self-signed", u"自签名证书"},
      {"expired", u"签章时证书已过期"},
      {"not-yet-valid", u"签章时证书尚未生效"},
      {"wrong-key-usage", u"证书不能用于签名"},
      {"chain-invalid", u"证书链验证失败"},
      {"seal-invalid", u"电子印章无效"},
      {"no-signing-time", u"签名中没有签名时间"},
      {"not-checked", u"未能检查签章人证书"},
  };
  // The raw code is appended in brackets whenever it is non-empty, known or not, so "expired"
  // shows its words followed by (expired).
  return Lookup(kTrust, std::size(kTrust), code, u"证书不受信任") + (code.empty() ? u"" : u"（" + Ascii(code) + u"）");
}

SealVerdictTexts VerdictTexts(const SealVerdictView& view) {
  SealVerdictTexts texts;
  texts.result = ResultText(view);
  texts.signer = SignerText(view);
  texts.issuer = IssuerText(view);
  texts.fingerprint = Ascii(view.fingerprint);
  texts.time = TimeText(view);
  texts.coverage = CoverageText(view);
  texts.claims = ClaimsText(view);
  return texts;
}

}  // namespace ui
