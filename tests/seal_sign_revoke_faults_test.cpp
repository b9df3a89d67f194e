// Signing and revocation through the installed sealcad never report a failure as success and
// never leave a seal that cannot be revoked: the seal's rectangle whatever the drag direction,
// seals refused when their picture, certificate or layer names cannot be stored, usage errors
// found before anything runs, refused commands that write nothing, failed saves that announce
// nothing, the state of the written file (seal layer, image frames, a clean ezdxf audit after
// revocation), and the warning for signing over broken seals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/runtime/command_processor.h"
#include "host/runtime/dynamic_linker.h"
#include "platform/dui/scripted_frontend.h"
#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"
#include "storage/placement/seal_layer.h"
#include "storage/records/seal_data.h"
#include "storage/records/seal_dictionary.h"
#include "support/helpers.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

constexpr char kSignArgs[] = " --pin-file pin --layers WALLS:DOORS";

// The file's bytes and inode: a drawing that was rewritten (even with the same bytes, by a
// save's rename) no longer has the same pair.
struct FileState {
  std::string bytes;
  ino_t inode = 0;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const fs::path& path) {
  struct stat st {};
  FileState state;
  if (::stat(path.c_str(), &st) == 0) state.inode = st.st_ino;
  state.bytes = slurp(path);
  return state;
}

class SealSignRevokeFaultsTest : public SealedDrawingTest {
 protected:
  // Runs /usr/bin/python3 with ezdxf on `script` (argv[1] is the drawing in the workspace); its
  // exit status, with what it printed in *output.
  int Python(const std::string& script, const std::string& drawing, std::string* output = nullptr) {
    WriteFile(ws().path("check.py"), script);
    const int status = shell("cd " + shellQuoted(ws().root().string()) + " && /usr/bin/python3 check.py " +
                             shellQuoted(drawing) + " >python.txt 2>&1");
    if (output) *output = slurp(ws().path("python.txt"));
    return status;
  }
  // A run refused with `status` and `reason` on standard error before the key device was asked
  // for the PIN: nothing on standard output and no word of a wrong PIN (a run given a wrong
  // PIN would have one had the PIN been tried).
  static void ExpectRefusedBeforeThePin(const Outcome& o, int status, const char* reason, const std::string& label) {
    EXPECT_EQ(o.status, status) << label << ": " << o.err;
    EXPECT_EQ(o.out, "") << label;
    EXPECT_NE(o.err.find(reason), std::string::npos) << label << ": " << o.err;
    EXPECT_EQ(o.err.find("密码错误"), std::string::npos) << label << ": the PIN was tried: " << o.err;
  }
  // The seal record of SIGN_DICT0 of a workspace drawing.
  storage::SealRecord ReadRecord(const std::string& drawing) {
    OpenDrawing(drawing);
    storage::SealRecord record;
    std::vector<std::uint8_t> signature;
    EXPECT_EQ(storage::ReadSealData(u"SIGN_DICT0", record, signature), 0) << drawing;
    return record;
  }
};

TEST_F(SealSignRevokeFaultsTest, SealFillsTheRectangleWhicheverCornerTheDragEndsAt) {
  struct Case {
    const char* name;
    const char* at;
    const char* corner;
  };
  const Case cases[] = {
      {"up and right", "100,100", "2000,1000"},
      {"down and left", "2000,1000", "100,100"},
      {"down and right", "100,1000", "2000,100"},
      {"up and left", "2000,100", "100,1000"},
  };
  for (const Case& c : cases) {
    const Outcome o = ws().Sealcad(std::string("sign floor_plan.dxf -o drag.dxf --cert 1") + kSignArgs + " --at " + c.at +
                                   " --corner " + c.corner);
    ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
    const storage::SealRecord record = ReadRecord("drag.dxf");
    const storage::ImageRect rect = record.imageRect();
    EXPECT_LT(rect.left, rect.right) << c.name;
    EXPECT_LT(rect.bottom, rect.top) << c.name;
    // The picture is square: it fills the box's height and is centred across its width.
    EXPECT_EQ(rect.bottom, 100) << c.name;
    EXPECT_EQ(rect.top, 1000) << c.name;
    EXPECT_EQ(rect.left, 600) << c.name;
    EXPECT_EQ(rect.right, 1500) << c.name;
    acDocManagerPtr()->closeAll();
    int status = -1;
    const Json::Value drawing = ws().VerifyJson("drag.dxf", &status);
    EXPECT_EQ(status, 0) << c.name << ": " << drawing;
  }
}

