/*
 * Tests TQnXMLDocument and the text helpers beside it. The reader needs a declaration, parses one
 * root element into a TQnXMLItem tree and keeps each tag's attribute text raw. It skips comments,
 * accepts elements still open at the end of input and throws TQnInvalidXMLException for other
 * damage, with a nesting limit. The writer emits indented CR LF output when Formatted is set and
 * compact output otherwise. The helpers cover reference escaping and unescaping, hex conversion
 * and float parsing.
 */
#include "tenderloom/exchange/qn_xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "tenderloom/base/value.h"

namespace tl {
namespace {

// Unlike the writer's output, this declaration has no line break; the reader accepts the root
// straight after it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

std::unique_ptr<TQnXMLDocument> Load(const std::string& text) {
  auto doc = std::make_unique<TQnXMLDocument>();
  doc->LoadFromStream(text);
  return doc;
}

// Markup inside a comment, such as <b/>, is not parsed as an element.
TEST(QnXmlReader, CommentBetweenElementsReadsAsAbsent) {
  auto doc = Load(kDecl + "<a><!-- note <b/> --><c x=\"1\"/></a>");
  ASSERT_EQ(doc->Root().Count(), 1u);
  EXPECT_EQ(doc->Root().Items(0)->Name, "c");
}

TEST(QnXmlReader, ThreeHyphensDoNotCloseAComment) {
  // "--->" leaves the comment open; it runs on to the next "-->".
  auto doc = Load(kDecl + "<a><!-- x ---><b/> --><c/></a>");
  ASSERT_EQ(doc->Root().Count(), 1u);
  EXPECT_EQ(doc->Root().Items(0)->Name, "c");
}

// An unclosed comment runs to the end of input; the elements before it are kept, and the open root
// is accepted.
TEST(QnXmlReader, CommentLeftOpenEndsTheFile) {
  auto doc = Load(kDecl + "<a><b/><!-- never closed <c/>");
  EXPECT_EQ(doc->Root().Name, "a");
  ASSERT_EQ(doc->Root().Count(), 1u);
  EXPECT_EQ(doc->Root().Items(0)->Name, "b");
}

// Attributes keeps the raw text after the name and one space, trailing spaces included.
TEST(QnXmlReader, SelfClosingForms) {
  struct Case {
    std::string tag, name, attrs;
  } cases[] = {
      {"<e/>", "e", ""},
      {"<e />", "e", ""},
      {"<e a=\"1\"/>", "e", "a=\"1\""},
      {"<e a=\"1\" />", "e", "a=\"1\" "},  // the space before the slash stays
  };
  for (const auto& c : cases) {
    auto doc = Load(kDecl + "<r>" + c.tag + "</r>");
    ASSERT_EQ(doc->Root().Count(), 1u) << c.tag;
    const TQnXMLItem& e = *doc->Root().Items(0);
    EXPECT_EQ(e.Name, c.name) << c.tag;
    EXPECT_EQ(e.Attributes, c.attrs) << c.tag;
    EXPECT_EQ(e.Count(), 0u) << c.tag;
  }
}

// Elements still open at the end of input keep their attributes and the children already read.
TEST(QnXmlReader, ElementOpenAtEndIsAcceptedWithItsChildren) {
  auto doc = Load(kDecl + "<a k=\"v\"><b/><c><d/>");
  EXPECT_EQ(doc->Root().Name, "a");
  EXPECT_EQ(doc->Root().Attributes, "k=\"v\"");
  ASSERT_EQ(doc->Root().Count(), 2u);
  EXPECT_EQ(doc->Root().Items(1)->Name, "c");
  EXPECT_EQ(doc->Root().Items(1)->Count(), 1u);
}

TEST(QnXmlReader, BadFilesRaiseInvalidFileFormat) {
  const std::string cases[] = {
      "<a/>",                         // no declaration
      "",                             // nothing at all
      kDecl + "<a><b x=\"<\"/></a>",  // '<' inside a tag
      kDecl + "<a><b x=\"1\"",        // tag cut off
      kDecl + "<a><b></c></a>",       // wrong closing tag
      kDecl + "<a></>",               // closing tag without the name
  };
  for (const auto& text : cases) {
    TQnXMLDocument doc;
    try {
      doc.LoadFromStream(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const TQnInvalidXMLException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format");
    }
  }
}

// The closing tag matches without regard to case and may carry a trailing space; the root keeps
// the opening tag's spelling.
TEST(QnXmlReader, ClosingTagComparedWithoutCase) {
  auto doc = Load(kDecl + "<Abc><x/></ABC >");
  EXPECT_EQ(doc->Root().Name, "Abc");
  EXPECT_EQ(doc->Root().Count(), 1u);
}

// Since a tab does not end the name, the whole tag text becomes the first element's name. In the
// second element, the spaces after the first separating space stay in Attributes.
TEST(QnXmlReader, RawAttributeTextAndSpaceRules) {
  // Only a space separates the name; a tab stays in it.
  auto doc = Load(kDecl + "<r><a\tb=\"1\"/><c   d = \"2\"  e=\"3\"></c></r>");
  ASSERT_EQ(doc->Root().Count(), 2u);
  EXPECT_EQ(doc->Root().Items(0)->Name, "a\tb=\"1\"");
  EXPECT_EQ(doc->Root().Items(1)->Name, "c");
  EXPECT_EQ(doc->Root().Items(1)->Attributes, "  d = \"2\"  e=\"3\"");
}

// Only the first LD="0", found without regard to case, is removed together with its leading space;
// the later ld="0" stays.
TEST(QnXmlReader, FirstLdZeroRemovedFromElementsWithContent) {
  auto doc = Load(kDecl + "<r a=\"1\" LD=\"0\" b=\"2\" ld=\"0\"><c ld=\"0\"/></r>");
  EXPECT_EQ(doc->Root().Attributes, "a=\"1\" b=\"2\" ld=\"0\"");
  // An empty-element tag returns before the removal step.
  EXPECT_EQ(doc->Root().Items(0)->Attributes, "ld=\"0\"");
}

// The reader stops after the first root element; used counts the declaration plus the 4 bytes of
// "<a/>".
TEST(QnXmlReader, StopsAfterTheFirstElementAndReportsConsumption) {
  const std::string text = kDecl + "<a/><b/>";
  TQnXMLDocument doc;
  size_t used = 0;
  doc.LoadFromStream(text, &used);
  EXPECT_EQ(doc.Root().Name, "a");
  EXPECT_EQ(used, kDecl.size() + 4);
}

// Some depth between 200 and 100000 is refused with an exception instead of being parsed.
TEST(QnXmlReader, DeepNestingIsRefusedNotOverflowed) {
  std::string text = kDecl;
  for (int i = 0; i < 100000; ++i) text += "<a>";
  TQnXMLDocument doc;
  EXPECT_THROW(doc.LoadFromStream(text), TQnInvalidXMLException);
  std::string ok = kDecl;
  for (int i = 0; i < 200; ++i) ok += "<a>";
  EXPECT_NO_THROW(doc.LoadFromStream(ok));
}

// Formatted output puts CR LF after the declaration and after each tag, with two spaces per depth.
// Attributes that lack a leading space get one, while a child's existing leading space is kept as
// is.
TEST(QnXmlWriter, FormattedOutput) {
  TQnXMLDocument doc;
  doc.Formatted = true;
  doc.Root().Name = "root";
  doc.Root().Attributes = "a=\"1\"";  // a space is put in front
  TQnXMLItem* child = doc.Root().AddChild();
  child->Name = "c";
  child->Attributes = " b=\"2\"";
  child->AddChild()->Name = "d";
  doc.Root().AddChild()->Name = "e";
  std::string out;
  doc.SaveToStream(out);
  EXPECT_EQ(
      out,
      kDecl + "\r\n<root a=\"1\">\r\n  <c b=\"2\">\r\n    <d/>\r\n  </c>\r\n  <e/>\r\n</root>\r\n");

  doc.Formatted = false;
  out.clear();
  doc.SaveToStream(out);
  EXPECT_EQ(out, kDecl + "<root a=\"1\"><c b=\"2\"><d/></c><e/></root>");
}

// 2000 formatted children parse back in order with their attributes unchanged.
TEST(QnXmlWriter, LargeDocumentRoundTrips) {
  TQnXMLDocument doc;
  doc.Formatted = true;
  doc.Root().Name = "r";
  for (int i = 0; i < 2000; ++i)
    doc.Root().AddChild()->Attributes = "n=\"" + std::to_string(i) + "\"";
  for (size_t i = 0; i < doc.Root().Count(); ++i) doc.Root().Items(i)->Name = "i";
  std::string out;
  doc.SaveToStream(out);
  auto back = Load(out);
  ASSERT_EQ(back->Root().Count(), 2000u);
  EXPECT_EQ(back->Root().Items(1999)->Attributes, "n=\"1999\"");
}

// AttachChild takes the child away from its old parent. Deleting a child removes it from its
// parent's list, after which Items(0) throws std::out_of_range.
TEST(QnXmlItem, AttachMovesBetweenParentsAndDestroyLeavesList) {
  TQnXMLItem a, b;
  TQnXMLItem* c = a.AddChild();
  b.AttachChild(c);
  EXPECT_EQ(a.Count(), 0u);
  EXPECT_EQ(b.Count(), 1u);
  EXPECT_EQ(c->Parent(), &b);
  delete c;
  EXPECT_EQ(b.Count(), 0u);
  EXPECT_THROW(b.Items(0), std::out_of_range);
}

// '<', '&', '"', '>', CR and LF become decimal references, while apostrophes and tabs pass
// unchanged. An existing entity such as &amp; is escaped again, and the 40-byte run checks a
// reference that falls after a long plain stretch.
TEST(QnXmlText, Escape) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b", "a&#60;b"},
      {"&", "&#38;"},
      {std::string(40, 'x') + "&", std::string(40, 'x') + "&#38;"},
      {"&quot;", "&#34;"},
      {"\"x\"", "&#34;x&#34;"},
      {"a\r\nb>", "a&#13;&#10;b&#62;"},
      {"it's\t", "it's\t"},
      {"&amp;", "&#38;amp;"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeXMLText(c.in), c.out) << c.in;
}

// Named entities and decimal references are decoded, while unknown names and '&' without a later
// ';' stay as written. Hex forms, empty numbers and numbers past the integer range throw
// EConvertError.
TEST(QnXmlText, Unescape) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"&#34;", "\""},       {"&lt;", "<"}, {"&quot;&apos;&amp;&gt;", "\"'&>"},
      {"&#60;&#321;", "<A"},                // only the low eight bits count (321 = 0x141)
      {"a & b", "a & b"},    {"x&", "x&"},  // the last byte never starts a reference
      {"&#12", "&#12"},                     // no ';' anywhere after: a plain '&'
      {"&nbsp;", "&nbsp;"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeXMLText(c.in), c.out) << c.in;
  EXPECT_THROW(UnescapeXMLText("&#x41;"), EConvertError);
  EXPECT_THROW(UnescapeXMLText("&#;"), EConvertError);
  EXPECT_THROW(UnescapeXMLText("&#99999999999;"), EConvertError);
}

