/*
 * Unit tests for CXmlDoc that load texts and check navigation, reading and editing element text,
 * escaping, and how damaged or non-XML input is reported. Each test builds a fresh document, calls
 * LoadText, then uses FindChild, EnterChild and ResetPosition to pick the current child, because
 * GetChildText and SetChildText work only on that child. Parse problems are checked through
 * GetResult, as a substring in most tables and as the exact blank-separated list in the markup
 * table. GetText is compared with the input to show that loading and refused edits leave the text
 * unchanged.
 */
#include "support/xml_doc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/codepage.h"
#include "support/xml_entities.h"

namespace {

// Lets gtest print UTF-16 results in failure messages and compare whole texts as UTF-8 strings.
std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }

// The second search for "b" gives "1", not "3", so it started again at the first child instead of
// going on from "c".
TEST(CXmlDoc, FindChildAlwaysStartsAtTheFirstChild) {
  CXmlDoc doc;
  doc.LoadText(u"<a><b>1</b><c>2</c><b>3</b></a>");
  EXPECT_TRUE(doc.GetResult().empty()) << Narrow(doc.GetResult());
  ASSERT_TRUE(doc.FindChild(u"c"));
  EXPECT_EQ(doc.GetChildText(), u"2");
  ASSERT_TRUE(doc.FindChild(u"b"));
  EXPECT_EQ(doc.GetChildText(), u"1");
  EXPECT_FALSE(doc.FindChild(u"B")) << "names are case-sensitive";
  EXPECT_EQ(doc.GetChildText(), u"") << "a failed search leaves no current child";
  EXPECT_FALSE(doc.FindChild(u"a")) << "the root is not its own child";
}

TEST(CXmlDoc, NavigatesIntoChildrenAndBackToTheTop) {
  CXmlDoc doc;
  // The XML declaration, the CRLF line breaks and the comment before the root must be passed over
  // without any problem being listed.
  doc.LoadText(
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- request -->\r\n"
      u"<Sign><SignName>outer</SignName><Data><SignName>inner</SignName><Code/></Data></Sign>");
  EXPECT_TRUE(doc.GetResult().empty()) << Narrow(doc.GetResult());
  EXPECT_FALSE(doc.EnterChild()) << "nothing to enter before a child is found";
  ASSERT_TRUE(doc.FindChild(u"Data"));
  ASSERT_TRUE(doc.EnterChild());
  // Both the root and Data have a SignName child, so "inner" shows the search now runs under Data;
  // after ResetPosition the same name gives "outer".
  ASSERT_TRUE(doc.FindChild(u"SignName"));
  EXPECT_EQ(doc.GetChildText(), u"inner");
  ASSERT_TRUE(doc.FindChild(u"Code"));
  EXPECT_EQ(doc.GetChildText(), u"") << "empty-element tag";
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindChild(u"SignName"));
  EXPECT_EQ(doc.GetChildText(), u"outer");
}

TEST(CXmlDoc, EditsChangeOnlyTheEditedContent) {
  // The text mixes a declaration, single- and double-quoted attributes, a blank before '>', an
  // escaped attribute value and an empty-element tag, so the final comparison shows that only the
  // edited contents moved.
  const std::u16string original =
      u"<?xml version=\"1.0\"?>\n<Req a='1' >\n  <Head><Id>old</Id><Time/></Head>\n"
      u"  <Body x=\"&amp;\"><Name>  spaced  </Name></Body>\n</Req>\n";
  CXmlDoc doc;
  doc.LoadText(original);
  ASSERT_TRUE(doc.FindChild(u"Head"));
  ASSERT_TRUE(doc.EnterChild());
  ASSERT_TRUE(doc.FindChild(u"Id"));
  // In content only &, < and > are escaped; the expected text keeps both quotes as they are.
  ASSERT_TRUE(doc.SetChildText(u"a<b&c>\"d'"));
  ASSERT_TRUE(doc.FindChild(u"Time"));
  // Time was the empty-element tag <Time/>; setting its text rewrites it as a start tag, content
  // and end tag, as the expected "<Time>-5</Time>" shows.
  ASSERT_TRUE(doc.SetChildText(-5));
  // Later elements must still be found at their shifted offsets.
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindChild(u"Body"));
  ASSERT_TRUE(doc.EnterChild());
  ASSERT_TRUE(doc.FindChild(u"Name"));
  // Leading and trailing blanks are returned as loaded, not trimmed.
  EXPECT_EQ(doc.GetChildText(), u"  spaced  ");
  // Empty text leaves "<Name></Name>" in place; it does not turn into an empty-element tag.
  ASSERT_TRUE(doc.SetChildText(u""));

  EXPECT_EQ(Narrow(doc.GetText()),
            "<?xml version=\"1.0\"?>\n<Req a='1' >\n  <Head><Id>a&lt;b&amp;c&gt;\"d'</Id><Time>-5</Time></Head>\n"
            "  <Body x=\"&amp;\"><Name></Name></Body>\n</Req>\n");

  // Reading back after the edits gives exactly what was set.
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindChild(u"Head"));
  ASSERT_TRUE(doc.EnterChild());
  ASSERT_TRUE(doc.FindChild(u"Id"));
  EXPECT_EQ(doc.GetChildText(), u"a<b&c>\"d'");
  ASSERT_TRUE(doc.FindChild(u"Time"));
  EXPECT_EQ(doc.GetChildText(), u"-5");
  // Growing the content after earlier edits checks that the reread of the same element still sees
  // the new length.
  ASSERT_TRUE(doc.SetChildText(u"longer text than before"));
  EXPECT_EQ(doc.GetChildText(), u"longer text than before");
}