TEST_F(SealSignRevokeFaultsTest, SealWhosePictureIsNotPlacedIsNotStored) {
  // A drawing that already holds an image definition under the first slot's image key.
  ASSERT_EQ(Python("import sys, ezdxf\n"
                   "doc = ezdxf.readfile(sys.argv[1])\n"
                   "doc.add_image_def('elsewhere.png', (10, 10), name='SIGN_DICT0_XRECImgKey')\n"
                   "doc.saveas('key_taken.dxf')\n",
                   "floor_plan.dxf"),
            0)
      << slurp(ws().path("python.txt"));
  struct Case {
    const char* name;
    const char* environment;
    const char* drawing;
  };
  const Case cases[] = {
      {"image module not loaded", "SEALCAD_FAIL_IMAGE_MODULE=1", "floor_plan.dxf"},
      {"image key taken", "", "key_taken.dxf"},
  };
  for (const Case& c : cases) {
    fs::remove(ws().path("unplaced.dxf"));
    const Outcome o = ws().SealcadWith(c.environment, std::string("sign ") + c.drawing + " -o unplaced.dxf --cert 1" + kSignArgs +
                                                     " --at 100,100 --corner 2000,2000");
    EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_NE(o.err.find("签章失败!"), std::string::npos) << c.name << ": " << o.err;
    EXPECT_FALSE(fs::exists(ws().path("unplaced.dxf"))) << c.name << ": a refused seal was written";
  }
}

TEST_F(SealSignRevokeFaultsTest, SignedFileHasTheSealLayerLockedFramesHiddenAndTheDrawingsLayerDefaults) {
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "state.dxf", 1, "WALLS").status, 0);
  std::string output;
  EXPECT_EQ(Python("import sys, ezdxf\n"
                   "doc = ezdxf.readfile(sys.argv[1])\n"
                   "seal, zero = doc.layers.get('SignImgLayer'), doc.layers.get('0')\n"
                   "problems = []\n"
                   "if not seal.is_locked(): problems.append('seal layer unlocked')\n"
                   "if doc.header.get('$IMAGEFRAME', 1) != 0: problems.append('image frames shown')\n"
                   "for key in ('plotstyle_handle', 'material_handle'):\n"
                   "    if seal.dxf.get(key) != zero.dxf.get(key):\n"
                   "        problems.append(key + ' ' + str(seal.dxf.get(key)) + ' != ' + str(zero.dxf.get(key)))\n"
                   "print('; '.join(problems))\n"
                   "sys.exit(1 if problems else 0)\n",
                   "state.dxf", &output),
            0)
      << output;
}

TEST_F(SealSignRevokeFaultsTest, RevokedDrawingPassesTheAuditAndKeepsNoPartOfTheSeal) {
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "audit.dxf", 1, "WALLS").status, 0);
  ASSERT_EQ(ws().Sign("audit.dxf", "audit.dxf", 0, "DOORS").status, 0);
  const char script[] =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "auditor = doc.audit()\n"
      "errors = [str(e.message) for e in auditor.errors] + [str(f.message) for f in auditor.fixes]\n"
      "images = len(doc.modelspace().query('IMAGE'))\n"
      "defs = len(doc.objects.query('IMAGEDEF'))\n"
      "reactors = len(doc.objects.query('IMAGEDEF_REACTOR'))\n"
      "print(images, defs, reactors, errors)\n"
      "sys.exit(0 if not errors and images == defs == reactors else 1)\n";
  std::string output;
  ASSERT_EQ(Python(script, "audit.dxf", &output), 0) << "before revoking: " << output;
  for (const char* seal : {"SIGN_DICT0", "SIGN_DICT1"}) {
    const Outcome revoked = ws().Sealcad(std::string("revoke audit.dxf ") + seal + " --pin-file pin");
    ASSERT_EQ(revoked.status, 0) << seal << ": " << revoked.err;
    EXPECT_EQ(Python(script, "audit.dxf", &output), 0) << "after revoking " << seal << ": " << output;
    EXPECT_EQ(slurp(ws().path("audit.dxf")).find(std::string(seal) + "_XREC"), std::string::npos) << seal;
  }
  EXPECT_EQ(Python(script, "audit.dxf", &output), 0) << output;
  EXPECT_EQ(output.rfind("0 0 0", 0), 0u) << output;
}

