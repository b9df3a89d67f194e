/*
 * Tests ParseSkinXml: a valid skin exercising byte order mark, declaration, comments, CDATA, both
 * quote styles, every predefined entity and both kinds of character reference. A table of
 * malformed inputs checks each error message and its line, and two more tests check the nesting
 * and size limits.
 */
#include "platform/dui/skin_xml.h"

#include <gtest/gtest.h>

namespace dui {
namespace {

TEST(SkinXml, ReadsElementsAttributesAndEscapes) {
  const auto result = ParseSkinXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n"
      "<Window a='1' b=\"x &amp; y &lt;&gt; &quot;&apos; &#65;&#x4e2d;\">\n"
      "  text is ignored <![CDATA[ <notAnElement> ]]>\n"
      "  <Label name=\"签章\"/>\n"
      "  <List><Row/><!-- inner --><Row n=\"2\"></Row></List>\n"
      "</Window>\n");
  ASSERT_TRUE(result.ok) << result.error;
  const SkinElement& root = result.root;
  EXPECT_EQ(root.tag, "Window");
  ASSERT_EQ(root.attributes.size(), 2u);
  EXPECT_EQ(*root.Attribute("a"), "1");
  // The decimal reference gives 'A', and the hexadecimal one is stored as its three-byte UTF-8
  // encoding.
  EXPECT_EQ(*root.Attribute("b"), "x & y <> \"' A\xE4\xB8\xAD");
  EXPECT_EQ(root.Attribute("missing"), nullptr);
  ASSERT_EQ(root.children.size(), 2u);
  // Non-ASCII attribute text passes through byte for byte as UTF-8.
  EXPECT_EQ(*root.children[0].Attribute("name"), "\xE7\xAD\xBE\xE7\xAB\xA0");
  EXPECT_EQ(root.children[0].line, 5);
  ASSERT_EQ(root.children[1].children.size(), 2u);
  EXPECT_EQ(*root.children[1].children[1].Attribute("n"), "2");
}

TEST(SkinXml, RefusesMalformedSkinsWithTheLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // expected start of the message
  };
  std::string deep;
  // Writes kMaxSkinDepth plus one opening tags, one level more than the limit; the next test shows
  // that exactly the limit is accepted.
  for (int i = 0; i <= kMaxSkinDepth; ++i) deep += "<a>";
  const Case cases[] = {
      {"empty", "", "line 1: the skin has no root element"},
      {"only a comment", "<!-- x -->", "line 1: the skin has no root element"},
      {"unterminated tag", "<Window\n a='1'", "line 2: unterminated tag <Window>"},
      {"missing end tag", "<Window>\n<Label/>", "line 2: missing </Window>"},
      {"wrong end tag", "<Window>\n</Label>", "line 2: </Label> closes <Window>"},
      {"doctype", "<!DOCTYPE x [<!ENTITY a 'b'>]><Window/>", "line 1: document type declarations"},
      {"unknown entity", "<Window a='&ext;'/>", "line 1: unknown entity 'ext'"},
      {"bad character reference", "<Window a='&#xZZ;'/>", "line 1: bad character reference"},
      {"zero character reference", "<Window a='&#0;'/>", "line 1: character reference out of range"},
      {"surrogate reference", "<Window a='&#xD800;'/>", "line 1: character reference out of range"},
      {"huge reference", "<Window a='&#99999999;'/>", "line 1: character reference out of range"},
      {"unterminated reference", "<Window a='&amp'/>", "line 1: bad entity reference"},
      {"unquoted value", "<Window a=1/>", "line 1: attribute value must be quoted"},
      {"missing equals", "<Window a '1'/>", "line 1: '=' expected after attribute a"},
      {"duplicate attribute", "<Window a='1' a='2'/>", "line 1: attribute a given twice"},
      {"attributes run together", "<Window a='1'b='2'/>", "line 1: space expected between attributes"},
      {"lt in value", "<Window a='<'/>", "line 1: '<' inside an attribute value"},
      {"unterminated value", "<Window a='1/>", "line 1: unterminated attribute value"},
      {"two roots", "<Window/><Window/>", "line 1: text after the root element"},
      {"unterminated comment", "<Window><!-- x</Window>", "line 1: unterminated comment"},
      {"zero byte", std::string("<Window/>\0", 10), "skin text contains a zero byte"},
      {"too deep", deep, "line 1: elements nested too deeply"},
  };
  for (const Case& c : cases) {
    const auto result = ParseSkinXml(c.text);
    EXPECT_FALSE(result.ok) << c.name;
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the expected text.
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.name << ": " << result.error;
    // A failed parse must leave the root empty, not a partial tree.
    EXPECT_TRUE(result.root.tag.empty()) << c.name;
  }
}

TEST(SkinXml, AcceptsTheDeepestAllowedNesting) {
  std::string text;
  // Root at depth 1 up to kMaxSkinDepth, so this is the deepest nesting that is accepted.
  for (int i = 0; i < kMaxSkinDepth; ++i) text += "<a>";
  for (int i = 0; i < kMaxSkinDepth; ++i) text += "</a>";
  EXPECT_TRUE(ParseSkinXml(text).ok);
}

TEST(SkinXml, RefusesOversizedText) {
  // The padding alone equals the limit, and the tag around it pushes the text past it.
  const std::string text = "<Window a='" + std::string(kMaxSkinBytes, 'x') + "'/>";
  const auto result = ParseSkinXml(text);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("larger than"), std::string::npos);
}

}  // namespace
}  // namespace dui
