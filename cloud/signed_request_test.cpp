/*
 * Checks that BuildSignedRequest writes typed fields into the empty elements of an XML template,
 * escapes their text, and signs the result with a digest that depends on the request time and the
 * key. It also checks that a field the template does not name, or a text holding an unpaired
 * surrogate, makes the call return nothing.
 */
#include "cloud/signed_request.h"

#include <gtest/gtest.h>

#include "cloud/client_environment.h"

namespace cloud {
namespace {

// Every element that Fields names appears here empty, and BuildSignedRequest writes each field's
// text between the tags of its element.
constexpr char16_t kTemplate[] =
    u"<Sign><IdType></IdType><Oid></Oid><CertSN></CertSN><Id></Id><ClientType></ClientType>"
    u"<Timestamp></Timestamp></Sign>";

// CertSN and ClientType are fixed, so cases differ only in type, oid, id and time. An empty id
// shows as null in the expected text, and 4294967295 shows as -1, so LowTimestamp keeps the low 32
// bits as a signed number.
std::vector<RequestField> Fields(int32_t idType, std::u16string oid, const char16_t* id, int64_t now) {
  return {{u"IdType", idType},      {u"Oid", std::move(oid)}, {u"CertSN", std::u16string(u"01A1")},
          {u"Id", NullIfEmpty(id)}, {u"ClientType", 5},       {u"Timestamp", LowTimestamp(now)}};
}

TEST(BuildSignedRequest, TextAndSignatureMatchIndependentDigests) {
  // Expected digests computed outside our code (Python hashlib) over text + time + key.
  struct Case {
    const char* name;
    int32_t idType;
    std::u16string oid;
    const char16_t* id;
    int64_t now;
    std::u16string text;
    const char* signature;
  };
  const Case cases[] = {
      {"escaped ampersand, empty id", 1, u"KEY&1", u"", 1700000000,
       u"<Sign><IdType>1</IdType><Oid>KEY&amp;1</Oid><CertSN>01A1</CertSN><Id>null</Id><ClientType>5</ClientType>"
       u"<Timestamp>1700000000</Timestamp></Sign>",
       "eb7789d7af6cf07f65a67d94552d56bb"},
      {"Chinese texts, time past 32 bits", 2, u"中", u"甲", 4294967295,
       u"<Sign><IdType>2</IdType><Oid>中</Oid><CertSN>01A1</CertSN><Id>甲</Id><ClientType>5</ClientType>"
       u"<Timestamp>-1</Timestamp></Sign>",
       "9fcad6777126354fc8eb967dbe61c8d1"},
  };
  for (const Case& c : cases) {
    // The same now is both the Timestamp field and the signing time, so the text and the signature
    // describe one second.
    const auto request = BuildSignedRequest(kTemplate, Fields(c.idType, c.oid, c.id, c.now), c.now, kDefaultRequestKey);
    ASSERT_TRUE(request) << c.name;
    EXPECT_EQ(request->text, c.text) << c.name;
    EXPECT_EQ(request->signature, c.signature) << c.name;
  }
}

TEST(BuildSignedRequest, SignatureFollowsTimeAndKey) {
  const auto sign = [](int64_t now, std::u16string_view key) {
    return BuildSignedRequest(kTemplate, Fields(1, u"k", nullptr, now), now, key)->signature;
  };
  // Equal inputs give equal signatures, so nothing random enters the digest.
  EXPECT_EQ(sign(1700000000, kDefaultRequestKey), sign(1700000000, kDefaultRequestKey)) << "same second";
  EXPECT_NE(sign(1700000000, kDefaultRequestKey), sign(1700000001, kDefaultRequestKey)) << "next second";
  EXPECT_NE(sign(1700000000, kDefaultRequestKey), sign(1700000000, u"another key")) << "other key";
}

TEST(BuildSignedRequest, RefusesWhatCannotBeSent) {
  EXPECT_FALSE(BuildSignedRequest(u"<Sign><A></A></Sign>", {{u"B", 1}}, 0, u"k")) << "element not in template";
  // 0xD800 is a high surrogate with no low one after it, so the text has no valid encoding.
  const std::u16string lone(1, static_cast<char16_t>(0xD800));
  EXPECT_FALSE(BuildSignedRequest(u"<Sign><A></A></Sign>", {{u"A", lone}}, 0, u"k")) << "unpaired surrogate";
}

}  // namespace
}  // namespace cloud
