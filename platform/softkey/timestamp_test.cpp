// Time stamps from a real RFC 3161 responder (the openssl command's, behind a small loopback
// HTTP server), the account sent to it, and signing when the server fails.

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>

#include "platform/os/codepage.h"
#include "platform/os/testing/fault_server.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/ses_signature.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"
#include "platform/softkey/testing/tsa_server.h"
#include "platform/softkey/text.h"

namespace softkey {
namespace {

// A loopback address where nothing listens.
std::u16string DeadUrl() {
  return platform::Utf8ToUtf16Lossy("http://127.0.0.1:" + std::to_string(platform::testing::RefusingPort()) + "/tsa");
}

// status stays -1 until a sign call runs; note holds the error text and is filled only on the SM2
// path.
struct Signature {
  int status = -1;
  Bytes bytes;
  std::string note;
};

Signature SignOnce(IKeyOperator& op, const std::string& algorithm, const std::string& data) {
  Signature s;
  // Uses a 100 KiB buffer; size goes in as its capacity and comes back as the signature length,
  // and bytes is then cut to that length.
  s.bytes.resize(102400);
  uint32_t size = static_cast<uint32_t>(s.bytes.size());
  if (algorithm == "sm2") {
    char error[2048] = {};
    int errorSize = sizeof error;
    s.status = op.SignSm2(0, data.data(), static_cast<uint32_t>(data.size()), "", s.bytes.data(), &size, error,
                          &errorSize);
    s.note = error;
  } else {
    s.status = op.Sign(0, data.data(), static_cast<uint32_t>(data.size()), 1, s.bytes.data(), &size);
  }
  s.bytes.resize(size);
  return s;
}

// SM2 signatures go to the SES verifier and get Sm2VerifyCode values back; the others go to the
// signed-data verifier with 1, the mode that the CmsTimestamp test below shows refusing a stamp
// that does not match. The caller must Release the result.
IResultX* VerifyOnce(const std::string& algorithm, const std::string& data, const Bytes& sig, int& code) {
  IResultX* result = nullptr;
  code = algorithm == "sm2" ? GetSMSignVerifyResult(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                                    static_cast<uint32_t>(sig.size()), &result)
                            : ICryptoX_VerifySignedData(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                                        static_cast<uint32_t>(sig.size()), 1, &result);
  return result;
}

class TimestampTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Each test gets a fresh key device with one slot at index 0 for the parameter's algorithm, and
  // logs in to it, because signing needs a login on that slot.
  void SetUp() override {
    algorithm_ = GetParam();
    testing::AddSlot(keys_.path(), testing::QuickSlot(algorithm_));
    op_ = MakeSoftKeyOperator(keys_.path());
    int left = 0;
    ASSERT_EQ(op_->Login(0, testing::kPin, &left), kOk);
  }
  testing::TempDir keys_;
  // tsaDir_ is a member so that it outlives any TsaServer made in a test body, since the server
  // keeps a reference to it.
  testing::TempDir tsaDir_;
  std::string algorithm_;
  std::unique_ptr<IKeyOperator> op_;
};

TEST_P(TimestampTest, TokenFromTheServerIsInTheSignature) {
  testing::TsaServer tsa(tsaDir_);
  op_->SetTimestampServer(tsa.Url().c_str(), u"tsa-user", u"tsa-pass");
  op_->SetTimestampEnabled(1);
  const std::string data = "content to stamp";
  Signature s = SignOnce(*op_, algorithm_, data);
  ASSERT_EQ(s.status, kOk) << s.note;
  // Exactly one server request is made for one signature.
  EXPECT_EQ(tsa.requests(), 1);

  int code = -99;
  IResultX* result = VerifyOnce(algorithm_, data, s.bytes, code);
  ASSERT_EQ(code, 0);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->HasTimeStamp());
  // The stated time must be within 120 s of the test machine's clock.
  EXPECT_LE(std::llabs(result->GetTimeStampTime() - static_cast<int64_t>(std::time(nullptr))), 120);
  // GetTimeStampText gives the token as Base64 in UTF-16 text, so it is decoded back to DER here.
  auto token = Base64Decode(platform::Utf16ToUtf8Lossy(result->GetTimeStampText()));
  result->Release(1);
  ASSERT_TRUE(token && !token->empty());

  // The openssl command accepts the token as a time stamp over the signature value.
  Bytes value;
  // The stamp covers the signature value, not the data: for SM2 that is the SES signature field,
  // and for CMS it is the signer info's signature octets.
  if (algorithm_ == "sm2") {
    SesSignature parsed;
    ASSERT_TRUE(ParseSesSignature(s.bytes.data(), s.bytes.size(), parsed));
    value = parsed.signature;
  } else {
    const unsigned char* p = s.bytes.data();
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(s.bytes.size())));
    ASSERT_TRUE(cms);
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    ASN1_OCTET_STRING* v = CMS_SignerInfo_get0_signature(si);
    value.assign(ASN1_STRING_get0_data(v), ASN1_STRING_get0_data(v) + ASN1_STRING_length(v));
  }
  testing::WriteAll(tsaDir_.file("token.der"), *token);
  testing::WriteAll(tsaDir_.file("value.bin"), value);
  std::string out;
  // The self-signed authority certificate serves as its own trust anchor here.
  EXPECT_EQ(testing::Run("openssl ts -verify -token_in -in " + testing::Quote(tsaDir_.file("token.der")) + " -data " +
                             testing::Quote(tsaDir_.file("value.bin")) + " -CAfile " +
                             testing::Quote(tsaDir_.file("tsa.crt")),
                         &out),
            0)
      << out;
}

