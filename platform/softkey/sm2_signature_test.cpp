// The electronic seal and SM2 electronic signature: structures parse back, and every way a
// signature can be wrong gives its own code.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "platform/os/codepage.h"
#include "platform/softkey/der.h"
#include "platform/softkey/device.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/ses_signature.h"
#include "platform/softkey/sm2.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

// Each test gets a fresh temporary device folder holding one SM2 slot made by QuickSlot, and a
// software key operator over that folder.
class Sm2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    SlotOptions o = testing::QuickSlot("sm2");
    // The platform code is set here so that the parsed seal can be checked against it later.
    o.platformCode = "440100";
    slot_ = testing::AddSlot(dir_.path(), o);
    op_ = MakeSoftKeyOperator(dir_.path());
  }

  int Verify(const std::string& data, const Bytes& sig) {
    // A null result pointer asks only for the status code.
    return GetSMSignVerifyResult(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                 static_cast<uint32_t>(sig.size()), nullptr);
  }

  // Signs a TBS_Sign built from the given parts with the slot's own key, the way a signer that
  // does not play by the rules could.
  Bytes SignParts(const Bytes& sealDer, std::time_t when, const std::string& data) {
    // The slot's own encrypted key is decrypted with the test PIN. The signature is therefore
    // cryptographically correct, and only the given parts can make verification fail.
    PkeyPtr key = DecryptPrivateKey(testing::ReadAll(slot_ + "/" + kKeyFile), testing::kPin);
    Bytes hash = Sm3(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    Bytes tbs = EncodeTbsSign(sealDer, when, hash, "test");
    return EncodeSesSignature(tbs, testing::ReadAll(slot_ + "/" + kCertFile), Sm2Sign(key.get(), tbs), {});
  }

  testing::TempDir dir_;
  std::string slot_;
  std::unique_ptr<IKeyOperator> op_;
};

TEST_F(Sm2Test, SealParsesBackIntoTheStampRecord) {
  uint32_t size = 0;
  ASSERT_EQ(op_->GetSealData(0, nullptr, &size), kOk);
  ASSERT_GT(size, 0u);
  Bytes seal(size);
  ASSERT_EQ(op_->GetSealData(0, seal.data(), &size), kOk);

  tagStampInfoC info{};
  // With no picture buffer and zero capacity, the parse fills only the texts and reports the
  // picture's size in pictureCapacity.
  ASSERT_EQ(SESealParse_SESealDataASN(seal.data(), size, &info), 0) << "texts only, no picture buffer";
  EXPECT_EQ(platform::AnsiToWide(info.name), u"示例公司合同专用章");
  EXPECT_EQ(platform::AnsiToWide(info.type), u"合同专用章");
  EXPECT_STREQ(info.code, "4401000012345");
  EXPECT_STREQ(info.platformCode, "440100");
  EXPECT_STREQ(info.pictureType, "RLE");
  EXPECT_STREQ(info.headerId, "ES");
  EXPECT_EQ(info.widthMm, 42u);
  EXPECT_EQ(info.heightMm, 40u);
  EXPECT_EQ(info.version, 4u);
  const Bytes picture = testing::SampleRunLengthPicture();
  EXPECT_EQ(info.pictureCapacity, picture.size());

  Bytes small(10);
  info.picture = small.data();
  info.pictureCapacity = static_cast<uint32_t>(small.size());
  // A 10-byte buffer makes the parse return 1 and again report the size it needs.
  EXPECT_EQ(SESealParse_SESealDataASN(seal.data(), size, &info), 1) << "a picture buffer that is too small";
  EXPECT_EQ(info.pictureCapacity, picture.size());

  Bytes buffer(size);
  info.picture = buffer.data();
  // A buffer as large as the whole seal is larger than the picture inside it. After the parse,
  // pictureCapacity holds the number of bytes written.
  info.pictureCapacity = size;
  ASSERT_EQ(SESealParse_SESealDataASN(seal.data(), size, &info), 0);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + info.pictureCapacity), picture);
}

