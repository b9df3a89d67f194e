// Sign-then-verify round trips through the key operator and the verifiers, for every key
// algorithm, plus an independent check of the CMS signatures with the openssl command.

#include <gtest/gtest.h>

#include <memory>

#include "platform/os/codepage.h"
#include "platform/softkey/cert_parser.h"
#include "platform/softkey/device.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

using ResultPtr = std::unique_ptr<IResultX, void (*)(IResultX*)>;
// Deleter for ResultPtr. Results are given back through their own Release(1), not delete, and a
// null result is skipped.
void ReleaseResult(IResultX* r) {
  if (r != nullptr) r->Release(1);
}

struct Signed {
  // Starts at -1 so that an unset status never matches kOk.
  int status = -1;
  Bytes signature;
};

// Signs with the operation the seal service uses for the slot's algorithm.
Signed SignWith(IKeyOperator& op, int index, const std::string& algorithm, const std::string& data) {
  Signed s;
  // 102400 bytes is room for any signature these slots make; the buffer is shrunk afterwards to
  // the size the operator reports.
  s.signature.resize(102400);
  uint32_t size = static_cast<uint32_t>(s.signature.size());
  if (algorithm == "sm2") {
    char error[2048] = {};
    // errorSize goes in as the buffer's capacity; SignSm2 receives it through a pointer.
    int errorSize = sizeof error;
    s.status = op.SignSm2(index, data.data(), static_cast<uint32_t>(data.size()), "", s.signature.data(), &size, error,
                          &errorSize);
  } else {
    s.status = op.Sign(index, data.data(), static_cast<uint32_t>(data.size()), 1, s.signature.data(), &size);
  }
  // The bytes are kept on kOk and on kTimestampFailed, where a signature was still produced. Any
  // other status leaves the signature empty.
  s.signature.resize(s.status == kOk || s.status == kTimestampFailed ? size : 0);
  return s;
}

// Verifies with the verifier the seal service picks for the algorithm.
int VerifyWith(const std::string& algorithm, const std::string& data, const Bytes& sig, ResultPtr& result) {
  IResultX* raw = nullptr;
  // SM2 signatures go to the SM electronic-signature verifier, the others to the CMS verifier,
  // with the same mode 1 that Sign was given.
  int code = algorithm == "sm2"
                 ? GetSMSignVerifyResult(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                         static_cast<uint32_t>(sig.size()), &raw)
                 : ICryptoX_VerifySignedData(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                             static_cast<uint32_t>(sig.size()), 1, &raw);
  // The result is wrapped even when raw is null. Assigning it releases whatever result the caller
  // held before.
  result = ResultPtr(raw, ReleaseResult);
  return code;
}

class RoundTrip : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    algorithm_ = GetParam();
    // Each test instance gets its own temporary folder holding one quick slot, at index 0, of the
    // parameter's algorithm.
    testing::AddSlot(dir_.path(), testing::QuickSlot(algorithm_));
    op_ = MakeSoftKeyOperator(dir_.path());
  }
  testing::TempDir dir_;
  std::string algorithm_;
  std::unique_ptr<IKeyOperator> op_;
};

TEST_P(RoundTrip, SignedDataVerifiesAndChangedDataFails) {
  int left = 0;
  ASSERT_EQ(op_->Login(0, testing::kPin, &left), kOk);
  // The data ends in four bytes above 0x7F, so the round trip covers raw bytes and not only ASCII
  // text.
  const std::string data = "1:0:LINE:0,0,100,100:2A3F\xd6\xd0\xce\xc4";
  Signed s = SignWith(*op_, 0, algorithm_, data);
  ASSERT_EQ(s.status, kOk);

  ResultPtr result(nullptr, ReleaseResult);
  ASSERT_EQ(VerifyWith(algorithm_, data, s.signature, result), 0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Prepare(0), 0);
  EXPECT_EQ(result->GetSignerCertificate(), op_->GetCert(0)) << "the signer is the slot's certificate";
  EXPECT_FALSE(result->HasTimeStamp());
  EXPECT_EQ(result->GetTimeStampTime(), 0);
  EXPECT_TRUE(result->GetTimeStampText().empty());
  EXPECT_EQ(result->GetDetail(), 1) << "the certificate was valid when signing";

  std::string changed = data;
  // Turning the leading '1' into '2' must fail with each family's own mismatch code, not a generic
  // error.
  changed[0] = '2';
  const int expected = algorithm_ == "sm2" ? static_cast<int>(kSm2DigestMismatch) : static_cast<int>(kCmsSignatureWrong);
  EXPECT_EQ(VerifyWith(algorithm_, changed, s.signature, result), expected);
  // result now holds the second verification's object; VerifyWith released the first one.
  ASSERT_TRUE(result) << "a refused signature still names its signer";
  EXPECT_EQ(result->GetSignerCertificate(), op_->GetCert(0));
}

