// Test fixture of the seal-and-key service: a software key device in a temporary folder, the
// two profile files, the cloud service running in-process on 127.0.0.1, and a scripted host
// frontend that records every message box the service shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/testing/test_files.h"
#include "host/runtime/scripted_frontend.h"
#include "platform/softkey/provision.h"
#include "sealservice/sign_vemo.h"
#include "tools/sealcloud/cloud_service.h"

namespace sealservice::testing {

inline constexpr char kPin[] = "12345678";
inline constexpr char kPictureKey[] = "Qw7#kP2!zX9$mB4&";

using platform::testing::TempDir;

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A 100 x 100 run-length picture: a 60 x 60 square of ink in rows 20-79, columns 20-79.
std::vector<uint8_t> SquarePicture();

// Slot options that are quick to make: PIN kPin, 3 tries, a seal on the key ("合同专用章",
// code "4401000012345", 42 x 40 mm, held on the key).
softkey::SlotOptions QuickSlot(const std::string& algorithm);

// Surroundings with the fixture's profiles, a client reading them, and a settable clock.
class TestEnvironment final : public ServiceEnvironment {
 public:
  TestEnvironment(std::u16string modulePath, std::u16string userPath, int64_t* now)
      : config_(std::move(modulePath), std::move(userPath)), now_(now) {}
  const CProfileConfig& Config() override { return config_; }
  std::u16string ModuleFolder() override { return u"/nonexistent/module/"; }
  cloud::CStampClient* CreateClient() override;
  int64_t Now() override { return *now_; }

 private:
  CProfileConfig config_;
  int64_t* now_;
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Profile values; the files are rewritten at every call.
  void SetModule(const std::string& section, const std::string& key, const std::string& value);
  void SetUser(const std::string& section, const std::string& key, const std::string& value);

  // Adds a slot to the key device and returns its index.
  int AddSlot(const softkey::SlotOptions& options);
  std::string SlotDir(int index) const;
  // The Base64 certificate texts of a slot, as the key library gives them.
  std::u16string CertOf(int index);
  std::u16string EncCertOf(int index);
  std::string SerialOf(int index);

  // A seal entry of the cloud service for the certificate of slot `index`.
  sealcloud::SealEntry CloudSeal(int index);
  // Starts the cloud service (on `port`, or a free one) with the picture key kPictureKey
  // unless pictureKey says otherwise, and points all module addresses at it.
  void StartCloud(sealcloud::ServiceData data, int port = 0, const std::string& pictureKey = kPictureKey);
  void StopCloud();
  std::string CloudUrl() const;
  int CloudPort() const { return cloudPort_; }
  // A loopback address where nothing listens.
  static std::string DeadUrl();
  std::vector<std::string> CloudLogLines() const;

  // A new service over the fixture's surroundings, opened.
  std::unique_ptr<CSignVEMO> OpenService();
  // SelectCert, VerifyPin with kPin and LoadSealInfo; fails the test when one does not give 0.
  void StartSession(CSignVEMO& service, int index);

  const std::vector<ScriptedFrontend::ShownMessageBox>& Boxes() const { return frontend_->messageBoxes(); }
  void AnswerNextBox(int answer) { frontend_->addMessageBoxAnswer(answer); }

  std::unique_ptr<TempDir> dir_;
  std::string deviceDir_;
  int64_t now_ = 0;

 private:
  void WriteProfiles();

  std::map<std::string, std::map<std::string, std::string>> module_, user_;
  std::unique_ptr<ScriptedFrontend> frontend_;
  std::unique_ptr<ScopedHostFrontend> frontendScope_;
  std::unique_ptr<sealcloud::CloudService> cloud_;
  int cloudPort_ = 0;
  std::string cloudLog_;
};

}  // namespace sealservice::testing