TEST_F(Sm2Test, TooSmallSealBufferReportsTheSize) {
  uint32_t size = 0;
  ASSERT_EQ(op_->GetSealData(0, nullptr, &size), kOk);
  // Offering one byte less than the reported size gives kBufferTooSmall, and the needed size is
  // written back through the same pointer.
  uint32_t smaller = size - 1;
  Bytes buffer(smaller);
  EXPECT_EQ(op_->GetSealData(0, buffer.data(), &smaller), kBufferTooSmall);
  EXPECT_EQ(smaller, size);
}

TEST_F(Sm2Test, EachFaultGivesItsCode) {
  int left = 0;
  // SignSm2 needs a logged-in slot; left receives the remaining retries.
  ASSERT_EQ(op_->Login(0, testing::kPin, &left), kOk);
  const std::string data = "protected content";
  // The output buffer is oversized on purpose; it is cut down to the size SignSm2 reports.
  Bytes good(102400);
  uint32_t size = static_cast<uint32_t>(good.size());
  ASSERT_EQ(op_->SignSm2(0, data.data(), static_cast<uint32_t>(data.size()), "", good.data(), &size, nullptr, nullptr),
            kOk);
  good.resize(size);
  ASSERT_EQ(Verify(data, good), kSm2Valid);

  SesSignature parsed;
  ASSERT_TRUE(ParseSesSignature(good.data(), good.size(), parsed));
  // The seal bytes as embedded in the signature, reused unchanged by the signing-time cases.
  const Bytes sealDer = parsed.seal.whole;

  // A seal whose maker signature no longer matches its contents.
  SESeal seal = parsed.seal;
  seal.info.name = "另一个名字";
  // The seal is re-encoded with the new name but the old maker signature, so its contents and
  // signature no longer agree.
  Bytes forgedSeal = der::Sequence({EncodeSealInfo(seal.info), der::Octets(seal.makerCert),
                                    der::Oid(kSm2WithSm3Oid), der::BitString(seal.signature)});

  // A signature value with one bit changed.
  Bytes badValue = EncodeSesSignature(parsed.tbsDer, parsed.signerCert,
                                      [&] { Bytes v = parsed.signature; v[v.size() / 2] ^= 0x01; return v; }(), {});

  // The signing-time cases are set relative to now: one signs 1000 days later and one 10 days
  // earlier, and both must be rejected as seal-invalid.
  const std::time_t now = std::time(nullptr);
  struct Case {
    const char* name;
    Bytes signature;
    std::string data;
    int expected;
  };
  const Case cases[] = {
      {"good", good, data, kSm2Valid},
      {"changed data", good, data + ".", kSm2DigestMismatch},
      {"signature value changed", badValue, data, kSm2SignatureWrong},
      {"seal contents forged", SignParts(forgedSeal, now, data), data, kSm2SealInvalid},
      {"signed after the seal expired", SignParts(sealDer, now + 1000L * 86400, data), data, kSm2SealInvalid},
      {"signed before the seal existed", SignParts(sealDer, now - 10L * 86400, data), data, kSm2SealInvalid},
  };
  // Each case name goes into the failure message, so a failing row identifies itself.
  for (const Case& c : cases) EXPECT_EQ(Verify(c.data, c.signature), c.expected) << c.name;
}