TEST_F(SealSignRevokeFaultsTest, UsageErrorsAreFoundBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* args;
    const char* said;  // in standard error
  };
  const Case cases[] = {
      {"--at alone", "--cert 1 --pin-file pin --layers WALLS --at 100,100", "X,Y"},
      {"--corner alone", "--cert 1 --pin-file pin --layers WALLS --corner 100,100", "X,Y"},
      {"flat in X", "--cert 1 --pin-file pin --layers WALLS --at 100,100 --corner 100,900", "X,Y"},
      {"flat in Y", "--cert 1 --pin-file pin --layers WALLS --at 100,100 --corner 900,100", "X,Y"},
      {"certificate beyond the key's two", "--cert 2 --pin-file pin --layers WALLS --at 100,100 --corner 900,900",
       "--cert 2"},
  };
  for (const Case& c : cases) {
    fs::remove(ws().path("usage.dxf"));
    const Outcome o = ws().Sealcad(std::string("sign floor_plan.dxf -o usage.dxf ") + c.args);
    EXPECT_EQ(o.status, 64) << c.name << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << c.name << ": " << o.err;
    EXPECT_FALSE(fs::exists(ws().path("usage.dxf"))) << c.name;
  }
}

TEST_F(SealSignRevokeFaultsTest, OutputThatCannotBeWrittenIsRefusedBeforeTheKeyIsUsed) {
  WriteFile(ws().path("wrong_pin"), "000000\n");
  struct Case {
    const char* name;
    const char* output;
  };
  for (const Case& c : {Case{"missing folder", "no/such/folder/out.dxf"}, Case{"folder is a file", "pin/out.dxf"},
                        Case{"output is a folder", "prefix"}}) {
    for (const char* command : {"sign", "revoke"}) {
      const std::string label = std::string(command) + ", " + c.name;
      // A wrong PIN shows that the key was never asked: the refusal comes before it.
      const std::string args = std::string(command) == "sign"
                                   ? std::string("sign floor_plan.dxf -o ") + c.output +
                                         " --cert 1 --pin-file wrong_pin --layers WALLS --at 1,1 --corner 900,900"
                                   : std::string("revoke floor_plan.dxf SIGN_DICT0 -o ") + c.output +
                                         " --pin-file wrong_pin";
      ExpectRefusedBeforeThePin(ws().Sealcad(args), 4, "cannot write", label);
    }
  }
}

TEST_F(SealSignRevokeFaultsTest, FailedSaveAnnouncesNothing) {
  ASSERT_FALSE(env("SEALCAD_SAVE_FAULT_LIB", "").empty()) << "the fault library is not known";
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "unsaved.dxf", 1, "WALLS").status, 0);
  struct Case {
    const char* name;
    const char* args;
  };
  const Case cases[] = {
      {"sign", "sign unsaved.dxf --cert 1 --pin-file pin --layers DOORS --at 100,100 --corner 2000,2000"},
      {"revoke", "revoke unsaved.dxf SIGN_DICT0 --pin-file pin"},
  };
  for (const Case& c : cases) {
    const std::string before = slurp(ws().path("unsaved.dxf"));
    // The disk is full at the save's first write.
    const Outcome o = ws().SealcadWith(sealtest::saveFaultPreload() +
                                      " SEALCAD_SAVE_FAULT_AT=2 SEALCAD_SAVE_FAULT_MODE=fail",
                                  c.args);
    EXPECT_EQ(o.status, 4) << c.name << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.name << ": success announced for a drawing never written";
    EXPECT_EQ(slurp(ws().path("unsaved.dxf")), before) << c.name;
  }
}

