// The installed sealcad's listings: `keys` (text and JSON) describes each slot exactly as
// `ukeytool list` does, and `seals` lists a drawing's seals as their records claim them,
// without verifying, and exports each seal's picture and certificate.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/testing/flow_workspace_suite.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::Outcome;
using sealtest::shellQuoted;
using sealtest::slurp;

// Every test shares one workspace under *root_, so files one test makes, such as
// listing-signed.dxf, are still there for the others.
class ListingTest : public sealtest::FlowWorkspaceSuite<ListingTest> {
 public:
  static constexpr const char* kWorkspaceName = "keys-seals-listing";

 protected:
  // Each command runs inside the workspace with XDG_DATA_HOME set to its appdata folder, so
  // sealcad's user data stays in the scratch folder; timeout 120 ends a command that hangs.
  Outcome run(const std::string& command) {
    return sealtest::runIn(*root_, "XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string()) + " timeout 120 " + command);
  }
  // A parse failure is only a non-fatal failure carrying the error and the text; the value
  // returned is then null, so ["slots"] on it has size 0.
  static Json::Value parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder reader;
    std::string error;
    EXPECT_TRUE(Json::parseFromStream(reader, in, &value, &error)) << error << "\n" << text;
    return value;
  }
  // A signed copy of the example drawing, made once: SIGN_DICT0 by the SM2 slot on WALLS and DOORS.
  fs::path signedDrawing() {
    const fs::path drawing = *root_ / "listing-signed.dxf";
    // The drawing is signed only when the file is not there yet, so the first test to ask pays for
    // signing and later tests reuse the file.
    if (!fs::exists(drawing)) {
      // --cert 0 picks slot 0, the slot whose serial the export test reads at slots[0]; --at and
      // --corner are the two corners of the seal's place.
      const Outcome o = run("prefix/bin/sealcad --ukey ukey sign floor_plan.dxf -o listing-signed.dxf --cert 0 "
                            "--pin-file pin --layers WALLS:DOORS --at 100,100 --corner 2000,2000");
      EXPECT_EQ(o.status, 0) << o.err;
    }
    return drawing;
  }
};

TEST_F(ListingTest, KeysAndUkeytoolListDescribeEachSlotAlike) {
  // Each device is checked on its own, and SCOPED_TRACE names it in any failure.
  for (const char* device : {"ukey", "rsa_only", "forged"}) {
    SCOPED_TRACE(device);
    const Outcome keys = run(std::string("prefix/bin/sealcad --ukey ") + device + " keys --json");
    const Outcome list = run(std::string("prefix/bin/ukeytool list ") + device + " --json");
    ASSERT_EQ(keys.status, 0) << keys.err;
    ASSERT_EQ(list.status, 0) << list.err;
    const Json::Value fromKeys = parse(keys.out)["slots"];
    const Json::Value fromList = parse(list.out)["slots"];
    // The sizes are compared first so that fromList[i] exists for every i. The count must also be
    // above 0, because two empty or unparsed listings would otherwise pass with nothing compared.
    ASSERT_EQ(fromKeys.size(), fromList.size());
    ASSERT_GT(fromKeys.size(), 0u);
    // Only the members that the keys listing has are compared; a member found only in ukeytool's
    // listing is never looked at.
    for (Json::ArrayIndex i = 0; i < fromKeys.size(); ++i)
      for (const std::string& member : fromKeys[i].getMemberNames())
        EXPECT_EQ(fromKeys[i][member], fromList[i][member]) << "slot " << i << ", member " << member;
  }
  // The text forms print the same algorithm and seal lines.
  const Outcome keys = run("prefix/bin/sealcad --ukey ukey keys");
  const Outcome list = run("prefix/bin/ukeytool list ukey");
  ASSERT_EQ(keys.status, 0) << keys.err;
  for (const char* line : {"SM2 (SM2-with-SM3, 1.2.156.10197.1.501)", "测试院专用章 (法人章, code 1101000000001), electronic seal",
                           "RSA 2048 (", "李工注册章 (法人章, code 1101000000002), seal picture"}) {
    EXPECT_NE(keys.out.find(line), std::string::npos) << line << "\n" << keys.out;
    EXPECT_NE(list.out.find(line), std::string::npos) << line << "\n" << list.out;
  }
}

