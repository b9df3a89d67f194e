// Writes the binary seed inputs of the fuzz corpora with the system's own writers, so that the
// seeds are what real drawings, keys and services hold: a seal record's stored data, run-length
// pictures, BMP and PNG files, encrypted cloud pictures, a skin archive, a drawing with a seal
// slot, electronic seals and signatures (SM2 and CMS) over the fixed text the verifier target
// checks. Text seeds (XML, JSON, profiles) are committed as written by hand.
//
// Usage: fuzz_make_seeds SOURCE_DIR  (writes into SOURCE_DIR/fuzz/corpus/<target>/). The keys
// are made afresh on every run, so the signatures differ from run to run; run it only when the
// seeds need to change.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "host/dxf/dxf_io.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/png_codec.h"
#include "platform/picture/seal_picture.h"
#include "platform/softkey/cms_signature.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/provision.h"
#include "platform/softkey/ses_signature.h"
#include "platform/softkey/seseal.h"
#include "platform/softkey/sm2.h"
#include "storage/records/seal_record.h"
#include "storage/records/split_string.h"
#include "support/helpers.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

fs::path g_corpus;

void Fail(const std::string& what) {
  std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
  std::exit(1);
}

void Write(const std::string& target, const std::string& name, const void* data, std::size_t size) {
  const fs::path folder = g_corpus / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write " + (folder / name).string());
}
template <class Container>
void Write(const std::string& target, const std::string& name, const Container& bytes) {
  Write(target, name, bytes.data(), bytes.size());
}

// White with a red frame and a red bar, so every row and column has ink and background.
platform::gdi::Bitmap SealPicture(int width, int height) {
  using platform::gdi::Color;
  platform::gdi::Bitmap picture;
  picture.Create(width, height, platform::gdi::PixelFormat::kRgb24);
  picture.Fill(Color{255, 255, 255, 255});
  const Color red{255, 0, 0, 255};
  for (int x = 0; x < width; ++x) {
    picture.SetPixel(x, 0, red);
    picture.SetPixel(x, height - 1, red);
    picture.SetPixel(x, height / 2, red);
  }
  for (int y = 0; y < height; ++y) {
    picture.SetPixel(0, y, red);
    picture.SetPixel(width - 1, y, red);
  }
  return picture;
}

Bytes RunLengthPicture(int width, int height) {
  std::vector<std::uint8_t> encoded;
  if (picture::EncodeSealBitmap(picture::kSealPictureTag, SealPicture(width, height), encoded) != picture::kPictureOk) {
    Fail("cannot encode a seal picture");
  }
  return Bytes(encoded.begin(), encoded.end());
}

void PictureSeeds() {
  Write("seal_picture", "square_100.rle", RunLengthPicture(100, 100));
  Write("seal_picture", "wide_240x120.rle", RunLengthPicture(240, 120));
  const platform::gdi::Bitmap small = SealPicture(12, 9);
  Write("image_decode", "rgb24.bmp", platform::gdi::EncodeBmp(small));
  Write("image_decode", "packed.dib", platform::gdi::EncodePackedDib(small));
  std::vector<std::uint8_t> png;
  std::string error;
  if (!platform::gdi::EncodePng(small, png, &error)) Fail("png: " + error);
  Write("image_decode", "rgb.png", png);
}

// The stored data of one seal: record, zeros to twice the record size, then the signature.
Bytes StoredSealData(bool fullLength) {
  storage::SealRecord record;
  record.setProtectedLayers(u"0:Walls:Doors");
  record.setImageRect({10, 10, 70, 40});
  record.setText(storage::record_field::kSignName, u"测试单位公章");
  record.setText(storage::record_field::kCompany, u"Test Company");
  record.setSignTime(1700000000);
  record.setPictureSize(240, 120);
  record.setKeyText(u"{\"keytype\":1}");
  record.setText(record.layout().validityStart, u"2020-01-01");
  record.setText(record.layout().validityEnd, u"2030-01-01");
  record.setBmpName(u"1700000000.bmp");
  record.setPngName(u"1700000000.png");
  const Bytes picture = RunLengthPicture(240, 120);
  record.setPictureData(std::span(picture.data(), picture.size()));
  record.setVersion(storage::kRecordVersion);
  record.setImageHandle(0x2A);
  Bytes signature(72);
  for (std::size_t i = 0; i < signature.size(); ++i) signature[i] = static_cast<unsigned char>(i * 37 + 5);
  record.setSignatureLength(static_cast<std::uint32_t>(signature.size()));
  Bytes data(record.bytes().begin(), record.bytes().end());
  if (!fullLength) return Bytes(data.begin(), data.begin() + 9300);  // the shared fields only
  data.resize(storage::kSignatureOffset, 0);
  data.insert(data.end(), signature.begin(), signature.end());
  return data;
}