TEST(CXmlDoc, RefusesToEditWhereContentIsNotPlainText) {
  CXmlDoc doc;
  // b holds mixed content with a child element c, and open never gets its end tag; neither may be
  // edited.
  doc.LoadText(u"<a><b>x<c>y</c></b><open>z</a>");
  EXPECT_FALSE(doc.SetChildText(u"no child yet"));
  ASSERT_TRUE(doc.FindChild(u"b"));
  EXPECT_EQ(doc.GetChildText(), u"") << "child with a child element of its own";
  EXPECT_FALSE(doc.SetChildText(u"v"));
  ASSERT_TRUE(doc.FindChild(u"open"));
  EXPECT_FALSE(doc.SetChildText(u"v")) << "element whose end tag never came";
  // The refused edits leave the text exactly as loaded.
  EXPECT_EQ(Narrow(doc.GetText()), "<a><b>x<c>y</c></b><open>z</a>");
}

// In the invalid-number case &#xD800; is a surrogate, &#1114112; is one past U+10FFFF and &#0; is
// NUL; each is rejected and kept as written, like "&amp" without its ';'.
TEST(CXmlDoc, ReadsReferencesCdataAndMixedContent) {
  struct Case {
    const char* name;
    std::u16string element;
    std::u16string text;
  } cases[] = {
      {"xml entities", u"<v>&lt;&gt;&amp;&quot;&apos;</v>", u"<>&\"'"},
      {"decimal reference", u"<v>&#65;&#20013;</v>", u"A\u4e2d"},
      {"hex reference, both cases", u"<v>&#x41;&#X4e2D;</v>", u"A\u4e2d"},
      {"astral reference", u"<v>&#x1F600;</v>", u"\U0001F600"},
      {"html named entities", u"<v>&eacute;&nbsp;&hearts;&Omega;&thetasym;</v>", u"\u00e9\u00a0\u2665\u03a9\u03d1"},
      {"unknown entity passes through", u"<v>&bogus; &amp</v>", u"&bogus; &amp"},
      {"invalid numbers pass through", u"<v>&#; &#xZZ; &#xD800; &#1114112; &#0;</v>",
       u"&#; &#xZZ; &#xD800; &#1114112; &#0;"},
      {"cdata stands as it is", u"<v>a&amp;<![CDATA[<b>&amp;</b>]]>c</v>", u"a&<b>&amp;</b>c"},
      {"comment left out", u"<v>a<!-- x -->b</v>", u"ab"},
      {"line breaks kept", u"<v>a\r\nb</v>", u"a\r\nb"},
  };
  // Each element is wrapped in a root r so that it is found as a child of the root; around the
  // CDATA section references are decoded, inside it they stay.
  for (const auto& c : cases) {
    CXmlDoc doc;
    doc.LoadText(u"<r>" + c.element + u"</r>");
    ASSERT_TRUE(doc.FindChild(u"v")) << c.name;
    EXPECT_EQ(doc.GetChildText(), c.text) << c.name;
  }
}