TEST_P(RoundTrip, SigningNeedsALoginOnThatSlot) {
  Signed s = SignWith(*op_, 0, algorithm_, "data");
  EXPECT_EQ(s.status, kNotLoggedIn);
  int left = 0;
  EXPECT_EQ(op_->Login(0, "wrong", &left), kWrongPin);
  s = SignWith(*op_, 0, algorithm_, "data");
  // Both calls must give kNotLoggedIn: the first because no login happened yet, the second because
  // the wrong PIN leaves the slot logged out.
  EXPECT_EQ(s.status, kNotLoggedIn) << "a failed login forgets an earlier good one";
}

TEST_P(RoundTrip, TooSmallSignatureBufferReportsTheSizeNeeded) {
  int left = 0;
  ASSERT_EQ(op_->Login(0, testing::kPin, &left), kOk);
  unsigned char small[16];
  uint32_t size = sizeof small;
  int status;
  if (algorithm_ == "sm2") {
    // No error buffer is passed here, since the check is only on the status and the size that
    // comes back.
    status = op_->SignSm2(0, "data", 4, "", small, &size, nullptr, nullptr);
  } else {
    status = op_->Sign(0, "data", 4, 1, small, &size);
  }
  EXPECT_EQ(status, kBufferTooSmall);
  // On kBufferTooSmall, size is rewritten to the number of bytes needed, which is more than 16.
  EXPECT_GT(size, sizeof small);
}

TEST_P(RoundTrip, CertificateFactsComeFromTheCertificate) {
  // DecodeCert reads the slot certificate string that GetCert returns; the parser must be freed
  // with ReleaseCertParser.
  std::unique_ptr<CVEMO_CertParser, void (*)(CVEMO_CertParser*)> parser(DecodeCert(op_->GetCert(0).c_str()),
                                                                          ReleaseCertParser);
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->GetHolderName(), u"测试 " + platform::Utf8ToUtf16Lossy(algorithm_));
  EXPECT_EQ(parser->GetSerialNumber().size(), 32u);
  const std::u16string oid = parser->GetSignatureAlgorithmOid();
  // Expected: SM2-with-SM3 for sm2, sha256WithRSAEncryption for rsa, ecdsa-with-SHA256 for ec.
  const std::u16string expectedOid = algorithm_ == "sm2"   ? u"1.2.156.10197.1.501"
                                    : algorithm_ == "rsa" ? u"1.2.840.113549.1.1.11"
                                                          : u"1.2.840.10045.4.3.2";
  EXPECT_EQ(oid, expectedOid);
  EXPECT_LT(parser->GetValidFrom(), parser->GetValidTo());
  char buffer[200] = {};
  uint32_t size = sizeof buffer;
  ASSERT_NE(parser->GetExtension("2.16.156.112548", buffer, &size), 0);
  EXPECT_EQ(std::string(buffer + 2), "KID-" + algorithm_) << "the value follows a 2-byte header";
  size = sizeof buffer;
  // An extension the certificate lacks returns 0.
  EXPECT_EQ(parser->GetExtension("1.2.3.4", buffer, &size), 0);
  EXPECT_FALSE(op_->GetEncCert(0).empty());
  // Each slot has a separate encryption certificate, distinct from its signing certificate.
  EXPECT_NE(op_->GetEncCert(0), op_->GetCert(0));
}

INSTANTIATE_TEST_SUITE_P(Algorithms, RoundTrip, ::testing::Values("rsa", "ec", "sm2"));

// An independent reader agrees with our CMS signatures.
TEST(CmsWithOpenssl, OpensslVerifiesOurDetachedSignatures) {
  // SM2 is left out because its signatures go to the SM verifier, not to CMS.
  for (const char* algorithm : {"rsa", "ec"}) {
    testing::TempDir dir;
    std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot(algorithm));
    auto op = MakeSoftKeyOperator(dir.path());
    int left = 0;
    ASSERT_EQ(op->Login(0, testing::kPin, &left), kOk) << algorithm;
    const std::string data = "content digest text";
    Signed s = SignWith(*op, 0, algorithm, data);
    ASSERT_EQ(s.status, kOk) << algorithm;
    testing::WriteAll(dir.file("sig.der"), s.signature);
    testing::WriteText(dir.file("data.txt"), data);
    std::string out;
    // -noverify skips the certificate chain check, so only the signature over the content is
    // tested; -binary keeps the content bytes unchanged.
    std::string cmd = "openssl cms -verify -binary -inform DER -in " + testing::Quote(dir.file("sig.der")) +
                      " -content " + testing::Quote(dir.file("data.txt")) + " -noverify -out /dev/null";
    EXPECT_EQ(testing::Run(cmd, &out), 0) << algorithm << ": " << out;
    // Appending one byte to the content on disk must make the same command fail.
    testing::WriteText(dir.file("data.txt"), data + "!");
    EXPECT_NE(testing::Run(cmd, &out), 0) << algorithm << ": changed content must fail";
  }
}

}  // namespace
}  // namespace softkey
