// A seal written by sealcad, checked from outside the verify command: the record's digest is
// SHA-1 of the content text rebuilt from the saved drawing, and the stored signature verifies
// over that very text — with the openssl command for a CMS (RSA) seal, with the key library's
// SM2 verifier for an SM2 seal. A digest or signature over a differently written text (another
// number format, a missing handle section, the drawing before it was saved) fails here.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/softkey/seal_verify.h"
#include "storage/records/seal_data.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

class SealDigestSignatureTest : public SealedDrawingTest {};

struct StoredSeal {
  std::string content;
  std::vector<std::uint8_t> digest;
  std::vector<std::uint8_t> signature;
};

TEST_F(SealDigestSignatureTest, DigestIsSha1OfTheContentTextAndTheSignatureCoversThatText) {
  struct Case {
    const char* name;
    int cert;
    bool sm2;
    const char* layers;
  };
  // Layers with lines, polylines, arcs, texts (Chinese included), a hatch and dimensions.
  const Case cases[] = {
      {"rsa", 1, false, "WALLS:DOORS:TEXT:HATCH:DIMENSIONS"},
      {"sm2", 0, true, "WALLS:TEXT:FURNITURE"},
  };
  for (const Case& c : cases) {
    const std::string drawing = std::string("digest_") + c.name + ".dxf";
    const Outcome signed_ = ws().Sign("floor_plan.dxf", drawing, c.cert, c.layers);
    ASSERT_EQ(signed_.status, 0) << c.name << ": " << signed_.err;

    OpenDrawing(drawing);
    storage::SealRecord record;
    StoredSeal seal;
    ASSERT_EQ(storage::ReadSealData(u"SIGN_DICT0", record, seal.signature), 0) << c.name;
    ASSERT_EQ(record.version(), u"v1.3.1") << c.name;
    seal.content = ContentText(Layers(record), record.version());
    ASSERT_NE(seal.content, "empty") << c.name;
    const auto stored = record.digest();
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), Sha1(seal.content)) << c.name;

    // The same text with its first character changed must fail, so that a verifier which
    // ignores its data cannot pass.
    std::string altered = seal.content;
    altered[0] = static_cast<char>(altered[0] ^ 1);
    for (const auto& [label, text, valid] :
         {std::tuple{"content text", seal.content, true}, std::tuple{"altered text", altered, false}}) {
      if (c.sm2) {
        IResultX* result = nullptr;
        const int status = GetSMSignVerifyResult(text.data(), static_cast<uint32_t>(text.size()),
                                                 seal.signature.data(),
                                                 static_cast<uint32_t>(seal.signature.size()), &result);
        EXPECT_EQ(status == 0, valid) << c.name << ", " << label << ": status " << status;
        if (result != nullptr) result->Release(1);
      } else {
        WriteFile(ws().path("content.bin"), text);
        WriteFile(ws().path("signature.der"),
                  std::string(seal.signature.begin(), seal.signature.end()));
        const int status =
            shell("cd " + shellQuoted(ws().root().string()) +
                  " && openssl cms -verify -binary -noverify -inform DER -in signature.der -content content.bin"
                  " -out /dev/null >openssl.log 2>&1");
        EXPECT_EQ(status == 0, valid) << c.name << ", " << label << ": " << slurp(ws().path("openssl.log"));
      }
    }
  }
}

}  // namespace
}  // namespace sealtest
