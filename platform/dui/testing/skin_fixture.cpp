/*
 * Test helpers for the dialog toolkit. TempSkinFolder makes a unique temporary directory, writes
 * zip archives or plain files into it and deletes the whole tree when destroyed. RecordingWindow
 * logs each notification, and each Enter or Escape key, as a string in |seen| and closes the modal
 * loop for them. SampleSkin returns a dialog skin covering labels, a password field, grouped check
 * boxes, options, a combo box, a list and a disabled button.
 */
#include "platform/dui/testing/skin_fixture.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/os/codepage.h"

namespace dui::testing {

// mkdtemp fills in the XXXXXX in place, so the pattern must be a writable buffer. A failure
// throws, so no folder object is left with an empty path.
TempSkinFolder::TempSkinFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dui-skin-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps the destructor from throwing. A directory that cannot be removed
// is left behind silently.
TempSkinFolder::~TempSkinFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// value() throws if the path cannot be converted, rather than handing the window an empty folder.
std::u16string TempSkinFolder::widePath() const { return platform::Utf8ToUtf16(path_).value(); }

// ZIP_TRUNCATE makes a second call with the same name replace the archive instead of adding to it.
void TempSkinFolder::WriteArchive(const std::map<std::string, std::string>& members, const std::string& archiveName) {
  const std::string file = path_ + "/" + archiveName;
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  for (const auto& [name, bytes] : members) {
    // libzip reads the buffer when the archive is closed; the map outlives that.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    // On failure, the source and the half-built archive are both released, and nothing is written
    // to disk.
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  // zip_close writes the file. If it fails, the archive is still open and must be discarded to
  // free it.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close failed");
  }
}

// Raw bytes, not checked for a failed write.
void TempSkinFolder::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
}

// Entries read "type:name", then ":selected=…" for checkable senders, then the wParam index for
// itemselect. A name that cannot be converted is logged as "?".
void RecordingWindow::Notify(const Notification& msg) {
  std::string entry = msg.type + ":" + platform::Utf16ToUtf8(msg.senderName).value_or("?");
  if (msg.sender != nullptr && msg.sender->IsCheckable()) {
    entry += msg.sender->IsSelected() ? ":selected=true" : ":selected=false";
  }
  if (msg.type == "itemselect") entry += ":" + std::to_string(msg.wParam);
  seen.push_back(entry);
  // Only a click on btnOk closes the dialog, with 1, and only when closeOnClick is set.
  if (closeOnClick && msg.type == "click" && msg.senderName == u"btnOk") Close(1);
}

// Enter closes the dialog with 1 and Escape with 2. Both are marked handled so the base class does
// not act on them too. Every other message goes on to SkinWindow.
long RecordingWindow::MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  if (message == kMsgKeyDown && (wParam == kVkReturn || wParam == kVkEscape)) {
    seen.push_back("key:" + std::to_string(wParam));
    handled = true;
    Close(wParam == kVkReturn ? 1 : 2);
    return 1;
  }
  return SkinWindow::MessageHandler(message, wParam, lParam, handled);
}

// The skin has an escaped ampersand in a label, two check-box groups, a disabled button and list
// rows with their own names.
std::string SampleSkin() {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<!-- a small dialog for the toolkit's own tests -->
<Window size="400,300" caption="0,0,0,30">
  <Font id="6" name="sans" size="12"/>
  <VerticalLayout name="body">
    <Label name="title" text="样例 &amp; test"/>
    <HorizontalLayout>
      <Label text="PIN:"/>
      <Edit name="pin" password="true"/>
    </HorizontalLayout>
    <CheckBox name="remember" text="记住"/>
    <CheckBox name="a" group="marks" text="A"/>
    <CheckBox name="b" group="marks" text="B" selected="true"/>
    <Option name="o1" group="radio" text="one" selected="true"/>
    <Option name="o2" group="radio" text="two"/>
    <Combo name="combo">
      <ListLabelElement text="first"/>
      <ListLabelElement text="second"/>
    </Combo>
    <List name="rows">
      <ListContainerElement name="r0"><Label text="row zero"/></ListContainerElement>
      <ListContainerElement name="r1"><Label text="row one"/></ListContainerElement>
      <ListContainerElement name="r2"><Label text="row two"/></ListContainerElement>
    </List>
    <Button name="disabled" text="off" enabled="false"/>
    <Button name="btnOk" text="确定"/>
  </VerticalLayout>
</Window>
)";
}

}  // namespace dui::testing
