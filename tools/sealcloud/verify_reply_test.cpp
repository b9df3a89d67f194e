// Server verification through the running service, driven by the key library's own client call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/softkey/key_operator.h"
#include "platform/softkey/provision.h"
#include "platform/softkey/soft_key_operator.h"
#include "tools/sealcloud/cloud_service.h"
#include "tools/sealcloud/verify_reply.h"

namespace sealcloud {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh key device with one rsa slot, a running service on a free port, and the
// key logged in to slot 0. Its signatures can then be sent to the service's verification address.
class ServerVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps concurrent test runs apart.
    dir_ = fs::temp_directory_path() / ("sealcloud-verify-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    softkey::SlotOptions slot;
    slot.algorithm = "rsa";
    slot.subject = "/CN=Verifier Test/O=Sealcad";
    slot.pin = "123456";
    // 10000 iterations, the least the key tools allow, keeps the slot quick to make.
    slot.kdfIterations = 10000;
    const softkey::ProvisionResult made = softkey::CreateSlot((dir_ / "key").string(), slot);
    ASSERT_TRUE(made.ok) << made.message;
    // An empty registry, since verification needs no seal.
    ServiceData data;
    service_ = std::make_unique<CloudService>(data, ServiceOptions{{}, (dir_ / "log.jsonl").string()});
    // Port 0 lets the system pick; the port that Start returns is the one Url() uses.
    port_ = service_->Start("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    key_ = softkey::MakeSoftKeyOperator((dir_ / "key").string());
    int retries = 0;
    ASSERT_EQ(key_->Login(0, "123456", &retries), 0);
  }
  void TearDown() override {
    service_.reset();
    key_.reset();
    fs::remove_all(dir_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/signature/verify"; }
  std::string Sign(const std::string& text) {
    // 16384 bytes is the room for the signature. length goes in as that room and comes back as the
    // size written.
    std::string out(16384, '\0');
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(key_->Sign(0, text.data(), static_cast<uint32_t>(text.size()), 0,
                         reinterpret_cast<unsigned char*>(out.data()), &length),
              0);
    out.resize(length);
    return out;
  }
  std::unique_ptr<ServerVerifyResult> Verify(const std::string& text, const std::string& signature,
                                                      int* code) {
    auto result = std::make_unique<ServerVerifyResult>();
    // Zeroed first, so fields the client leaves unset read as 0 or empty.
    std::memset(result.get(), 0, sizeof *result);
    *code = key_->VerifyOnServer(Url().c_str(), text.data(), static_cast<uint32_t>(text.size()),
                                 reinterpret_cast<const unsigned char*>(signature.data()),
                                 static_cast<uint32_t>(signature.size()), result.get());
    return result;
  }

  fs::path dir_;
  std::unique_ptr<CloudService> service_;
  std::unique_ptr<IKeyOperator> key_;
  int port_ = 0;
};

TEST_F(ServerVerification, AcceptsTheSignatureAndNamesItsSigner) {
  const std::string text = "00105742";
  const std::string signature = Sign(text);
  int code = -1;
  auto result = Verify(text, signature, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(result->flag, 1);
  // The signer certificate comes back as a text longer than 100 characters.
  EXPECT_GT(std::strlen(result->certificate), 100u);
}

TEST_F(ServerVerification, RefusesChangedDataAndGarbage) {
  const std::string signature = Sign("00105742");
  int code = -1;
  // One digit is changed. Code 0 says only that the exchange worked; flag holds the verdict.
  auto changed = Verify("00105743", signature, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(changed->flag, 0);
  // 64 bytes that are no signature at all.
  auto garbage = Verify("00105742", std::string(64, 'x'), &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(garbage->flag, 0);
}

TEST(VerifyReply, MalformedRequestsAreRefusedNotCrashed) {
  // The bodies are: empty, unterminated, not an object, data that is not a string, data that is
  // not Base64, an empty signature, and valid Base64 on both sides that is no signature.
  for (const char* body : {"", "{", "[]", R"({"data":1,"signature":"AA=="})", R"({"data":"@@","signature":"AA=="})",
                           R"({"data":"","signature":""})", R"({"data":"QUJD","signature":"QUJD"})"}) {
    const std::string reply = VerifyReply(body);
    EXPECT_NE(reply.find(R"("valid":false)"), std::string::npos) << body << " -> " << reply;
  }
}

}  // namespace
}  // namespace sealcloud