TEST_F(SealSignRevokeFaultsTest, RefusedCommandLeavesTheDrawingAlone) {
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "refused.dxf", 1, "WALLS").status, 0);
  // Opened once the way a second machine opens it would rebuild its pictures; here they are
  // in place, so nothing on open changes the drawing.
  WriteFile(ws().path("wrong_pin"), "000000\n");
  struct Case {
    const char* name;
    const char* args;
    const char* ukey;
  };
  const Case cases[] = {
      {"sign, wrong PIN", "sign refused.dxf --cert 1 --pin-file wrong_pin --layers WALLS --at 1,1 --corner 900,900",
       "ukey"},
      {"sign, unknown layer", "sign refused.dxf --cert 1 --pin-file pin --layers NOPE --at 1,1 --corner 900,900", "ukey"},
      {"sign, box under one unit wide", "sign refused.dxf --cert 1 --pin-file pin --layers WALLS --at 1,1 --corner 1.5,900",
       "ukey"},
      {"revoke, wrong PIN", "revoke refused.dxf SIGN_DICT0 --pin-file wrong_pin", "ukey"},
      {"revoke, no such seal", "revoke refused.dxf SIGN_DICT5 --pin-file pin", "ukey"},
      {"revoke, another key's seal", "revoke refused.dxf SIGN_DICT0 --pin-file pin", "rsa_only"},
  };
  for (const Case& c : cases) {
    const FileState before = StateOf(ws().path("refused.dxf"));
    const Outcome o = ws().Sealcad(c.args, c.ukey);
    EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_TRUE(StateOf(ws().path("refused.dxf")) == before) << c.name << ": the drawing was rewritten";
  }
  // With -o, a refusal after the PIN leaves no output file.
  fs::remove(ws().path("refused_out.dxf"));
  const Outcome o = ws().Sealcad(
      "sign refused.dxf -o refused_out.dxf --cert 1 --pin-file wrong_pin --layers WALLS --at 1,1 --corner 900,900");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_FALSE(fs::exists(ws().path("refused_out.dxf")));
}

TEST_F(SealSignRevokeFaultsTest, CertificateInLinesOrPemVerifiesAndRevokes) {
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "der.dxf", 1, "WALLS").status, 0);
  const std::u16string keyText = ReadRecord("der.dxf").keyText();
  acDocManagerPtr()->closeAll();
  const std::string base64 = platform::Utf16ToUtf8Lossy(keyText);
  std::string lines;
  for (std::size_t at = 0; at < base64.size(); at += 64) lines += base64.substr(at, 64) + "\r\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"Base64 in lines", lines},
      {"PEM", "-----BEGIN CERTIFICATE-----\n" + lines + "-----END CERTIFICATE-----\n"},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Rewrite("der.dxf", "der_text.dxf", [&](storage::SealRecord& record, std::vector<std::uint8_t>&) {
      ASSERT_TRUE(record.setKeyText(platform::Utf8ToUtf16Lossy(c.text)));
    }));
    int status = -1;
    const Json::Value drawing = ws().VerifyJson("der_text.dxf", &status);
    EXPECT_EQ(status, 0) << c.name << ": " << drawing;
    EXPECT_TRUE(drawing["seals"][0]["valid"].asBool()) << c.name << ": " << drawing["seals"][0]["reason"];
    // The holder of that certificate can still revoke the seal.
    const Outcome revoked = ws().Sealcad("revoke der_text.dxf SIGN_DICT0 --pin-file pin");
    EXPECT_EQ(revoked.status, 0) << c.name << ": " << revoked.err;
    EXPECT_EQ(revoked.out, "SIGN_DICT0 revoked\n") << c.name;
  }
}

TEST_F(SealSignRevokeFaultsTest, CertificateTooLongForTheRecordIsRefusedBeforeThePin) {
  // A certificate whose subject (and, self-signed, issuer) is long enough that its Base64 text
  // overflows the record's key-text field.
  std::string subject = "/CN=长证书/O=测试院";
  for (int i = 0; i < 24; ++i) subject += "/OU=" + std::string(60, static_cast<char>('a' + i % 26));
  ASSERT_EQ(shell("cd " + shellQuoted(ws().root().string()) + " && prefix/bin/ukeytool create longcert --algo rsa --subject " +
                  shellQuoted(subject) + " --pin-file pin --seal-name 长证书章 --seal-type 法人章 --seal-code 1101000000077"
                  " --seal-picture seal.bmp --kdf-iterations 10000 >longcert.log 2>&1"),
            0)
      << slurp(ws().path("longcert.log"));
  WriteFile(ws().path("wrong_pin"), "000000\n");
  for (const char* pin : {"pin", "wrong_pin"}) {
    fs::remove(ws().path("long.dxf"));
    const Outcome o = ws().Sealcad(std::string("sign floor_plan.dxf -o long.dxf --cert 0 --pin-file ") + pin +
                                       " --layers WALLS --at 100,100 --corner 900,900",
                                   "longcert");
    ExpectRefusedBeforeThePin(o, 1, "所选证书的长度超出签章记录的容量", pin);
    EXPECT_FALSE(fs::exists(ws().path("long.dxf"))) << pin;
  }
}