TEST_P(TimestampTest, ServerFailureStillSigns) {
  op_->SetTimestampServer(DeadUrl().c_str(), u"", u"");
  op_->SetTimestampEnabled(1);
  const std::string data = "content";
  Signature s = SignOnce(*op_, algorithm_, data);
  // kTimestampFailed still comes with a full signature in s.bytes, which the verification below
  // accepts.
  EXPECT_EQ(s.status, kTimestampFailed) << "every algorithm lets the caller decide";
  if (algorithm_ == "sm2") {
    EXPECT_NE(s.note.find("time-stamp"), std::string::npos) << s.note;
  }
  int code = -99;
  IResultX* result = VerifyOnce(algorithm_, data, s.bytes, code);
  ASSERT_EQ(code, 0) << "the signature made without a time stamp is valid";
  EXPECT_FALSE(result->HasTimeStamp());
  result->Release(1);
}

TEST_P(TimestampTest, WrongAccountIsAServerFailure) {
  testing::TsaServer tsa(tsaDir_);
  op_->SetTimestampServer(tsa.Url().c_str(), u"tsa-user", u"not-the-password");
  op_->SetTimestampEnabled(1);
  Signature s = SignOnce(*op_, algorithm_, "content");
  // The request reached the server and was answered with 401; the client reports this as the same
  // kTimestampFailed it gives for an unreachable server.
  EXPECT_EQ(tsa.requests(), 1);
  EXPECT_EQ(s.status, kTimestampFailed);
}

TEST_P(TimestampTest, SwitchedOffMeansNoRequest) {
  testing::TsaServer tsa(tsaDir_);
  op_->SetTimestampServer(tsa.Url().c_str(), u"tsa-user", u"tsa-pass");
  op_->SetTimestampEnabled(0);
  Signature s = SignOnce(*op_, algorithm_, "content");
  // With stamping disabled nothing is sent, even though a server is set.
  EXPECT_EQ(s.status, kOk);
  EXPECT_EQ(tsa.requests(), 0);
}

// A token taken from another signature does not stamp this one: the strict verifier refuses it,
// the lenient one reports the signature as unstamped.
TEST(CmsTimestamp, TokenOfAnotherSignatureIsNotAcceptedAsAStamp) {
  testing::TempDir keys, tsaDir;
  // This test uses ec, which the parameterised suite does not cover.
  testing::AddSlot(keys.path(), testing::QuickSlot("ec"));
  auto op = MakeSoftKeyOperator(keys.path());
  int left = 0;
  ASSERT_EQ(op->Login(0, testing::kPin, &left), kOk);
  testing::TsaServer tsa(tsaDir);
  // There is no SetTimestampEnabled call here; the attribute count check below still expects a
  // stamp, so the test relies on stamping being on for a fresh operator once a server is set.
  op->SetTimestampServer(tsa.Url().c_str(), u"tsa-user", u"tsa-pass");
  Signature first = SignOnce(*op, "ec", "first");
  Signature second = SignOnce(*op, "ec", "second");
  ASSERT_EQ(first.status, kOk);
  ASSERT_EQ(second.status, kOk);

  auto parse = [](const Bytes& der) {
    const unsigned char* p = der.data();
    return CmsPtr(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  };
  CmsPtr from = parse(first.bytes);
  CmsPtr to = parse(second.bytes);
  ASSERT_TRUE(from && to);
  CMS_SignerInfo* fromSi = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(from.get()), 0);
  CMS_SignerInfo* toSi = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(to.get()), 0);
  // The stamp is the signer info's only unsigned attribute; it is replaced by the first
  // signature's stamp, whose imprint covers a different signature value.
  ASSERT_EQ(CMS_unsigned_get_attr_count(toSi), 1);
  X509_ATTRIBUTE_free(CMS_unsigned_delete_attr(toSi, 0));
  ASSERT_EQ(CMS_unsigned_add1_attr(toSi, CMS_unsigned_get_attr(fromSi, 0)), 1);
  // The buffer is sized by a first i2d call with nullptr, and the bytes are written by a second
  // call.
  Bytes swapped(static_cast<size_t>(i2d_CMS_ContentInfo(to.get(), nullptr)));
  unsigned char* out = swapped.data();
  i2d_CMS_ContentInfo(to.get(), &out);

  IResultX* result = nullptr;
  // With mode 1 the verifier fails the whole check with kCmsTimestampInvalid instead of ignoring
  // the foreign stamp.
  EXPECT_EQ(ICryptoX_VerifySignedData("second", 6, swapped.data(), static_cast<uint32_t>(swapped.size()), 1, &result),
            kCmsTimestampInvalid);
  ASSERT_NE(result, nullptr) << "the refused signature still names its signer";
  EXPECT_FALSE(result->HasTimeStamp());
  result->Release(1);
  // With mode 0 the same bytes verify as an unstamped signature: the foreign stamp is dropped, not
  // trusted.
  ASSERT_EQ(ICryptoX_VerifySignedData("second", 6, swapped.data(), static_cast<uint32_t>(swapped.size()), 0, &result),
            kCmsValid);
  EXPECT_FALSE(result->HasTimeStamp());
  result->Release(1);
}

// rsa covers the CMS path and sm2 covers the SES path.
INSTANTIATE_TEST_SUITE_P(Algorithms, TimestampTest, ::testing::Values("rsa", "sm2"));

}  // namespace
}  // namespace softkey
