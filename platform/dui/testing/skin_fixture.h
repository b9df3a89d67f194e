// Test helpers for the dialog toolkit: a temporary skin folder holding a Skin.zip written on
// the spot, and a small window class that records what it is told. Test-only code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dui/skin_window.h"

namespace dui::testing {

// A temporary folder, removed with everything in it when the fixture goes away.
class TempSkinFolder {
 public:
  TempSkinFolder();
  ~TempSkinFolder();
  TempSkinFolder(const TempSkinFolder&) = delete;
  TempSkinFolder& operator=(const TempSkinFolder&) = delete;

  // Writes |archiveName| in the folder with the given members (name -> bytes).
  void WriteArchive(const std::map<std::string, std::string>& members, const std::string& archiveName = "Skin.zip");
  void WriteFile(const std::string& name, const std::string& bytes);
  const std::string& path() const { return path_; }
  std::u16string widePath() const;

 private:
  std::string path_;
};

// A window whose skin file is chosen by the test; it records notifications and closes on
// Enter (code 1) and Escape (code 2) like the system's dialogs.
class RecordingWindow : public SkinWindow {
 public:
  explicit RecordingWindow(std::string skinFile) : skinFile_(std::move(skinFile)) {}
  std::string GetWindowClassName() const override { return "Recording"; }
  std::string GetSkinFile() const override { return skinFile_; }
  void InitWindow() override { ++initCount; }
  void Notify(const Notification& msg) override;
  long MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
  void OnCreateFailed() override { createFailed = true; }

  // "type:name" (plus ":selected=true/false" for checkable senders, read when notified).
  std::vector<std::string> seen;
  int initCount = 0;
  bool createFailed = false;
  bool closeOnClick = true;  // a click on "btnOk" closes with 1

 private:
  std::string skinFile_;
};

// A skin with a label, an edit, check boxes in a group, options, a combo and a list.
std::string SampleSkin();

}  // namespace dui::testing