TEST_F(ListingTest, SealsListsWhatTheRecordsClaimWithoutChangingTheDrawing) {
  const fs::path drawing = signedDrawing();
  // The bytes taken before listing are compared afterwards, which shows that listing only reads
  // the drawing.
  const std::string before = slurp(drawing);
  const Outcome o = run("prefix/bin/sealcad seals listing-signed.dxf");
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* expected : {"SIGN_DICT0\n", "seal name:       测试院专用章", "signer subject:  ", "CN=张工",
                               "(claimed by the record)", "protected layers: WALLS:DOORS", "record format version: v1.3.1",
                               "1 seal, not verified"})
    EXPECT_NE(o.out.find(expected), std::string::npos) << expected << "\n" << o.out;
  EXPECT_EQ(slurp(drawing), before) << "listing changed the drawing";

  // A drawing whose protected content changed still lists: nothing is verified.
  ASSERT_EQ(sealtest::shell("cd " + shellQuoted(root_->string()) +
                            " && /usr/bin/python3 edit.py listing-signed.dxf listing-edited.dxf move WALLS"),
            0);
  // edit.py moved the WALLS content of the signed drawing, yet listing still succeeds and names
  // the seal.
  const Outcome edited = run("prefix/bin/sealcad seals listing-edited.dxf");
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_NE(edited.out.find("SIGN_DICT0"), std::string::npos) << edited.out;

  // Exit statuses: 2 for a drawing with no seal, 3 for a missing file, 64 for wrong arguments. An
  // empty message matches any standard error, since find("") returns 0.
  struct Case {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"seals floor_plan.dxf", 2, ""},
      {"seals no-such.dxf", 3, "no-such.dxf"},
      {"seals listing-signed.dxf --export no-such-folder", 64, "no folder"},
      {"seals listing-signed.dxf --force", 64, "--force goes with --export"},
      {"seals", 64, "needs more arguments"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(std::string("prefix/bin/sealcad ") + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
}

TEST_F(ListingTest, SealsExportsPictureAndCertificateWithoutOverwriting) {
  // Called only so that the signed drawing exists.
  signedDrawing();
  const fs::path out = *root_ / "exported";
  // The folder is emptied and made again, so the first export finds no files in the way.
  fs::remove_all(out);
  fs::create_directory(out);
  const Outcome first = run("prefix/bin/sealcad seals listing-signed.dxf --export exported");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string png = slurp(out / "SIGN_DICT0.png");
  // The size is checked first so that a short or missing file fails here rather than in substr;
  // the 8 bytes are the PNG signature.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The exported certificate is the SM2 slot's, as openssl reads it.
  const Outcome subject = sealtest::runIn(*root_, "openssl x509 -in exported/SIGN_DICT0.pem -noout -subject -nameopt utf8");
  EXPECT_EQ(subject.status, 0) << subject.err;
  EXPECT_NE(subject.out.find("CN=张工"), std::string::npos) << subject.out;
  const Outcome keys = run("prefix/bin/sealcad --ukey ukey keys --json");
  // The expected line is "serial=" + serial + "\n", so the JSON serial must be in the form openssl
  // prints.
  const std::string serial = parse(keys.out)["slots"][0]["serial"].asString();
  const Outcome exportedSerial = sealtest::runIn(*root_, "openssl x509 -in exported/SIGN_DICT0.pem -noout -serial");
  EXPECT_EQ(exportedSerial.out, "serial=" + serial + "\n");

  // A second export refuses to replace the files and leaves them as they were; --force replaces them.
  std::ofstream(out / "SIGN_DICT0.pem", std::ios::trunc) << "mine";
  // "mine" was written over the certificate as a marker: the refusal (status 1, "exists") must
  // leave it as it is.
  const Outcome again = run("prefix/bin/sealcad seals listing-signed.dxf --export exported");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  EXPECT_EQ(slurp(out / "SIGN_DICT0.pem"), "mine");
  // With --force the marker is replaced by a PEM certificate again.
  const Outcome forced = run("prefix/bin/sealcad seals listing-signed.dxf --export exported --force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(slurp(out / "SIGN_DICT0.pem").find("BEGIN CERTIFICATE"), std::string::npos);
  // Only the two files are left: no temporary file of the writes.
  int files = 0;
  // Every entry is counted, whatever its kind; only SIGN_DICT0.png and SIGN_DICT0.pem should be
  // there.
  for (const auto& entry : fs::directory_iterator(out)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

}  // namespace