// The signer certificate must cover the signing time even when the seal does.
TEST(Sm2CertValidity, SignerCertificateExpiredAtSigningTime) {
  testing::TempDir dir;
  SlotOptions o = testing::QuickSlot("sm2");
  // The slot's certificate is made valid for one day only.
  o.days = 1;
  std::string slot = testing::AddSlot(dir.path(), o);
  PkeyPtr key = DecryptPrivateKey(testing::ReadAll(slot + "/" + kKeyFile), testing::kPin);
  Bytes certDer = testing::ReadAll(slot + "/" + kCertFile);
  X509Ptr cert = CertFromDer(certDer.data(), certDer.size());
  ASSERT_TRUE(key && cert);

  SealInfo info;
  info.code = "1";
  info.name = "长期印章";
  info.certs.push_back(certDer);
  info.createDate = std::time(nullptr);
  // The seal runs from one minute before creation to 365 days after it.
  info.validStart = info.createDate - 60;
  info.validEnd = info.createDate + 365L * 86400;
  info.pictureType = "RLE";
  info.picture = testing::SampleRunLengthPicture();
  Bytes seal = BuildSeal(info, cert.get(), key.get());
  ASSERT_FALSE(seal.empty());
  const std::string data = "x";
  Bytes hash = Sm3(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // Signing 30 days after creation falls inside the seal's 365 days but past the certificate's
  // single day.
  Bytes tbs = EncodeTbsSign(seal, info.createDate + 30L * 86400, hash, "test");
  Bytes sig = EncodeSesSignature(tbs, certDer, Sm2Sign(key.get(), tbs), {});
  // Only the signer certificate is out of date here. The result must be kSm2SignerCertInvalid, not
  // kSm2SealInvalid.
  EXPECT_EQ(GetSMSignVerifyResult(data.data(), 1, sig.data(), static_cast<uint32_t>(sig.size()), nullptr),
            kSm2SignerCertInvalid);
}

TEST_F(Sm2Test, MalformedSignaturesAreRejectedAsMalformed) {
  int left = 0;
  ASSERT_EQ(op_->Login(0, testing::kPin, &left), kOk);
  const std::string data = "protected content";
  Bytes good(102400);
  uint32_t size = static_cast<uint32_t>(good.size());
  ASSERT_EQ(op_->SignSm2(0, data.data(), static_cast<uint32_t>(data.size()), "", good.data(), &size, nullptr, nullptr),
            kOk);
  good.resize(size);

  Bytes garbage(1 << 20);
  // The bytes follow a fixed formula rather than random values, so any failure repeats the same
  // way on every run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>((i * 7919) >> 3);
  Bytes wrongOuterTag = good;
  // The first byte is overwritten, so the outermost tag is no longer the one the parser expects.
  wrongOuterTag[0] = 0x31;
  Bytes wrongInnerTag = good;
  // The TBS_Sign sequence follows the outer tag and its length bytes.
  size_t inner = (good[1] & 0x80) ? 2 + (good[1] & 0x7F) : 2;
  wrongInnerTag[inner] = 0x04;
  Bytes trailing = good;
  // A complete signature followed by one extra byte must also be refused.
  trailing.push_back(0x00);
  Bytes lyingLength = good;
  lyingLength[1] = 0x84;  // claims four length bytes that run past the data

  struct Case {
    const char* name;
    Bytes signature;
  };
  const Case cases[] = {
      {"empty", {}},
      {"1 MB of garbage", garbage},
      {"outer tag not a sequence", wrongOuterTag},
      {"TBS_Sign tag wrong", wrongInnerTag},
      {"trailing byte", trailing},
      {"length runs past the end", lyingLength},
      {"truncated to 1 byte", Bytes(good.begin(), good.begin() + 1)},
      {"truncated in the middle", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"last byte missing", Bytes(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    // The result starts as a non-null marker that is never dereferenced. The check below then
    // proves that a refusing call writes nullptr.
    IResultX* result = reinterpret_cast<IResultX*>(0x1);
    EXPECT_EQ(GetSMSignVerifyResult(data.data(), static_cast<uint32_t>(data.size()), c.signature.data(),
                                    static_cast<uint32_t>(c.signature.size()), &result),
              kSm2Malformed)
        << c.name;
    EXPECT_EQ(result, nullptr) << c.name;
  }
}

TEST_F(Sm2Test, TimeStampFieldIsWrittenExplicitAndReadInBothForms) {
  const Bytes seal = testing::ReadAll(slot_ + "/" + kSealDerFile);
  const Bytes token = {0x30, 0x03, 0x02, 0x01, 0x05};  // stands for an RFC 3161 token
  const Bytes tbs = EncodeTbsSign(seal, std::time(nullptr), Bytes(32, 0x11), "test");
  const Bytes cert = testing::ReadAll(slot_ + "/" + kCertFile);
  const Bytes value(64, 0x22);
  // Passing the token makes the encoder append the time-stamp field as the last element.
  const Bytes written = EncodeSesSignature(tbs, cert, value, token);
  // The signature ends in A0 08 03 06 00 <token>: an explicit [0] around the BIT STRING.
  const Bytes explicitTail = {0xA0, 0x08, 0x03, 0x06, 0x00, 0x30, 0x03, 0x02, 0x01, 0x05};
  ASSERT_GE(written.size(), explicitTail.size());
  // Compares the final bytes of the written signature with the expected explicit tail.
  EXPECT_TRUE(std::equal(explicitTail.begin(), explicitTail.end(), written.end() - explicitTail.size()));

  // The implicit form of earlier releases: 80 06 00 <token>.
  const Bytes head = der::Concat({tbs, der::Octets(cert), der::Oid(kSm2WithSm3Oid), der::BitString(value)});
  Bytes body = head;
  const Bytes implicitTail = {0x80, 0x06, 0x00, 0x30, 0x03, 0x02, 0x01, 0x05};
  body.insert(body.end(), implicitTail.begin(), implicitTail.end());
  const Bytes earlier = der::Tlv(der::kSequence, body);
  // An explicit [0] whose content is not a BIT STRING is malformed.
  Bytes wrongInner = head;
  // The token wrapped as OCTET STRING content inside [0], instead of the BIT STRING.
  const Bytes octetsInside = der::Tlv(der::kContext0, der::Octets(token));
  wrongInner.insert(wrongInner.end(), octetsInside.begin(), octetsInside.end());
  const Bytes malformed = der::Tlv(der::kSequence, wrongInner);

  struct Case {
    const char* name;
    const Bytes* signature;
    bool parses;
  };
  // Both accepted forms must yield the same token and signature value, and the third encoding must
  // not parse at all.
  const Case cases[] = {{"explicit", &written, true}, {"implicit", &earlier, true}, {"octets in [0]", &malformed, false}};
  for (const Case& c : cases) {
    SesSignature parsed;
    ASSERT_EQ(ParseSesSignature(c.signature->data(), c.signature->size(), parsed), c.parses) << c.name;
    if (c.parses) {
      EXPECT_EQ(parsed.timeStamp, token) << c.name;
      EXPECT_EQ(parsed.signature, value) << c.name;
    }
  }
}

TEST(SealParse, MalformedSealsAreRefused) {
  testing::TempDir dir;
  std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot("sm2"));
  Bytes seal = testing::ReadAll(slot + "/" + kSealDerFile);
  Bytes noHeader = seal;
  // The header's "ES" text sits at a fixed place in our encoding; change it to "EX".
  for (size_t i = 0; i + 3 < noHeader.size(); ++i) {
    if (noHeader[i] == 0x16 && noHeader[i + 1] == 2 && noHeader[i + 2] == 'E' && noHeader[i + 3] == 'S') {
      noHeader[i + 3] = 'X';
      // Only the first match is changed; without a match, noHeader would equal the good seal.
      break;
    }
  }
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"truncated", Bytes(seal.begin(), seal.begin() + 40)},
      {"header id not ES", noHeader},
      {"garbage", Bytes(300, 0xAB)},
  };
  for (const Case& c : cases) {
    tagStampInfoC info{};
    // Every refused seal gives a negative result. The info struct starts zeroed, with no picture
    // buffer.
    EXPECT_LT(SESealParse_SESealDataASN(c.data.data(), static_cast<uint32_t>(c.data.size()), &info), 0) << c.name;
  }
}

}  // namespace
}  // namespace softkey
