/*
 * Provides the shared sealed-drawing test workspace and the in-process helpers that read and
 * rewrite its seal records. Workspace::Get creates one Workspace on first use and keeps it in a
 * file-level pointer, which a global gtest environment later uses to remove the folder. The
 * Workspace methods build shell command lines that run inside the workspace root.
 * SealedDrawingTest opens those drawings in the host, edits the SIGN_DICT0 record and saves them
 * back. Sha1 and KeySign produce reference digests and signatures outside the code under test.
 */
#include "tests/sealed_drawing_workspace.h"

#include "storage/records/seal_extension_store.h"

#include <openssl/sha.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/runtime/document_manager.h"
#include "integrity/protected_content.h"
#include "platform/softkey/key_operator.h"
#include "storage/records/modified_list_source.h"
#include "storage/records/seal_data.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"

namespace sealtest {
namespace {

// Ends the workspace with the test process.
Workspace* instance = nullptr;

// TearDown runs once, after every test of the process; it does nothing when no test ever asked for
// the workspace.
class WorkspaceEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (instance != nullptr) instance->Remove();
  }
};

// Registered before main runs, as gtest_main adds no environments of its own.
[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WorkspaceEnvironment);

}  // namespace

// The file is truncated and written in binary mode, so the bytes pass unchanged; open or write
// failures are not reported.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

Workspace& Workspace::Get() {
  // Created on the first call only; every later call returns the same object, and the
  // environment's TearDown reads the same pointer.
  if (instance == nullptr) instance = new Workspace();
  return *instance;
}

Workspace::Workspace() {
  // Starts at -1 so that the workspace counts as ready only when the set-up reports 0.
  int status = -1;
  root_ = makeFlowWorkspace("sealed-drawing", &status);
  ready_ = status == 0;
}

void Workspace::Remove() {
  // An empty root means nothing was made or it was already removed, so repeated calls do nothing.
  if (root_.empty()) return;
  removeFlowWorkspace(root_);
  root_.clear();
}

Outcome Workspace::Sealcad(const std::string& args, const std::string& ukey, const std::string& appData) const {
  return SealcadWith("", args, ukey, appData);
}

Outcome Workspace::SealcadWith(const std::string& environment, const std::string& args, const std::string& ukey,
                               const std::string& appData) const {
  // Runs from the workspace root, so the relative prefix/bin/sealcad is the installed copy. Only
  // the data folder is quoted, so `args` and `ukey` reach the shell as written and must already be
  // shell-ready. For example, args "verify a.dwg" ends the command with "prefix/bin/sealcad --ukey
  // ukey verify a.dwg".
  return runIn(root_, environment + " XDG_DATA_HOME=" + shellQuoted((root_ / appData).string()) +
                          " prefix/bin/sealcad --ukey " + ukey + " " + args);
}

Outcome Workspace::Sign(const std::string& in, const std::string& out, int cert, const std::string& layers,
                        const std::string& ukey, const std::string& appData) const {
  // Example: Sign("a.dwg", "b.dwg", 1, "L1:L2") passes "sign a.dwg -o b.dwg --cert 1 --pin-file
  // pin --layers L1:L2 --at 100,100 --corner 2000,2000"; an empty `layers` drops the --layers
  // option.
  return Sealcad("sign " + in + " -o " + out + " --cert " + std::to_string(cert) + " --pin-file pin" +
                     (layers.empty() ? "" : " --layers " + layers) + " --at 100,100 --corner 2000,2000",
                 ukey, appData);
}

Json::Value Workspace::VerifyJson(const std::string& drawing, int* status, const std::string& appData) const {
  // Verification always uses the key device "ukey"; *status is set before the output is parsed.
  const Outcome o = Sealcad("verify " + drawing + " --json", "ukey", appData);
  *status = o.status;
  Json::Value report;
  std::istringstream in(o.out);
  in >> report;
  // Indexing a non-const Json::Value adds missing members, so output without a drawings array
  // gives a null value here.
  return report["drawings"][0];
}

int Workspace::Edit(const std::string& in, const std::string& out, const std::string& action,
                    const std::string& layer) const {
  // The arguments are joined unquoted, and the result is the shell's status.
  return shell("cd " + shellQuoted(root_.string()) + " && /usr/bin/python3 edit.py " + in + " " + out + " " + action + " " +
               layer);
}

void SealedDrawingTest::SetUp() {
  // A failing ASSERT returns from SetUp before the storage fixture's own set-up runs, and the
  // set-up log is printed.
  ASSERT_TRUE(ws().ready()) << ws().setupLog();
  StorageTest::SetUp();
}

void SealedDrawingTest::OpenDrawing(const std::string& name, const std::string& saveAs) {
  // Closing everything first leaves the opened drawing as the only document and the current one.
  // An ASSERT failure here returns only from this helper.
  acDocManagerPtr()->closeAll();
  std::string error;
  // An empty saveAs passes an empty string, so saves go back to `name`.
  ASSERT_EQ(acDocManagerPtr()->openDocument(ws().path(name).string(), false, nullptr, &error,
                                            saveAs.empty() ? std::string() : ws().path(saveAs).string()),
            Acad::eOk)
      << name << ": " << error;
}

void SealedDrawingTest::SaveDrawing() { ASSERT_EQ(db()->save(), Acad::eOk) << db()->lastError(); }

