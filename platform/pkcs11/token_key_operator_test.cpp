// The token backend of the key operator against SoftHSM2 tokens: logins, signatures made on
// the token, the seal data objects beside a certificate, and finding the token.
//
// PKCS#11 lets a process initialise a module once, so every token of this test program is made
// before the module is first loaded, in one token folder of its own (SOFTHSM2_CONF).
#include "platform/pkcs11/token_key_operator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/softkey/device.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"
#include "platform/softkey/testing/tsa_server.h"

namespace pkcs11 {
namespace {

using namespace softkey;

// SoftHSM2 must be installed at this path for the suite to run.
constexpr char kSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";
// The user PIN set on every token created in SetUpTestSuite.
constexpr char kTokenPin[] = "246800";

class TokenOperatorTest : public ::testing::Test {
 protected:
  // SOFTHSM2_CONF must be set before the first Token::Open in the process, or SoftHSM2 would not
  // use this suite's token folder.
  static void SetUpTestSuite() {
    dir_ = new softkey::testing::TempDir;
    softkey::testing::WriteText(dir_->file("softhsm2.conf"), "directories.tokendir = " + dir_->file("tokens") +
                                                                 "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ::mkdir(dir_->file("tokens").c_str(), 0700);
    ::setenv("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str(), 1);
    // "twin" twice: a label that matches two tokens.
    for (const char* label : {"plain", "twin", "twin"}) {
      std::string output;
      // --free places each token in the next free slot. The SO PIN is not used again.
      ASSERT_EQ(softkey::testing::Run(std::string("softhsm2-util --init-token --free --label ") + label +
                                          " --so-pin 87654321 --pin " + kTokenPin, &output),
                0)
          << output;
    }
    // An RSA certificate with its key on "plain", and an ECDSA one without a seal.
    std::string error;
    // Setup uses a Token of its own, logged in, because storing keys and writing data objects need
    // a login.
    auto token = Token::Open({kSoftHsm, "plain"}, &error);
    ASSERT_TRUE(token) << error;
    int retries = 0;
    ASSERT_EQ(token->Login(kTokenPin, &retries), kOk);
    for (const char* algorithm : {"rsa", "ec"}) {
      const std::string slot = softkey::testing::AddSlot(dir_->file(std::string("ukey-") + algorithm),
                                                         softkey::testing::QuickSlot(algorithm));
      X509Ptr cert = ReadSlotCert(slot);
      PkeyPtr key = DecryptPrivateKey(*ReadSlotFile(slot, kKeyFile, kMaxSmallFileSize), softkey::testing::kPin);
      ASSERT_TRUE(cert && key);
      // The id is the algorithm's first letter, 'r' or 'e'. Certificates() sorts by id, which puts
      // ec before rsa.
      const Bytes id{static_cast<unsigned char>(algorithm[0])};
      ASSERT_TRUE(token->StoreKeyAndCertificate(key.get(), cert.get(), id, algorithm, &error)) << error;
      // Only rsa gets seal.json and the picture. Neither certificate gets seal.der, which the
      // seal-data checks rely on.
      if (std::string(algorithm) == "rsa") {
        ASSERT_TRUE(token->WriteData(id, kSealJsonLabel, *ReadSlotFile(slot, kSealJsonFile, kMaxSmallFileSize)));
        ASSERT_TRUE(token->WriteData(id, kSealPictureLabel, *ReadSlotFile(slot, kSealPictureFile, kMaxSealSize)));
      }
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Index 0: ec (id "e"), index 1: rsa (id "r").
  std::unique_ptr<IKeyOperator> Operator() { return MakeTokenKeyOperator({kSoftHsm, "plain"}); }

  static int Sign(IKeyOperator& op, int index) {
    unsigned char out[16384];
    // length is in/out: the buffer size on entry, the signature size on return.
    uint32_t length = sizeof out;
    return op.Sign(index, "content", 7, 0, out, &length);
  }

  static inline softkey::testing::TempDir* dir_ = nullptr;
};

// Shows that a login through one index serves both certificates, and that a later wrong PIN drops
// the earlier login.
TEST_F(TokenOperatorTest, SigningNeedsARightPinAndAWrongOneEndsTheEarlierLogin) {
  auto op = Operator();
  ASSERT_EQ(op->GetCertCount(0), 2);
  // Disabled so that no timestamp server is needed.
  op->SetTimestampEnabled(0);
  int retries = 5;
  EXPECT_EQ(Sign(*op, 1), kNotLoggedIn);
  EXPECT_EQ(op->Login(1, "000000", &retries), kWrongPin);
  EXPECT_EQ(retries, -1) << "SoftHSM2 tells no count and no final try";
  EXPECT_EQ(op->Login(1, kTokenPin, &retries), kOk);
  for (int index : {0, 1}) EXPECT_EQ(Sign(*op, index), kOk) << index;
  EXPECT_EQ(op->Login(1, "000000", &retries), kWrongPin);
  // The wrong PIN above ended the earlier login, so signing is refused again.
  EXPECT_EQ(Sign(*op, 1), kNotLoggedIn) << "a wrong PIN must not sign on the earlier login";
  // Only indices 0 and 1 exist.
  EXPECT_EQ(op->Login(5, kTokenPin, &retries), kNoSuchSlot);
}

// Each signature must verify and carry a timestamp. The request count of 2 shows one timestamp
// request per signature.
TEST_F(TokenOperatorTest, SignatureCarriesTheServersTimeStampAsTheSoftwareKeysDoes) {
  softkey::testing::TempDir tsaDir;
  softkey::testing::TsaServer tsa(tsaDir);
  auto op = Operator();
  op->SetTimestampServer(tsa.Url().c_str(), u"tsa-user", u"tsa-pass");
  op->SetTimestampEnabled(1);
  int retries = 0;
  // Logging in through index 0 is enough to sign with index 1 as well.
  ASSERT_EQ(op->Login(0, kTokenPin, &retries), kOk);
  for (int index : {0, 1}) {
    unsigned char out[16384];
    uint32_t length = sizeof out;
    ASSERT_EQ(op->Sign(index, "content", 7, 0, out, &length), kOk) << index;
    IResultX* result = nullptr;
    EXPECT_EQ(ICryptoX_VerifySignedData("content", 7, out, length, 1, &result), 0) << index;
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->HasTimeStamp()) << index;
    result->Release(1);
  }
  EXPECT_EQ(tsa.requests(), 2);
}

TEST_F(TokenOperatorTest, SealDataObjectsBesideTheCertificate) {
  auto op = Operator();
  // rsa has a seal picture record, ec none.
  SealPictureRecord record{};
  std::vector<unsigned char> picture(64 * 1024);
  record.picture = picture.data();
  record.pictureCapacity = static_cast<int32_t>(picture.size());
  EXPECT_EQ(op->GetSealPicture(1, &record), kOk);
  EXPECT_GT(std::strlen(record.sealName), 0u);
  EXPECT_GT(record.pictureCapacity, 0);
  // The previous call wrote pictureCapacity, so it is restored before the record is reused.
  record.pictureCapacity = static_cast<int32_t>(picture.size());
  EXPECT_EQ(op->GetSealPicture(0, &record), kOk);
  EXPECT_EQ(std::strlen(record.sealName), 0u) << "no seal: empty texts";
  uint32_t size = 0;
  // No seal.der was ever written for ec.
  EXPECT_EQ(op->GetSealData(0, nullptr, &size), kNoSealData);
  char info[256];
  uint32_t infoSize = sizeof info;
  // ec has no keyinfo.json, so the standard key type is returned.
  ASSERT_EQ(op->GetKeyInfo(0, info, &infoSize), kOk);
  EXPECT_EQ(std::string(info, infoSize), "{\"keytype\":\"standard\"}");

  // A data object written again replaces the old one; a seal that does not parse is damage.
  std::string error;
  auto token = Token::Open({kSoftHsm, "plain"}, &error);
  ASSERT_TRUE(token) << error;
  int retries = 0;
  ASSERT_EQ(token->Login(kTokenPin, &retries), kOk);
  const Bytes id{'e'};
  // Writing twice under one label must leave a single object holding the second value.
  for (const char* value : {"first", "second"}) ASSERT_TRUE(token->WriteData(id, kSealDataLabel, Bytes(value, value + std::strlen(value))));
  bool failed = true;
  auto read = token->ReadData(id, kSealDataLabel, &failed);
  EXPECT_FALSE(failed);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->begin(), read->end()), "second");
  // "second" is not a parsable seal. The operator reads data objects on each call, so it sees the
  // new object and reports kSlotCorrupt.
  EXPECT_EQ(op->GetSealData(0, nullptr, &size), kSlotCorrupt);
  // The label embeds the id, so the same name under 'r' finds nothing.
  EXPECT_FALSE(token->ReadData(Bytes{'r'}, kSealDataLabel, &failed)) << "data objects belong to one id";

  char reason[256];
  int reasonSize = sizeof reason;
  unsigned char out[64];
  uint32_t length = sizeof out;
  // Even the RSA certificate is refused. reasonSize comes back as the length of kNoSm2OnToken.
  EXPECT_EQ(op->SignSm2(1, "x", 1, nullptr, out, &length, reason, &reasonSize), kWrongAlgorithm);
  EXPECT_EQ(std::string(reason, static_cast<size_t>(reasonSize)), kNoSm2OnToken);
}

TEST_F(TokenOperatorTest, TokenIsFoundByLabelOrAlone) {
  struct Case {
    const char* label;
    const char* error;  // empty: found
  };
  // "twin" matches two tokens, and an empty label sees all three, so both give the same ambiguity
  // error.
  const Case cases[] = {
      {"plain", ""},
      {"absent", "no token is labelled \"absent\""},
      {"twin", "several tokens are present; name one with its label"},
      {"", "several tokens are present; name one with its label"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto token = Token::Open({kSoftHsm, c.label}, &error);
    // A token must come back exactly when no error is expected.
    EXPECT_EQ(token != nullptr, *c.error == '\0') << c.label;
    EXPECT_EQ(error, c.error) << c.label;
  }
  std::string error;
  EXPECT_FALSE(Token::Open({"/no/such/module.so", ""}, &error));
  EXPECT_EQ(error, "the PKCS#11 module /no/such/module.so cannot be loaded");
  // An operator on an unmatched label shows zero certificates instead of failing.
  EXPECT_EQ(MakeTokenKeyOperator({kSoftHsm, "absent"})->GetCertCount(0), 0);
}

}  // namespace
}  // namespace pkcs11
