// Certificates parsed from DER: the same bytes give the same certificate again, and any
// other bytes (one byte changed, one byte more or less) are parsed, or refused, on their own.
#include <gtest/gtest.h>

#include "platform/softkey/device.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

TEST(CertFromDerTest, SameBytesSameCertificateOtherBytesJudgedOnTheirOwn) {
  testing::TempDir dir;
  const std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot("rsa"));
  const Bytes der = testing::ReadAll(slot + "/" + kCertFile);
  ASSERT_FALSE(der.empty());

  X509Ptr first = CertFromDer(der.data(), der.size());
  X509Ptr again = CertFromDer(der.data(), der.size());
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first.get(), again.get());
  first.reset();  // each caller holds its own reference
  EXPECT_EQ(CertToDer(again.get()), der);

  Bytes longer = der;
  longer.push_back(0);
  EXPECT_FALSE(CertFromDer(longer.data(), longer.size())) << "trailing byte after a known certificate";
  EXPECT_FALSE(CertFromDer(der.data(), der.size() - 1)) << "truncated known certificate";

  Bytes changed = der;
  changed[changed.size() - 1] ^= 0x01;  // inside the signature value: still parses
  X509Ptr other = CertFromDer(changed.data(), changed.size());
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), again.get());
  EXPECT_EQ(CertToDer(other.get()), changed);
}

TEST(CertFromDerTest, ManyDifferentCertificatesEachParseToThemselves) {
  testing::TempDir dir;
  const std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot("rsa"));
  const Bytes der = testing::ReadAll(slot + "/" + kCertFile);
  ASSERT_FALSE(der.empty());
  // More variants than the parser keeps at once, then the first ones again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      Bytes variant = der;
      variant[variant.size() - 1 - static_cast<size_t>(i % 20)] ^= static_cast<unsigned char>(1 + i / 20);
      X509Ptr cert = CertFromDer(variant.data(), variant.size());
      ASSERT_TRUE(cert) << "variant " << i;
      EXPECT_EQ(CertToDer(cert.get()), variant) << "variant " << i;
    }
  }
}

}  // namespace
}  // namespace softkey