// Every byte value from 1 to 255 survives escaping and unescaping; the zero byte is not part of
// the check.
TEST(QnXmlText, EscapeRoundTripsEveryByte) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(UnescapeXMLText(EscapeXMLText(all)), all);
}

// Hex output is uppercase, and input may use either case. A trailing odd digit is dropped, and any
// non-hex digit throws.
TEST(QnXmlText, Hex) {
  EXPECT_EQ(StreamToHex(std::string("\x00\x1f\xab\xff", 4)), "001FABFF");
  EXPECT_EQ(HexToStream("001fABff"), std::string("\x00\x1f\xab\xff", 4));
  EXPECT_EQ(HexToStream("ABC"), "\xAB");  // an odd digit is not used
  EXPECT_THROW(HexToStream("zz"), EConvertError);
}

// A comma or a point serves as the decimal mark, spaces around and inside the number are ignored,
// and exponents work. Mixing both marks, letters and empty text throw EConvertError.
TEST(QnXmlText, ParseFloatText) {
  EXPECT_DOUBLE_EQ(ParseFloatText("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(ParseFloatText("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(ParseFloatText(" 1 234,25 "), 1234.25);
  EXPECT_DOUBLE_EQ(ParseFloatText("-2E-3"), -0.002);
  EXPECT_THROW(ParseFloatText("1,234.5"), EConvertError);
  EXPECT_THROW(ParseFloatText("abc"), EConvertError);
  EXPECT_THROW(ParseFloatText(""), EConvertError);
}

}  // namespace
}  // namespace tl
