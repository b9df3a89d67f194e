/*
 * Encodes, signs, parses and checks electronic seals in DER. ParseSeal reads the outer structure
 * and hands the seal information to ParseSealInfo, which reads the header, the code, the property
 * block with the certificate list and validity, the picture and optional extensions; parsing stops
 * at the first wrong tag or trailing byte. BuildSeal signs the encoded information with the
 * maker's SM2 key, and SealIsValid later checks that signature over the information bytes exactly
 * as parsed, together with the seal's validity window.
 */
#include "platform/softkey/seseal.h"

#include "platform/softkey/der.h"
#include "platform/softkey/device.h"
#include "platform/softkey/sm2.h"

namespace softkey {

namespace {

// An extension is written as OID plus OCTET STRING, without the optional flag the parser accepts.
Bytes Extension(const char* oid, const std::string& value) {
  return der::Sequence({der::Oid(oid), der::Octets(Bytes(value.begin(), value.end()))});
}

bool ParseExtensions(const der::Element& seq, SealInfo& info) {
  der::Reader r(seq);
  while (!r.AtEnd()) {
    der::Element ext, id, value, flag;
    std::string oid;
    if (!r.Expect(der::kSequence, ext)) return false;
    der::Reader er(ext);
    if (!er.Expect(der::kOid, id) || !der::ReadOid(id, oid)) return false;
    // The optional BOOLEAN flag is read only to step over it; its value is not used.
    if (er.Peek(der::kBoolean) && !er.Expect(der::kBoolean, flag)) return false;
    if (!er.Expect(der::kOctetString, value) || !er.AtEnd()) return false;
    std::string text(reinterpret_cast<const char*>(value.content), value.size);
    // Extensions with other OIDs are skipped; a repeated OID leaves the later value.
    if (oid == kSealTypeNameOid) info.typeName = text;
    if (oid == kPlatformCodeOid) info.platformCode = text;
  }
  return true;
}

bool ParseProperty(const der::Element& seq, SealInfo& info) {
  der::Reader r(seq);
  der::Element kind, name, listType, list, created, start, end;
  int64_t listKind = 0;
  if (!r.Expect(der::kInteger, kind) || !der::ReadInteger(kind, info.kind)) return false;
  if (!r.Next(name) || !der::ReadText(name, info.name)) return false;
  // The certificate-list type must be 1, the only type EncodeSealInfo writes; the list itself may
  // be empty.
  if (!r.Expect(der::kInteger, listType) || !der::ReadInteger(listType, listKind) || listKind != 1) return false;
  if (!r.Expect(der::kSequence, list)) return false;
  der::Reader lr(list);
  while (!lr.AtEnd()) {
    der::Element cert;
    if (!lr.Expect(der::kOctetString, cert)) return false;
    info.certs.push_back(cert.ContentBytes());
  }
  return r.Expect(der::kGeneralizedTime, created) && der::ReadGeneralizedTime(created, info.createDate) &&
         r.Expect(der::kGeneralizedTime, start) && der::ReadGeneralizedTime(start, info.validStart) &&
         r.Expect(der::kGeneralizedTime, end) && der::ReadGeneralizedTime(end, info.validEnd) && r.AtEnd();
}

bool ParsePicture(const der::Element& seq, SealInfo& info) {
  der::Reader r(seq);
  der::Element type, data, width, height;
  // The comma expression stores the picture bytes in the middle of the chain; negative widths or
  // heights are refused only after the whole structure has been read.
  return r.Next(type) && der::ReadText(type, info.pictureType) && r.Expect(der::kOctetString, data) &&
         (info.picture = data.ContentBytes(), true) && r.Expect(der::kInteger, width) &&
         der::ReadInteger(width, info.widthMm) && r.Expect(der::kInteger, height) &&
         der::ReadInteger(height, info.heightMm) && r.AtEnd() && info.widthMm >= 0 && info.heightMm >= 0;
}

bool ParseSealInfo(const der::Element& seq, SealInfo& info) {
  der::Reader r(seq);
  der::Element header, esId, property, picture, exts;
  if (!r.Expect(der::kSequence, header)) return false;
  der::Reader hr(header);
  der::Element id, version, vid;
  if (!hr.Next(id) || !der::ReadText(id, info.headerId) || !hr.Expect(der::kInteger, version) ||
      !der::ReadInteger(version, info.version) || !hr.Next(vid) || !der::ReadText(vid, info.vendorId) ||
      !hr.AtEnd()) {
    return false;
  }
  // The header identifier must be exactly "ES"; anything else makes the seal malformed.
  if (info.headerId != "ES") return false;
  if (!r.Next(esId) || !der::ReadText(esId, info.code)) return false;
  if (!r.Expect(der::kSequence, property) || !ParseProperty(property, info)) return false;
  if (!r.Expect(der::kSequence, picture) || !ParsePicture(picture, info)) return false;
  // Extensions are optional: a seal that ends after the picture still parses.
  if (r.Peek(der::kSequence)) {
    if (!r.Expect(der::kSequence, exts) || !ParseExtensions(exts, info)) return false;
  }
  return r.AtEnd();
}

}  // namespace

Bytes EncodeSealInfo(const SealInfo& info) {
  Bytes certList;
  for (const Bytes& c : info.certs) {
    Bytes oc = der::Octets(c);
    certList.insert(certList.end(), oc.begin(), oc.end());
  }
  Bytes property = der::Sequence({der::Integer(info.kind), der::Utf8(info.name), der::Integer(1),
                                  der::Tlv(der::kSequence, certList), der::GeneralizedTime(info.createDate),
                                  der::GeneralizedTime(info.validStart), der::GeneralizedTime(info.validEnd)});
  Bytes picture = der::Sequence({der::Ia5(info.pictureType), der::Octets(info.picture), der::Integer(info.widthMm),
                                 der::Integer(info.heightMm)});
  // Both extensions are always written, with empty values when the texts are empty.
  Bytes exts = der::Sequence({Extension(kSealTypeNameOid, info.typeName), Extension(kPlatformCodeOid, info.platformCode)});
  Bytes header = der::Sequence({der::Ia5(info.headerId), der::Integer(info.version), der::Ia5(info.vendorId)});
  return der::Sequence({header, der::Ia5(info.code), property, picture, exts});
}

Bytes BuildSeal(const SealInfo& info, X509* makerCert, EVP_PKEY* makerKey) {
  Bytes infoDer = EncodeSealInfo(info);
  Bytes signature = Sm2Sign(makerKey, infoDer);
  Bytes cert = CertToDer(makerCert);
  // An empty result means signing or certificate encoding failed.
  if (signature.empty() || cert.empty()) return {};
  return der::Sequence({infoDer, der::Octets(cert), der::Oid(kSm2WithSm3Oid), der::BitString(signature)});
}

bool ParseSeal(const unsigned char* data, size_t size, SESeal& out) {
  out = SESeal{};
  if (data == nullptr || size == 0) return false;
  der::Reader top(data, size);
  der::Element seal, info, cert, alg, sig;
  if (!top.Expect(der::kSequence, seal) || !top.AtEnd()) return false;
  der::Reader r(seal);
  if (!r.Expect(der::kSequence, info) || !ParseSealInfo(info, out.info)) return false;
  if (!r.Expect(der::kOctetString, cert) || !r.Expect(der::kOid, alg) ||
      !der::ReadOid(alg, out.signatureAlgorithm) || !r.Expect(der::kBitString, sig) ||
      !der::ReadBitString(sig, out.signature) || !r.AtEnd()) {
    return false;
  }
  // infoDer keeps the information bytes as received, since the maker's signature covers exactly
  // those bytes.
  out.infoDer = info.WholeBytes();
  out.makerCert = cert.ContentBytes();
  out.whole = seal.WholeBytes();
  return true;
}

bool SealIsValid(const SESeal& seal, std::time_t when) {
  if (seal.signatureAlgorithm != kSm2WithSm3Oid) return false;
  // Both bounds are inclusive: a time equal to validEnd still passes.
  if (when < seal.info.validStart || when > seal.info.validEnd) return false;
  X509Ptr maker = CertFromDer(seal.makerCert.data(), seal.makerCert.size());
  if (!maker) return false;
  return Sm2Verify(X509_get0_pubkey(maker.get()), seal.infoDer, seal.signature);
}

bool SealListsCert(const SESeal& seal, const Bytes& certDer) {
  for (const Bytes& c : seal.info.certs) {
    // Matching is by exact DER bytes, so a certificate encoded differently does not match.
    if (c == certDer) return true;
  }
  return false;
}

}  // namespace softkey