TEST_F(SealSignRevokeFaultsTest, LayerNameHoldingTheListSeparatorIsRefused) {
  // The host's own tools refuse such a name; drawings from elsewhere may still hold one.
  ASSERT_EQ(Python("import sys, ezdxf\n"
                   "doc = ezdxf.readfile(sys.argv[1])\n"
                   "doc.layers.add('COLONxNAME')\n"
                   "doc.modelspace().add_line((0, 0), (10, 10), dxfattribs={'layer': 'COLONxNAME'})\n"
                   "doc.saveas('colon.dxf')\n"
                   "text = open('colon.dxf', encoding='utf-8').read().replace('COLONxNAME', 'COLON:NAME')\n"
                   "open('colon.dxf', 'w', encoding='utf-8').write(text)\n",
                   "floor_plan.dxf"),
            0)
      << slurp(ws().path("python.txt"));
  WriteFile(ws().path("wrong_pin"), "000000\n");
  for (const char* pin : {"pin", "wrong_pin"}) {
    fs::remove(ws().path("colon_signed.dxf"));
    // Without --layers the dialog's own marks stand: every layer, "COLON:NAME" among them.
    const Outcome o = ws().Sealcad(std::string("sign colon.dxf -o colon_signed.dxf --cert 1 --pin-file ") + pin +
                                   " --at 1,1 --corner 900,900");
    ExpectRefusedBeforeThePin(o, 1, "所选保护图层的名称中含有", pin);
    EXPECT_FALSE(fs::exists(ws().path("colon_signed.dxf"))) << pin;
  }
}

TEST_F(SealSignRevokeFaultsTest, SigningOverBrokenSealsWarns) {
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "intact.dxf", 1, "WALLS").status, 0);
  ASSERT_EQ(ws().Edit("intact.dxf", "broken.dxf", "move", "WALLS"), 0);
  struct Case {
    const char* drawing;
    bool warned;
  };
  for (const Case& c : {Case{"intact.dxf", false}, Case{"broken.dxf", true}}) {
    const Outcome o = ws().Sign(c.drawing, "over.dxf", 0, "DOORS");
    EXPECT_EQ(o.status, 0) << c.drawing << ": " << o.err;
    EXPECT_EQ(o.out, "SIGN_DICT1\n") << c.drawing;
    const bool warned = o.err.find("警告：图纸中已有签章失效（SIGN_DICT0）") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << c.drawing << ": " << o.err;
  }
}

TEST_F(SealSignRevokeFaultsTest, HundredAndFirstSlotIsNeverUsed) {
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "beyond_one.dxf", 1, "WALLS").status, 0);
  OpenDrawing("beyond_one.dxf", "beyond.dxf");
  // Slots 1 to 100 hold copies: every slot a verification lists is taken, and one beyond.
  ASSERT_NO_FATAL_FAILURE(CopySealIntoSlots(1, 100));
  SaveDrawing();
  acDocManagerPtr()->closeAll();
  const std::string before = slurp(ws().path("beyond.dxf"));
  const Outcome o = ws().Sign("beyond.dxf", "beyond.dxf", 1, "DOORS");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("您已达到文档最大签章上限!"), std::string::npos) << o.err;
  EXPECT_EQ(slurp(ws().path("beyond.dxf")).find("SIGN_DICT101"), std::string::npos);
}

// The signing dialog as a person at the installed module loaded into this host sees it: the
// PIN it offers is kept before the scripted actions run.
class SigningDialog : public dui::ScriptedFrontend {
 public:
  SigningDialog() : dui::ScriptedFrontend(nullptr) {}
  int RunModal(dui::SkinWindow& window) override {
    if (dui::Control* pin = window.FindControl(u"editKeyPin")) offeredPins.push_back(pin->GetText());
    return dui::ScriptedFrontend::RunModal(window);
  }
  std::vector<std::u16string> offeredPins;
};

