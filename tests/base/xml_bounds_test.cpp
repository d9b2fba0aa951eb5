#include "tenderloom/base/xml_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace tl {
namespace {

// The same text in UTF-16, little or big endian (ASCII only), with or without a byte order mark.
std::string Utf16(std::string_view ascii, bool bigEndian, bool bom) {
  std::string out;
  if (bom) out += bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (char c : ascii) {
    if (bigEndian) out.push_back('\0');
    out.push_back(c);
    if (!bigEndian) out.push_back('\0');
  }
  return out;
}

struct Case {
  const char* name;
  std::string doc;
  size_t max;
  const char* reason;  // "" when the document keeps the bound
};

TEST(XmlAttributeBound, CountsTheAttributesOfEachStartTagAndNothingElse) {
  const Case cases[] = {
      {"two attributes, two allowed", "<a x='1' y=\"2\"/>", 2, ""},
      {"two attributes, one allowed", "<a x='1' y=\"2\"/>", 1, "第1行的元素属性多于1个"},
      {"the line of the tag", "<?xml version=\"1.0\"?>\n<r>\n<a x='1' y='2' z='3'/></r>", 2,
       "第3行的元素属性多于2个"},
      {"each tag on its own", "<r a='1' b='2'><s a='1' b='2'/><s c='3' d='4'/></r>", 2, ""},
      {"spaces around =", "<a x = '1'  y\n=\n\"2\"/>", 2, ""},
      {"= inside values", "<a x=\"a=b=c\" y='=\"='/>", 2, ""},
      {"> inside a value", "<a x='>' y='1' z='2'/>", 2, "第1行的元素属性多于2个"},
      {"= in text", "<a>x=y=z=w</a>", 1, ""},
      {"end tags", "<a x='1'></a   ><b/>", 1, ""},
      {"comment", "<r><!-- <b x='1' y='2' z='3'> --></r>", 2, ""},
      {"comment closes only at -->", "<r><!-- a -- > <b x='1' y='2' z='3'/> --></r>", 2, ""},
      {"after a comment", "<r><!-- c --><b x='1' y='2' z='3'/></r>", 2, "第1行的元素属性多于2个"},
      {"CDATA", "<r><![CDATA[<b x='1' y='2' z='3'>]]></r>", 2, ""},
      {"after CDATA", "<r><![CDATA[]]><b x='1' y='2' z='3'/></r>", 2, "第1行的元素属性多于2个"},
      {"processing instruction", "<?pi a=1 b=2 c=3?><r/>", 2, ""},
      {"document type, few definitions",
       "<!DOCTYPE r [<!ATTLIST r a CDATA #IMPLIED>]><r a='1' b='2'/>", 2, ""},
      // Three defaulted attributes: two quoted defaults and a #FIXED one.
      {"document type, defaults beyond the bound",
       "<!DOCTYPE r [<!ATTLIST r a CDATA 'x' b CDATA \"y\" c CDATA #FIXED 'z'>]><r/>", 3,
       "文档类型声明中的定义多于3项"},
      // An entity whose text is a tag with three attributes.
      {"document type, an entity that is a tag",
       "<!DOCTYPE r [<!ENTITY e \"<b x='1' y='2' z='3'/>\">]><r>&e;</r>", 3,
       "文档类型声明中的定义多于3项"},
      // A comment inside the subset is skipped, its quote opens nothing.
      {"document type with a comment",
       "<!DOCTYPE r [<!-- it's ] > --><!ATTLIST r a CDATA #IMPLIED>]><r a='1'/>", 2, ""},
      // A declaration met outside a subset counts as well.
      {"declaration outside a subset", "<!ATTLIST r a CDATA 'x' b CDATA 'y' c CDATA 'z'><r/>", 2,
       "文档类型声明中的定义多于2项"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF<a x='1' y='2' z='3'/>", 2, "第1行的元素属性多于2个"},
      {"GBK declared", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a n='\xB9\xA4\xB3\xCC'/>", 1,
       ""},
      {"UTF-7 declared", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><a/>", 2,
       "文件的字符编码“UTF-7”不受支持"},
      {"EBCDIC", "\x4C\x6F\xA7\x94\x93\x40", 2, "文件的字符编码不受支持"},
      {"UTF-16LE with mark", Utf16("<a x='1' y='2' z='3'/>", false, true), 2,
       "第1行的元素属性多于2个"},
      {"UTF-16BE with mark", Utf16("<a x='1' y='2' z='3'/>", true, true), 2,
       "第1行的元素属性多于2个"},
      {"UTF-16LE without mark", Utf16("<?xml version='1.0'?><a x='1' y='2' z='3'/>", false, false),
       2, "第1行的元素属性多于2个"},
      {"UTF-16BE without mark, within", Utf16("<?xml version='1.0'?><a x='1' y='2'/>", true, false),
       2, ""},
      {"empty", "", 2, ""},
      {"short", "<a", 2, ""},
  };
  for (const Case& c : cases) {
    std::string reason;
    const bool ok = XmlWithinAttributeBound(c.doc, &reason, c.max);
    EXPECT_EQ(ok, std::string(c.reason).empty()) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    // The same document given a byte at a time: pieces cut units, keywords and the declaration.
    XmlAttributeBound bound(c.max);
    bool fed = true;
    for (char byte : c.doc) fed = bound.Feed(&byte, 1) && fed;
    fed = bound.Finish() && fed;
    EXPECT_EQ(fed, std::string(c.reason).empty()) << c.name << " (a byte at a time)";
    EXPECT_EQ(bound.reason(), c.reason) << c.name << " (a byte at a time)";
  }
}

// The names files give GB2312, GBK and the Windows code pages, in the spellings Windows and the
// IANA registry use, are taken; encodings whose bytes hide ASCII markup are not.
TEST(XmlAttributeBound, TakesTheNamesOfGbkAndTheWindowsCodePages) {
  const struct {
    const char* name;
    bool taken;
    bool gbk;
  } cases[] = {
      {"GB2312", true, true},     {"gb2312", true, true},       {"csGB2312", true, true},
      {"GB_2312-80", true, true}, {"EUC-CN", true, true},       {"GBK", true, true},
      {"CP936", true, true},      {"windows-936", true, true},  {"MS936", true, true},
      {"x-gbk", true, true},      {"GB18030", true, false},     {"windows-1252", true, false},
      {"cp1250", true, false},    {"windows-874", true, false}, {"Big5", true, false},
      {"UTF-8", true, false},     {"UTF-7", false, false},      {"IBM037", false, false},
      {"UTF-16", false, false},   {"HZ-GB-2312", false, false}, {"ISO-2022-CN", false, false},
  };
  for (const auto& c : cases) {
    const std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + c.name +
                            "\"?>\n<r a='\xB9\xA4\xB3\xCC'/>";
    std::string reason;
    EXPECT_EQ(XmlWithinAttributeBound(doc, &reason), c.taken) << c.name;
    EXPECT_EQ(reason, c.taken ? "" : std::string("文件的字符编码“") + c.name + "”不受支持")
        << c.name;
    EXPECT_EQ(IsGbkEncodingName(c.name), c.gbk) << c.name;
  }
}

TEST(XmlAttributeBound, TheDefaultBoundRefusesTheHostileRootAndKeepsAWideRealElement) {
  // 256 attributes pass, 257 do not.
  auto root = [](int n) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<BusConf";
    for (int i = 0; i < n; ++i) doc += " a" + std::to_string(i) + "=\"v\"";
    return doc + "/>";
  };
  std::string reason;
  EXPECT_TRUE(XmlWithinAttributeBound(root(256), &reason)) << reason;
  EXPECT_FALSE(XmlWithinAttributeBound(root(257), &reason));
  EXPECT_EQ(reason, "第2行的元素属性多于256个");
  EXPECT_FALSE(XmlWithinAttributeBound(root(100000), &reason));
  EXPECT_EQ(XmlRefusedMessage("BusConf.xml", reason),
            "不能读取文件“BusConf.xml”：第2行的元素属性多于256个。");
}

}  // namespace
}  // namespace tl
