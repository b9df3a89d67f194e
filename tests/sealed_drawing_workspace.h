// Shared set-up of the sealed-drawing tests: one installed workspace per test process (made by
// tests/data/flow_workspace.sh: the installed tree, the key devices "ukey" (SM2 slot 0, RSA slot
// 1), "rsa_only" and sealcloud on loopback), the installed sealcad run against it, and an
// in-process host that opens the drawings sealcad wrote, to read and rewrite their seal records.
//
// The workspace lives from the first test that asks for it until the end of the process (a
// global test environment kills sealcloud and removes the folder). Tests of one process run one
// after another, so a test may change the workspace's profiles as long as it puts them back.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/records/testing/storage_fixture.h"
#include "tests/testing/flow_workspace.h"
#include "tests/testing/shell_helpers.h"

namespace sealtest {

namespace fs = std::filesystem;

// The PIN of every slot of the workspace's key devices.
inline constexpr char kPin[] = "135790";

void WriteFile(const fs::path& path, const std::string& bytes);

class Workspace {
 public:
  // The process's workspace, made on first use.
  static Workspace& Get();
  // Whether the set-up script succeeded, and its output.
  bool ready() const { return ready_; }
  std::string setupLog() const { return slurp(root_ / "setup.log"); }

  fs::path path(const std::string& name) const { return root_ / name; }
  const fs::path& root() const { return root_; }

  // The installed sealcad in the workspace folder with the key device `ukey` and the user
  // folders below `appData` (XDG_DATA_HOME); standard input is empty.
  Outcome Sealcad(const std::string& args, const std::string& ukey = "ukey",
                  const std::string& appData = "appdata") const;
  // The same with environment assignments (`environment`) before it.
  Outcome SealcadWith(const std::string& environment, const std::string& args, const std::string& ukey = "ukey",
                      const std::string& appData = "appdata") const;
  // sealcad sign IN -o OUT with the workspace PIN, the seal between (100,100) and (2000,2000).
  Outcome Sign(const std::string& in, const std::string& out, int cert, const std::string& layers,
               const std::string& ukey = "ukey", const std::string& appData = "appdata") const;
  // The first drawing of `sealcad verify DRAWING --json`; *status gets the exit status.
  Json::Value VerifyJson(const std::string& drawing, int* status, const std::string& appData = "appdata") const;
  // An ezdxf edit (the workspace's edit.py): ACTION is move, add, erase or move-seal.
  int Edit(const std::string& in, const std::string& out, const std::string& action,
           const std::string& layer) const;

  void Remove();

 private:
  Workspace();
  fs::path root_;
  bool ready_ = false;
};

// Tests that also open drawings in this process: the storage fixture's host (a scripted
// frontend, the raster-image module, a scratch application-data folder) plus the workspace.
class SealedDrawingTest : public storage::testing::StorageTest {
 protected:
  void SetUp() override;

  Workspace& ws() const { return Workspace::Get(); }
  // Makes the workspace drawing `name` the current document; saves go to `saveAs` when given.
  void OpenDrawing(const std::string& name, const std::string& saveAs = {});
  // Saves the current document to its file name.
  void SaveDrawing();
  // Copies the seal SIGN_DICT0 of the current document, record and signature as stored, into
  // the slots SIGN_DICT`first` to SIGN_DICT`last`.
  void CopySealIntoSlots(int first, int last);
  // Rewrites SIGN_DICT0 of the workspace drawing `in` into `out`: `change` edits the record and
  // the signature, and the record's signature length follows the signature. The seal's content
  // extension is removed unless `keepExtension`: a record rewritten so stands for one written by
  // an earlier release or another program, which make none.
  void Rewrite(const std::string& in, const std::string& out,
               const std::function<void(storage::SealRecord&, std::vector<std::uint8_t>&)>& change,
               bool keepExtension = false);
  // Removes the content extension of SIGN_DICT0 from the current document.
  void DropContentExtension();
  // The protected layers of a record, split at ':'.
  static std::vector<std::u16string> Layers(const storage::SealRecord& record);
  // The content text of `layers` in the current drawing by the rule `version` selects.
  std::string ContentText(const std::vector<std::u16string>& layers, std::u16string_view version);
};

// SHA-1 of a text, computed here with OpenSSL rather than by the code under test.
std::vector<std::uint8_t> Sha1(std::string_view text);

// A detached signature over `data` made by slot `slot` of the workspace key device `ukey`
// through the key library, as the signing workflow asks for it: CMS signed data, or an SM2
// electronic signature when `sm2`. Empty on failure (the test is failed too).
std::vector<std::uint8_t> KeySign(const std::string& ukey, int slot, bool sm2, std::string_view data);

}  // namespace sealtest
