/*
 * Builds and reads the SM2 electronic signature in DER. SignSes parses the slot's seal, digests
 * the data with SM3, encodes the to-be-signed part with the current time and a fixed property
 * text, signs those bytes with the SM2 key, optionally fetches a time-stamp token over the
 * signature value, and encodes the whole. ParseSesSignature reverses EncodeSesSignature and keeps
 * the to-be-signed bytes exactly as received for verification.
 */
#include "platform/softkey/ses_signature.h"

#include "platform/softkey/der.h"
#include "platform/softkey/device.h"
#include "platform/softkey/sm2.h"
#include "platform/softkey/status.h"

namespace softkey {

Bytes EncodeTbsSign(const Bytes& sealDer, std::time_t when, const Bytes& dataHash, const std::string& property) {
  return der::Sequence({der::Integer(4), sealDer, der::GeneralizedTime(when), der::BitString(dataHash),
                        der::Ia5(property)});
}

Bytes EncodeSesSignature(const Bytes& tbsDer, const Bytes& signerCert, const Bytes& signature, const Bytes& timeStamp) {
  Bytes body = der::Concat({tbsDer, der::Octets(signerCert), der::Oid(kSm2WithSm3Oid), der::BitString(signature)});
  if (!timeStamp.empty()) {
    // timeStamp [0] EXPLICIT BIT STRING: the whole bit string inside a constructed [0].
    const Bytes ts = der::Tlv(der::kContext0, der::BitString(timeStamp));
    body.insert(body.end(), ts.begin(), ts.end());
  }
  return der::Tlv(der::kSequence, body);
}

int SignSes(EVP_PKEY* key, X509* cert, const Bytes& sealDer, const unsigned char* data, size_t size,
            const TimestampServer* server, Bytes& out) {
  out.clear();
  // Both the key and the certificate must be SM2 before the seal is parsed or anything is signed.
  if (!IsSm2Key(key) || !IsSm2Cert(cert)) return kWrongAlgorithm;
  SESeal seal;
  if (!ParseSeal(sealDer.data(), sealDer.size(), seal)) return kNoSealData;
  Bytes hash = Sm3(data, size);
  Bytes tbs = EncodeTbsSign(seal.whole, std::time(nullptr), hash, "sealcad");
  Bytes signature = Sm2Sign(key, tbs);
  Bytes certDer = CertToDer(cert);
  // Checked after all three are computed; any empty one gives kSignFailed with out left empty.
  if (hash.empty() || signature.empty() || certDer.empty()) return kSignFailed;
  int status = kOk;
  Bytes token;
  // A server whose URL is empty is treated as no server.
  if (server != nullptr && !server->url.empty()) {
    auto answer = RequestTimestampToken(*server, signature);
    if (answer) {
      token = std::move(*answer);
    } else {
      // The signature is still encoded without a token, so the caller gets a usable out along with
      // kTimestampFailed.
      status = kTimestampFailed;
    }
  }
  out = EncodeSesSignature(tbs, certDer, signature, token);
  return status;
}

bool ParseSesSignature(const unsigned char* data, size_t size, SesSignature& out) {
  out = SesSignature{};
  if (data == nullptr || size == 0) return false;
  der::Reader top(data, size);
  der::Element sig, tbs, cert, alg, value;
  // Bytes after the outer SEQUENCE make the whole input malformed.
  if (!top.Expect(der::kSequence, sig) || !top.AtEnd()) return false;
  der::Reader r(sig);
  if (!r.Expect(der::kSequence, tbs)) return false;
  der::Reader tr(tbs);
  der::Element version, seal, when, hash, property;
  if (!tr.Expect(der::kInteger, version) || !der::ReadInteger(version, out.version) ||
      !tr.Expect(der::kSequence, seal) || !ParseSeal(seal.whole, seal.wholeSize, out.seal) ||
      !tr.Expect(der::kGeneralizedTime, when) || !der::ReadGeneralizedTime(when, out.timeInfo) ||
      !tr.Expect(der::kBitString, hash) || !der::ReadBitString(hash, out.dataHash) || !tr.Next(property) ||
      !der::ReadText(property, out.propertyInfo) || !tr.AtEnd()) {
    return false;
  }
  if (!r.Expect(der::kOctetString, cert) || !r.Expect(der::kOid, alg) ||
      !der::ReadOid(alg, out.signatureAlgorithm) || !r.Expect(der::kBitString, value) ||
      !der::ReadBitString(value, out.signature)) {
    return false;
  }
  if (r.Peek(der::kContext0)) {
    // The standard's form: an explicit [0] around the BIT STRING.
    der::Element outer, ts;
    if (!r.Expect(der::kContext0, outer)) return false;
    der::Reader inner(outer);
    if (!inner.Expect(der::kBitString, ts) || !inner.AtEnd() || !der::ReadBitString(ts, out.timeStamp) ||
        out.timeStamp.empty()) {
      return false;
    }
  } else if (r.Peek(der::kContext0Prim)) {
    // The implicit form that signatures made by earlier releases carry.
    der::Element ts;
    // The primitive [0] holds BIT STRING content: the first byte is the unused-bit count and must
    // be 0, and at least one token byte must follow; for the content 00 AB CD the token is AB CD.
    if (!r.Expect(der::kContext0Prim, ts) || ts.size < 2 || ts.content[0] != 0) return false;
    out.timeStamp.assign(ts.content + 1, ts.content + ts.size);
  }
  if (!r.AtEnd()) return false;
  // Kept as received rather than re-encoded, since the SM2 signature covers exactly these bytes.
  out.tbsDer = tbs.WholeBytes();
  out.signerCert = cert.ContentBytes();
  return true;
}

}  // namespace softkey