void SealedDrawingTest::DropContentExtension() {
  storage::RemoveSealExtension(acdbHostApplicationServices()->workingDatabase(), u"SIGN_DICT0");
}

void SealedDrawingTest::Rewrite(const std::string& in, const std::string& out,
                                const std::function<void(storage::SealRecord&, std::vector<std::uint8_t>&)>& change,
                                bool keepExtension) {
  // Opening with `out` as the save target leaves `in` untouched on disk.
  OpenDrawing(in, out);
  storage::SealRecord record;
  std::vector<std::uint8_t> signature;
  ASSERT_EQ(storage::ReadSealData(u"SIGN_DICT0", record, signature), 0);
  change(record, signature);
  // Set after `change` so that the stored length matches the edited signature, whatever its new
  // size.
  record.setSignatureLength(static_cast<std::uint32_t>(signature.size()));
  // The zero-filled buffer holds twice each size. For a 40-byte record and a 64-byte signature it
  // is 208 bytes, with the record at offset 0, the signature at offset 80 and zeros elsewhere.
  std::vector<std::uint8_t> data(2 * record.bytes().size() + 2 * signature.size(), 0);
  std::memcpy(data.data(), record.bytes().data(), record.bytes().size());
  std::memcpy(data.data() + 2 * record.bytes().size(), signature.data(), signature.size());
  StoreRawSeal(u"SIGN_DICT0", data);
  if (!keepExtension) DropContentExtension();
  SaveDrawing();
  // Closing makes later opens read the saved file.
  acDocManagerPtr()->closeAll();
}

void SealedDrawingTest::CopySealIntoSlots(int first, int last) {
  std::vector<std::uint8_t> data(storage::kSealDataBufferSize, 0);
  storage::SplitStringRead read;
  // The raw stored bytes are copied rather than a re-encoded record, and the buffer is cut to the
  // length actually read.
  ASSERT_EQ(storage::ReadRecordData(u"SIGN_DICT0", u"SIGN_DICT0_XREC", data, &read), Acad::eOk);
  data.resize(read.bytes);
  // first 1 and last 3 write the prefix followed by "1", "2" and "3"; a first greater than last
  // writes nothing.
  for (int n = first; n <= last; ++n) {
    const std::string number = std::to_string(n);
    // Each ASCII digit is widened to one char16_t.
    StoreRawSeal(std::u16string(storage::kSealDictPrefix) + std::u16string(number.begin(), number.end()), data);
  }
}

std::vector<std::u16string> SealedDrawingTest::Layers(const storage::SealRecord& record) {
  const std::u16string joined = record.protectedLayers();
  std::vector<std::u16string> layers;
  std::size_t start = 0;
  // Example: "A:B" gives "A" and "B"; "A:" gives "A" and an empty name; an empty string gives no
  // names.
  while (!joined.empty()) {
    const std::size_t colon = joined.find(u':', start);
    // When no colon is left, colon - start with npos takes the rest of the string.
    layers.push_back(joined.substr(start, colon - start));
    if (colon == std::u16string::npos) break;
    start = colon + 1;
  }
  return layers;
}

std::string SealedDrawingTest::ContentText(const std::vector<std::u16string>& layers, std::u16string_view version) {
  // Delegates to integrity::BuildContentText with the current database and a reader of the
  // drawing's modified list.
  return integrity::BuildContentText(db(), layers, version, storage::DrawingModifiedListReader());
}

std::vector<std::uint8_t> Sha1(std::string_view text) {
  // SHA_DIGEST_LENGTH is 20, the size of a SHA-1 digest.
  std::vector<std::uint8_t> digest(SHA_DIGEST_LENGTH);
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

std::vector<std::uint8_t> KeySign(const std::string& ukey, int slot, bool sm2, std::string_view data) {
  // Points the key library at the workspace device folder for this call; it is reset to nullptr at
  // the end.
  SetKeyDeviceFolder(Workspace::Get().path(ukey).c_str());
  IKeyOperator* op = nullptr;
  EXPECT_EQ(CreateKeyOpertor(&op, u""), 0);
  std::vector<std::uint8_t> signature;
  // Nothing is signed when no operator is created.
  if (op == nullptr) return signature;
  int retries = -1;
  // A failed login fails the test, but signing is still attempted.
  EXPECT_EQ(op->Login(slot, kPin, &retries), 0) << "retries left " << retries;
  // `length` goes in as the 102400-byte capacity and comes back as the signature's size.
  std::vector<unsigned char> out(102400);
  uint32_t length = static_cast<uint32_t>(out.size());
  int result = 0;
  if (sm2) {
    char error[512] = {};
    int errorSize = sizeof error;
    result = op->SignSm2(slot, data.data(), static_cast<uint32_t>(data.size()), "", out.data(), &length, error,
                         &errorSize);
    EXPECT_EQ(result, 0) << error;
  } else {
    // Mode 1 is what the seal service asks of the key for a seal's signature.
    result = op->Sign(slot, data.data(), static_cast<uint32_t>(data.size()), 1, out.data(), &length);
    EXPECT_EQ(result, 0);
  }
  // Only the first `length` bytes are kept, and only on success.
  if (result == 0) signature.assign(out.begin(), out.begin() + length);
  ReleaseKeyOpertor(op);
  SetKeyDeviceFolder(nullptr);
  return signature;
}

}  // namespace sealtest