TEST(CXmlDoc, EscapesOnlyWhatMustBeEscaped) {
  // Without the flag only &, < and > are escaped; with it " and ' become &quot; and &apos; as
  // well.
  EXPECT_EQ(CXmlDoc::EscapeText(u"a<b>&\"'"), u"a&lt;b&gt;&amp;\"'");
  EXPECT_EQ(CXmlDoc::EscapeText(u"a<b>&\"'", true), u"a&lt;b&gt;&amp;&quot;&apos;");
  EXPECT_EQ(support_xml::NamedEntityCount(), 253u) << "the HTML 4.01 set plus apos";
}

// For every input the document ends with no elements, so navigation and edits all fail while
// GetText still returns the input; in "1 < 2" a '<' followed by a digit is reported as a bad start
// tag.
TEST(CXmlDoc, TextThatIsNotXmlHasNoElements) {
  struct Case {
    const char* name;
    std::u16string text;
    const char* problem;
  } cases[] = {
      {"plain text", u"Internal Server Error", "no_root_element"},
      {"empty", u"", "no_root_element"},
      {"json", u"{\"code\":0}", "no_root_element"},
      {"lone end tag", u"</a>", "lone_end_tag"},
      {"unterminated start tag", u"<a href=\"x", "unterminated_tag_syntax"},
      {"unended comment", u"<!-- forever", "comment_tag_syntax"},
      {"unended cdata", u"<![CDATA[ forever", "cdata_section_syntax"},
      {"unended doctype", u"<!DOCTYPE a [ <!ENTITY x \"y\">", "doctype_tag_syntax"},
      {"unended processing instruction", u"<?xml version", "unterminated_tag_syntax"},
      {"less-than and a digit", u"1 < 2", "start_tag"},
  };
  for (const auto& c : cases) {
    CXmlDoc doc;
    doc.LoadText(c.text);
    EXPECT_NE(Narrow(doc.GetResult()).find(c.problem), std::string::npos)
        << c.name << ": " << Narrow(doc.GetResult());
    EXPECT_FALSE(doc.FindChild(u"a")) << c.name;
    EXPECT_EQ(doc.GetChildText(), u"") << c.name;
    EXPECT_FALSE(doc.SetChildText(u"x")) << c.name;
    EXPECT_EQ(doc.GetText(), c.text) << c.name;
  }
}

// An empty expected child text marks the case where b ends up under the unended x instead of the
// root, so searching the root for b must fail.
TEST(CXmlDoc, DamagedDocumentsKeepWhatWasRecognised) {
  struct Case {
    const char* name;
    std::u16string text;
    const char* problem;
    std::u16string childText;  // of child "b" under the root
  } cases[] = {
      {"unended root", u"<a><b>1</b>", "unended_start_tag", u"1"},
      {"unended inner element", u"<a><x><b>1</b></a>", "unended_start_tag", u""},
      {"second root", u"<a><b>1</b></a><z/>", "root_has_sibling", u"1"},
      {"text before root", u"junk<a><b>1</b></a>", "first_tag_syntax", u"1"},
      {"stray end tag", u"<a></q><b>1</b></a>", "lone_end_tag", u"1"},
      {"bad end tag", u"<a><b>1</b></ b></a>", "end_tag", u"1"},
      {"unquoted attribute", u"<a x=1><b>1</b></a>", "start_tag", u"1"},
      {"unknown declaration", u"<!ELEMENT a ANY><a><b>1</b></a>", "exclamation_tag_syntax", u"1"},
  };
  for (const auto& c : cases) {
    CXmlDoc doc;
    doc.LoadText(c.text);
    EXPECT_NE(Narrow(doc.GetResult()).find(c.problem), std::string::npos)
        << c.name << ": " << Narrow(doc.GetResult());
    const bool found = doc.FindChild(u"b");
    EXPECT_EQ(found, !c.childText.empty()) << c.name;
    EXPECT_EQ(doc.GetChildText(), c.childText) << c.name;
  }
}

// The internal subset declares entities that would expand into markup; the check shows &y; and &x;
// stay literal and no element b appears.
TEST(CXmlDoc, DoctypeEntitiesAreNeverExpanded) {
  CXmlDoc doc;
  doc.LoadText(
      u"<!DOCTYPE a [<!ENTITY x \"<b>boom</b>\"><!ENTITY y \"&x;&x;&x;\">]>"
      u"<a><v>&y;&x;</v></a>");
  ASSERT_TRUE(doc.FindChild(u"v"));
  EXPECT_EQ(doc.GetChildText(), u"&y;&x;");
  EXPECT_FALSE(doc.FindChild(u"b"));
}