// One process signs several times, as in a CAD host: the installed module loaded here and the
// key device a copy of the workspace's "ukey" in the folder "swap". The workspace's seal
// service gives slot 1's seal a credit code and slot 0's none.
class SigningInOneProcessTest : public SealSignRevokeFaultsTest {
 protected:
  void SetUp() override {
    SealSignRevokeFaultsTest::SetUp();
    PutDevice("ukey");
    setenv("SEALCAD_UKEY", ws().path("swap").c_str(), 1);
    fs::create_directories(appData() / "VEMOData" / "Profile");
    WriteFile(appData() / "VEMOData" / "Profile" / "config.ini", "[TSA]\nEnable=0\n");
    testing::internal::CaptureStderr();  // the key library preload reports there
    loaded_ = acrxDynamicLinker()->loadModule(
        platform::Utf8ToUtf16Lossy(ws().path("prefix/lib/sealcad/ArxVemoCad.arx").string()).c_str(), false);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded_) << acrxDynamicLinker()->lastError();
  }
  void TearDown() override {
    if (loaded_) acrxDynamicLinker()->unloadModule(u"ArxVemoCad.arx", false);
    unsetenv("SEALCAD_UKEY");
    SealSignRevokeFaultsTest::TearDown();
  }
  // Puts a copy of the workspace's key device `name` where the module looks for its device.
  void PutDevice(const std::string& name) {
    ASSERT_EQ(shell("cd " + shellQuoted(ws().root().string()) + " && rm -rf swap && cp -r " + name + " swap"), 0);
  }
  // Runs the sign command with `dialog` answering the dialog and the corners answering the prompts.
  void Sign(SigningDialog& dialog) {
    ui.addAnswer(u"100,100");
    ui.addAnswer(u"2000,1000");
    dui::SetDefaultFrontend(&dialog);
    EXPECT_TRUE(hostCommandProcessor().runCommand(u"GLOBAL_SIGNATURE"));
    hostCommandProcessor().runQueuedStrings();
    dui::SetDefaultFrontend(nullptr);
  }
  storage::SealRecord Record(std::u16string_view name) {
    storage::SealRecord record;
    std::vector<std::uint8_t> signature;
    EXPECT_EQ(storage::ReadSealData(name, record, signature), 0);
    return record;
  }

  bool loaded_ = false;
};

TEST_F(SigningInOneProcessTest, EverySealStartsFromAnEmptyRecord) {
  OpenDrawing("floor_plan.dxf", "twice.dxf");
  for (const int cert : {1, 0}) {
    SigningDialog dialog;
    dialog.AddFor("SinglePageSign", dui::DialogAction::SelectItem(u"comboKeyName", cert));
    dialog.AddFor("SinglePageSign", dui::DialogAction::TypeText(u"editKeyPin", u"135790"));
    dialog.AddFor("SinglePageSign", dui::DialogAction::Click(u"btnOk"));
    Sign(dialog);
  }
  EXPECT_TRUE(ui.alerts().empty()) << platform::Utf16ToUtf8Lossy(ui.alerts().front());
  EXPECT_EQ(Record(u"SIGN_DICT0").creditCode(), u"91110000MA0000002X");
  EXPECT_EQ(Record(u"SIGN_DICT1").signName(), u"测试院专用章");
  EXPECT_EQ(Record(u"SIGN_DICT1").creditCode(), u"") << "the first seal's credit code was carried over";
}

TEST_F(SigningInOneProcessTest, RememberedPinIsOfferedOnlyToTheDeviceItWasTypedFor) {
  OpenDrawing("floor_plan.dxf", "remembered.dxf");
  SigningDialog first;
  first.AddFor("SinglePageSign", dui::DialogAction::SelectItem(u"comboKeyName", 1));
  first.AddFor("SinglePageSign", dui::DialogAction::TypeText(u"editKeyPin", u"135790"));
  first.AddFor("SinglePageSign", dui::DialogAction::Click(u"checkRememberPin"));
  first.AddFor("SinglePageSign", dui::DialogAction::Click(u"btnOk"));
  Sign(first);
  ASSERT_EQ(first.offeredPins, std::vector<std::u16string>{u""});

  SigningDialog same;
  same.AddFor("SinglePageSign", dui::DialogAction::Click(u"btnOk"));
  Sign(same);
  EXPECT_EQ(same.offeredPins, std::vector<std::u16string>{u"135790"}) << "the same device gets its PIN";

  // Another device in the same folder.
  ASSERT_NO_FATAL_FAILURE(PutDevice("rsa_only"));
  SigningDialog other;
  other.AddFor("SinglePageSign", dui::DialogAction::Click(u"btnClose"));
  Sign(other);
  EXPECT_EQ(other.offeredPins, std::vector<std::u16string>{u""}) << "another device is offered the first one's PIN";
  std::vector<std::u16string> names;
  storage::ListSealDictNames(names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"SIGN_DICT0", u"SIGN_DICT1"}));
}

}  // namespace
}  // namespace sealtest