void RecordSeeds() {
  Bytes whole{0x00};
  const Bytes data = StoredSealData(true);
  whole.insert(whole.end(), data.begin(), data.end());
  Write("seal_record", "current_layout_record", whole);
  Bytes head{0x31};  // slot SIGN_DICT3, a number item in the chain
  const Bytes front = StoredSealData(false);
  head.insert(head.end(), front.begin(), front.end());
  Write("seal_record", "shared_fields_only", head);
  // The same data through the drawing route of the target (flag bits 1 to 3 all set).
  whole[0] = 0x0E;
  Write("seal_record", "current_layout_in_drawing", whole);
  head[0] = 0x1F;  // slot SIGN_DICT1, a number item in the chain
  Write("seal_record", "shared_fields_in_drawing", head);

  // A drawing whose named objects hold a seal slot with a short chain, as written by the host.
  AcDbDatabase db;
  AcDbDictionary* nod = nullptr;
  if (acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForWrite) != Acad::eOk) Fail("no named objects");
  auto* slot = new AcDbDictionary();
  AcDbObjectId id;
  nod->setAt(u"SIGN_DICT0", slot, id);
  nod->close();
  auto* xrecord = new AcDbXrecord();
  slot->setAt(u"SIGN_DICT0_XREC", xrecord, id);
  const std::uint8_t bytes[] = {'v', 0, '1', 0, 0, 0, 0x41, 0x4E, 0, 0, 0xFF, 0xD8};
  xrecord->setFromRbChain(storage::EncodeSplitString(bytes));
  xrecord->close();
  slot->close();
  Write("dxf", "seal_slot.dxf", cadhost::dxf::writeDrawing(db.impl()));
  Write("dxf", "empty.dxf", cadhost::dxf::emptyDrawingText());
}

// An encrypted cloud picture: two size bytes, the key, then Base64 of the AES-128-ECB picture.
void CloudPictureSeeds() {
  const std::string key = "Pk3#tR9!mW2$qL7&";
  Bytes picture = RunLengthPicture(100, 100);
  picture.resize((picture.size() + 15) / 16 * 16, 0);
  Bytes encrypted(picture.size() + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0, last = 0;
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, encrypted.data(), &length, picture.data(), static_cast<int>(picture.size()));
  EVP_EncryptFinal_ex(context, encrypted.data() + length, &last);
  EVP_CIPHER_CTX_free(context);
  encrypted.resize(static_cast<std::size_t>(length + last));
  // The target maps key bytes to printable characters by 0x21 + b % 94; these are already.
  std::string input = std::string("\x28\x28", 2);
  for (const char c : key) input.push_back(static_cast<char>(c - 0x21));
  input += base64Encode(encrypted.data(), encrypted.size());
  Write("base64_aes", "cloud_picture", input);
  Write("base64_aes", "plain_base64", std::string("\x10\x10", 2) + std::string(16, 'A') + "aGVsbG8gd29ybGQ=\r\n");
}

void SkinSeeds(const fs::path& source) {
  const fs::path skins = source / "ui" / "skin";
  const fs::path archive = fs::temp_directory_path() / "sealcad-seed-skin.zip";
  fs::remove(archive);
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) Fail("cannot make a zip");
  std::vector<std::string> kept;  // libzip reads the buffers at zip_close
  kept.reserve(3);
  for (const char* name : {"Aboutour.xml", "SinglePageSign.xml", "Signature.xml"}) {
    std::ifstream in(skins / name, std::ios::binary);
    kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (kept.back().empty()) Fail(std::string("missing skin ") + name);
    Write("skin_xml", name, kept.back());
    zip_source_t* member = zip_source_buffer(zip, kept.back().data(), kept.back().size(), 0);
    if (member == nullptr || zip_file_add(zip, name, member, ZIP_FL_OVERWRITE) < 0) Fail("zip add");
  }
  if (zip_close(zip) != 0) Fail("zip close");
  std::ifstream in(archive, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Write("skin_archive", "Skin.zip", bytes);
  fs::remove(archive);
}