// Quoted attribute values holding '>' and even "</v>" must not end the start tag or the element.
TEST(CXmlDoc, AttributeValuesMayHoldAngleBrackets) {
  CXmlDoc doc;
  doc.LoadText(u"<a><v k='x>y' j=\"</v>\">t</v></a>");
  EXPECT_TRUE(doc.GetResult().empty()) << Narrow(doc.GetResult());
  ASSERT_TRUE(doc.FindChild(u"v"));
  EXPECT_EQ(doc.GetChildText(), u"t");
}

TEST(CXmlDoc, NullTextEmptiesTheDocument) {
  CXmlDoc doc;
  doc.LoadText(u"<a><b>1</b></a>");
  ASSERT_TRUE(doc.FindChild(u"b"));
  // The cast selects the pointer overload rather than the string_view one.
  doc.LoadText(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(doc.GetText(), u"");
  EXPECT_FALSE(doc.FindChild(u"b"));
  EXPECT_EQ(doc.GetChildText(), u"");
}

// Each kind of markup is read to its own end and the scan goes on after it: the exact list
// of problems, and the child "b" of the root found behind the markup.
TEST(CXmlDoc, EachKindOfMarkupIsReadToItsEnd) {
  // The result is compared exactly, so order and single listing both count: in the "listed once"
  // case the two stray end tags give one lone_end_tag, text before the root gives first_tag_syntax
  // and the trailing c gives root_has_sibling. When a quote is never closed, the tag runs to the
  // end and no b is recognised.
  struct Case {
    const char* name;
    std::u16string text;
    const char* result;
    std::u16string childText;  // of child "b" under the root; empty: none found
  } cases[] = {
      {"comment holding tags", u"<a><!-- <b>0</b> --><b>1</b></a>", "", u"1"},
      {"cdata holding tags", u"<a><![CDATA[<b>0</b>]]><b>1</b></a>", "", u"1"},
      {"processing instructions", u"<?xml version='1.0'?><a><?pi <b>?><b>1</b></a>", "", u"1"},
      {"doctype with subset and quoted '>'", u"<!DOCTYPE a [<!ENTITY e '>'>] 'x>'><a><b>1</b></a>", "", u"1"},
      {"byte order mark and blanks before the root", u"\uFEFF \r\n<a><b>1</b></a>\n", "", u"1"},
      {"attributes of both quotes and blanks", u"<a k = 'v' j=\"w\" ><b x='>'>1</b ></a>", "", u"1"},
      {"empty-element tags", u"<a><z/><b>1</b><y k='1'/></a>", "", u"1"},
      {"an end tag closes unended inner elements", u"<a><b>1</b><x><y></a>", "unended_start_tag", u"1"},
      {"problems are listed once each, in order", u"x<a><b>1</b></q></r></a>y<c/>",
       "first_tag_syntax lone_end_tag root_has_sibling", u"1"},
      {"attribute without a value", u"<a><b k>1</b></a>", "start_tag", u"1"},
      {"attribute quote never closed", u"<a><b k='1>1</b></a>", "unterminated_tag_syntax unended_start_tag", u""},
      {"end tag without its '>'", u"<a><b>1</b></a", "unterminated_tag_syntax unended_start_tag", u"1"},
      {"end tag with a blank name", u"<a><b>1</b></ ></a>", "end_tag", u"1"},
      {"declaration never closed", u"<a><b>1</b><!x", "exclamation_tag_syntax unended_start_tag", u"1"},
  };
  // Besides the exact result and the child b, each case also checks that loading left the text
  // unchanged.
  for (const auto& c : cases) {
    CXmlDoc doc;
    doc.LoadText(c.text);
    EXPECT_EQ(Narrow(doc.GetResult()), c.result) << c.name;
    EXPECT_EQ(doc.FindChild(u"b"), !c.childText.empty()) << c.name;
    EXPECT_EQ(doc.GetChildText(), c.childText) << c.name;
    EXPECT_EQ(doc.GetText(), c.text) << c.name;
  }
}

// A hundred thousand nested start tags without end tags; the load must finish, report them as
// unended and still find the first d under the root.
TEST(CXmlDoc, DeepNestingDoesNotExhaustTheStack) {
  std::u16string text;
  for (int i = 0; i < 100000; ++i) text += u"<d>";
  CXmlDoc doc;
  doc.LoadText(text);
  EXPECT_NE(Narrow(doc.GetResult()).find("unended_start_tag"), std::string::npos);
  EXPECT_TRUE(doc.FindChild(u"d"));
}

}  // namespace