softkey::X509Ptr SelfSignedCert(EVP_PKEY* key, const std::string& subject) {
  softkey::X509Ptr cert(X509_new());
  X509_NAME* name = softkey::ParseSubject(subject);
  const std::time_t now = 1700000000;
  bool ok = name != nullptr && X509_set_version(cert.get(), 2) &&
            ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 4242) &&
            X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, 0, const_cast<std::time_t*>(&now)) &&
            X509_time_adj_ex(X509_getm_notAfter(cert.get()), 36500, 0, const_cast<std::time_t*>(&now)) &&
            X509_set_subject_name(cert.get(), name) && X509_set_issuer_name(cert.get(), name) &&
            X509_set_pubkey(cert.get(), key) && softkey::SignCertificate(cert.get(), key);
  X509_NAME_free(name);
  if (!ok) Fail("cannot make a certificate for " + subject);
  return cert;
}

// The text the signature_verify target checks signatures over.
constexpr char kSignedText[] = "sealcad fuzz content text";

void SignatureSeeds() {
  const softkey::PkeyPtr sm2 = softkey::GenerateKey("sm2");
  if (!sm2) Fail("no SM2 key");
  const softkey::X509Ptr sm2Cert = SelfSignedCert(sm2.get(), "/CN=Fuzz Seal Maker/O=sealcad");
  softkey::SealInfo info;
  info.code = "3201000000001";
  info.name = "测试单位公章";
  info.certs.push_back(softkey::CertToDer(sm2Cert.get()));
  info.createDate = 1700000000;
  info.validStart = 1690000000;
  info.validEnd = 2000000000;
  info.pictureType = "rle";
  info.picture = RunLengthPicture(100, 100);
  info.widthMm = 40;
  info.heightMm = 40;
  info.typeName = "单位专用章";
  const Bytes seal = softkey::BuildSeal(info, sm2Cert.get(), sm2.get());
  if (seal.empty()) Fail("cannot build a seal");
  Write("gbt38540", "seal.der", seal);
  Bytes ses;
  const auto* text = reinterpret_cast<const unsigned char*>(kSignedText);
  if (softkey::SignSes(sm2.get(), sm2Cert.get(), seal, text, sizeof kSignedText - 1, nullptr, ses) != 0) {
    Fail("cannot make an SM2 signature");
  }
  Write("gbt38540", "signature.der", ses);
  Write("signature_verify", "sm2_signature.der", ses);

  const softkey::PkeyPtr rsa = softkey::GenerateKey("rsa", 1024);
  const softkey::X509Ptr rsaCert = SelfSignedCert(rsa.get(), "/CN=Fuzz Signer/O=sealcad");
  Bytes cms;
  if (softkey::SignCms(rsa.get(), rsaCert.get(), text, sizeof kSignedText - 1, nullptr, cms) != 0) {
    Fail("cannot make a CMS signature");
  }
  Write("signature_verify", "cms_rsa.der", cms);
  const softkey::PkeyPtr ec = softkey::GenerateKey("ec");
  const softkey::X509Ptr ecCert = SelfSignedCert(ec.get(), "/CN=Fuzz EC Signer/O=sealcad");
  if (softkey::SignCms(ec.get(), ecCert.get(), text, sizeof kSignedText - 1, nullptr, cms) != 0) {
    Fail("cannot make an EC CMS signature");
  }
  Write("signature_verify", "cms_ec.der", cms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: fuzz_make_seeds SOURCE_DIR");
  g_corpus = fs::path(argv[1]) / "fuzz" / "corpus";
  PictureSeeds();
  RecordSeeds();
  CloudPictureSeeds();
  SkinSeeds(argv[1]);
  SignatureSeeds();
  std::printf("seeds written under %s\n", g_corpus.c_str());
  return 0;
}
