// The XML binding of the adapter serializer and the standard-interface model.
#include "tenderloom/Serializer/xml_serializer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tenderloom/base/files.h"
#include "test_util.h"

namespace tl {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Every written document starts with exactly these bytes, including the newline, so a nil root
// produces nothing else and saved name tables are checked against the same prefix.
const char* kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\n";

TEST(StdModel, RegistrationsAndKnownClasses) {
  auto reg = test::StdRegistry();
  std::vector<std::string> names;
  // Each class StdXmlKnownClasses lists must have an adapter in the registry that StdRegistry
  // builds; the names are collected so their order can be checked too.
  for (const ClassInfo* c : StdXmlKnownClasses()) {
    names.push_back(c->name);
    EXPECT_TRUE(reg->Adapters.Has(*c)) << c->name;
  }
  // Compared element by element, so reordering, adding or dropping a known class breaks this
  // check.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "ZhengTiGongCheng", "DanWeiGongChengBiao", "DanWeiGongCheng",
                       "ZhuanYeGongChengBiao", "ZhuanYeGongCheng", "FeiYongBiao", "FeiYong",
                       "CuoShiBiao", "CuoShi", "QiTaBiao", "QiTa", "RenCaiJiBiao", "RenCaiJi",
                       "FenBuBiao", "FenBu", "ZiMuBiao", "ZiMu"}));
  // The root class is not in the known list but still needs its own adapter.
  EXPECT_TRUE(reg->Adapters.Has(DianZiPingBiaoProject::StaticClassInfo()));
  // Items made in memory start at 0 with their own containers; the top classes made by a read
  // have none.
  DanWeiGongCheng unit;
  // A default-constructed item already owns these containers, so code that builds items in memory
  // can add to them without null checks.
  EXPECT_TRUE(unit.QuFei && unit.ZhuanYeGongChengs && unit.JiRiGong);
  FenBu bill;
  EXPECT_TRUE(bill.ZiMu);
  EXPECT_EQ(bill.DanJia, 0.0);
  // LockFlag starts at -1, unlike the numeric fields that start at 0; on write, -1 means the
  // attribute is left out.
  EXPECT_EQ(bill.LockFlag, -1);
  // Made through the registry, the same class gets no QuFei, while direct construction on the last
  // line gets one; readers must therefore expect null containers on top classes.
  auto bare = reg->CreateObject(ZhengTiGongCheng::StaticClassInfo());
  EXPECT_EQ(static_cast<ZhengTiGongCheng&>(*bare).QuFei, nullptr);
  EXPECT_TRUE(ZhengTiGongCheng().QuFei);
}

TEST(XmlWrite, NilRootWritesTheDocumentStartOnly) {
  auto reg = test::StdRegistry();
  // With no root there is no element at all, not even an empty one.
  EXPECT_EQ(test::WriteStd(*reg, nullptr), kDecl);
}

TEST(XmlWrite, RootWithClassFirstAndContainersInPropertyOrder) {
  auto reg = test::StdRegistry();
  DianZiPingBiaoProject p;
  p.BanBenHao = kStdXmlVersion;
  p.GongChengMingCheng = "示范工程";
  p.GongCheng->GUID = "{G}";
  // The writer emits GBK bytes, so they are converted before being matched against the UTF-8
  // literals below.
  std::string xml = GbkToUtf8(test::WriteStd(*reg, &p));
  EXPECT_THAT(xml, StartsWith(kDecl));
  // Class comes first, then the other attributes, and kStdXmlVersion must render as this dotted
  // string.
  EXPECT_THAT(xml, HasSubstr("<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\" "
                             "BanBenHao=\"3.1.0.90\" GongChengMingCheng=\"示范工程\">"));
  EXPECT_THAT(xml, HasSubstr("<GongCheng Class=\"ZhengTiGongCheng\" GUID=\"{G}\">"));
  // A project without unit projects: the container carries only its class.
  EXPECT_THAT(xml, HasSubstr("<DanWeiGongChengs Class=\"DanWeiGongChengBiao\"/>"));
  // The order the writer must follow for the root object's containers; note JiaGong precedes
  // JiXie, so this is not plain byte order.
  const char* order[] = {"AnQuanShiGong", "CaiLiao",       "DanWeiGongChengs", "GongChengXinXi",
                         "GongRi",        "HuanJingBaoHu", "JiaGong",          "JiXie",
                         "LinShiCuoShi",  "QuFei",         "WenMingHuanJing"};
  size_t last = 0;
  for (const char* name : order) {
    std::string tag = "<";
    tag += name;
    // The trailing space matches only an element with exactly this name that carries attributes,
    // not a longer name sharing the prefix.
    tag += ' ';
    size_t at = xml.find(tag);
    ASSERT_NE(at, std::string::npos) << name;
    // Strictly increasing positions; starting at 0 is fine because the declaration always precedes
    // the first tag.
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

TEST(XmlWrite, MinusOneIsAbsentZeroIsWrittenAndFloatsAreLocaleFree) {
  auto reg = test::StdRegistry();
  DianZiPingBiaoProject p;
  FeiYong* a = p.GongCheng->QuFei->Add();
  // Both an int and a double set to -1 must be left out of the written item.
  a->DongShu = -1;
  a->FeiLv = 0.1;
  a->HeJia = 100;
  // Tiny values use the exponent form 1E-6, while 0.1 and 100 keep their plain form with no
  // trailing zeros or locale separator.
  a->GuiFei = 0.000001;
  a->RenGongFei = -1;
  FeiYong* b = p.GongCheng->QuFei->Add();
  // Zero is a real value and must be written, unlike -1.
  b->DongShu = 0;
  std::string xml = test::WriteStd(*reg, &p);
  EXPECT_THAT(xml, HasSubstr("FeiLv=\"0.1\""));
  EXPECT_THAT(xml, HasSubstr("HeJia=\"100\""));
  EXPECT_THAT(xml, HasSubstr("GuiFei=\"1E-6\""));
  // The text between the two items' start tags holds only the first item's attributes.
  size_t first = xml.find("<Item Class=\"FeiYong\"");
  size_t second = xml.find("<Item Class=\"FeiYong\"", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_THAT(xml.substr(first, second - first), Not(HasSubstr("DongShu=")));
  // The leading space restricts the match to an attribute named exactly RenGongFei.
  EXPECT_THAT(xml.substr(first, second - first), Not(HasSubstr(" RenGongFei=")));
  // Searching from the second item confirms the 0 was written there.
  EXPECT_NE(xml.find("DongShu=\"0\"", second), std::string::npos);

  // Reading back the same GBK bytes shows that omitted attributes come back as -1 and written
  // values unchanged.
  auto back = test::ReadStd(*reg, xml);
  ASSERT_TRUE(back && back->GongCheng && back->GongCheng->QuFei);
  ASSERT_EQ(back->GongCheng->QuFei->Count(), 2u);
  const FeiYong* ra = back->GongCheng->QuFei->At(0);
  EXPECT_EQ(ra->DongShu, -1);
  EXPECT_EQ(ra->RenGongFei, -1.0);
  EXPECT_EQ(ra->FeiLv, 0.1);
  // 1E-6 must parse back to exactly the double that was written.
  EXPECT_EQ(ra->GuiFei, 0.000001);
  // A text field that was never set reads back as empty.
  EXPECT_EQ(ra->MingCheng, "");
  EXPECT_EQ(back->GongCheng->QuFei->At(1)->DongShu, 0);
}

TEST(XmlWrite, ChineseTextIsGbkAndCharactersOutsideGbkBecomeReferences) {
  auto reg = test::StdRegistry();
  DianZiPingBiaoProject p;
  // Mixes the characters XML must escape with one character that GBK cannot encode.
  p.GongChengMingCheng = "综合楼 & <地下室> \"A\" 😀";
  // Split literal so the \x01 escape does not swallow the following letters.
  p.YingJianXinXi =
      "bad\x01"
      "byte";
  std::string bytes = test::WriteStd(*reg, &p);
  // Chinese text that GBK can encode is written as raw GBK bytes, not as references.
  EXPECT_NE(bytes.find(Utf8ToGbk("综合楼")), std::string::npos);
  // The emoji is written as a decimal character reference to its code point (U+1F600 is 128512).
  EXPECT_NE(bytes.find("&#128512;"), std::string::npos);
  auto back = test::ReadStd(*reg, bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GongChengMingCheng, "综合楼 & <地下室> \"A\" 😀");
  // The control byte, which XML cannot carry, comes back as a space.
  EXPECT_EQ(back->YingJianXinXi, "bad byte");
}

TEST(XmlRead, MissingContainersOfTheTopClassesStayNil) {
  auto reg = test::StdRegistry();
  const std::string xml = std::string(kDecl) +
                          "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\">\n"
                          " <GongCheng Class=\"ZhengTiGongCheng\">\n"
                          "  <DanWeiGongChengs Class=\"DanWeiGongChengBiao\">\n"
                          "   <Item Class=\"DanWeiGongCheng\" GongChengMingCheng=\"U\"/>\n"
                          "  </DanWeiGongChengs>\n"
                          " </GongCheng>\n"
                          "</DianZiPingBiaoProject>\n";
  auto p = test::ReadStd(*reg, xml);
  ASSERT_TRUE(p && p->GongCheng);
  // The read creates the top class with no containers and fills only the ones present, so absent
  // ones stay null.
  EXPECT_EQ(p->GongCheng->QuFei, nullptr);
  EXPECT_EQ(p->GongCheng->GongChengXinXi, nullptr);
  ASSERT_TRUE(p->GongCheng->DanWeiGongChengs);
  ASSERT_EQ(p->GongCheng->DanWeiGongChengs->Count(), 1u);
  const DanWeiGongCheng* u = p->GongCheng->DanWeiGongChengs->At(0);
  EXPECT_EQ(u->GongChengMingCheng, "U");
  // A unit project keeps the empty container its create function made.
  ASSERT_TRUE(u->QuFei);
  // The unit project's container was created but received no items.
  EXPECT_EQ(u->QuFei->Count(), 0u);
}

TEST(XmlRead, UnknownClassItemIsDroppedAndReadingGoesOn) {
  auto reg = test::StdRegistry();
  // The root's Class value is in lower case and still resolves, so class names match regardless of
  // case.
  const std::string xml = std::string(kDecl) +
                          "<DianZiPingBiaoProject Class=\"dianzipingbiaoproject\">"
                          "<GongCheng Class=\"ZhengTiGongCheng\"><QuFei Class=\"FeiYongBiao\">"
                          "<Item Class=\"FeiYong\" MingCheng=\"a\"/>"
                          "<Item Class=\"Unknown\" MingCheng=\"x\"><Deep Class=\"FeiYong\"/></Item>"
                          "<Item MingCheng=\"no class\"/>"
                          "<ITEM CLASS=\"FeiYong\" MingCheng=\"b\"/>"
                          "<item class=\"FeiYong\" MingCheng=\"c\" mingcheng=\"ignored\"/>"
                          "</QuFei></GongCheng></DianZiPingBiaoProject>";
  auto p = test::ReadStd(*reg, xml);
  ASSERT_TRUE(p && p->GongCheng && p->GongCheng->QuFei);
  // Five items were given; only the three with a known class remain, in document order.
  ASSERT_EQ(p->GongCheng->QuFei->Count(), 3u);
  EXPECT_EQ(p->GongCheng->QuFei->At(0)->MingCheng, "a");
  EXPECT_EQ(p->GongCheng->QuFei->At(1)->MingCheng, "b");
  EXPECT_EQ(p->GongCheng->QuFei->At(2)->MingCheng, "c");
}

TEST(XmlRead, RootOfAnUnknownClassGivesNil) {
  auto reg = test::StdRegistry();
  // An unregistered root class makes the read return null rather than throw.
  auto p = test::ReadStd(*reg, "<X Class=\"Nothing\"><GongCheng Class=\"ZhengTiGongCheng\"/></X>");
  EXPECT_EQ(p, nullptr);
}

TEST(XmlRead, ParseErrorReportsTheLine) {
  auto reg = test::StdRegistry();
  const std::string xml = std::string(kDecl) +                                         // line 1
                          "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\">\n"  // 2
                          " <GongCheng Class=\"ZhengTiGongCheng\">\n"                  // 3
                          "  <QuFei Class=\"FeiYongBiao\">\n"                          // 4
                          "   <Item Class=\"FeiYong\" MingCheng=\"a\"/>\n"             // 5
                          "   <Item Class=\"FeiYong\" MingCheng=\"b\"/>\n"             // 6
                          "   <Item Class=\"FeiYong\" MingCheng=\"c\">\n"              // 7
                          "  </QuFei>\n"
                          " </GongCheng>\n"
                          "</DianZiPingBiaoProject>\n";
  std::string broken = xml;
  broken.replace(broken.find("MingCheng=\"c\">"), 14, "MingCheng=\"c\" <");
  try {
    test::ReadStd(*reg, broken);
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    // The exact message wording is checked, as well as the line number it carries.
    EXPECT_STREQ(e.what(), "XML Parse Error Round Line 7.");
    EXPECT_EQ(e.Line(), 7);
  }
  // A failure while building the tree (an end tag that does not match is caught by the
  // parser; a value that does not convert by the builder) is the same error.
  std::string badValue = xml;
  badValue.replace(badValue.find("MingCheng=\"b\""), 13, "DongShu=\"x\"");
  // Closes item c so that the only remaining error is the value that will not convert.
  badValue.replace(badValue.find("MingCheng=\"c\">"), 14, "MingCheng=\"c\"/>");
  try {
    test::ReadStd(*reg, badValue);
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_THAT(e.what(), StartsWith("XML Parse Error Round Line "));
    EXPECT_EQ(e.Line(), 6);
  }
}

// An element with more attributes than the format holds is refused before the parser reads it
// (300,000 on the root held the import for a minute), with the file's name; 256 still read.
TEST(XmlRead, AnElementWithTooManyAttributesIsRefusedByName) {
  auto reg = test::StdRegistry();
  auto root = [](int extra) {
    std::string x = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                    "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\" GongChengMingCheng=\"a\"";
    for (int i = 0; i < extra; ++i) x += " X" + std::to_string(i) + "=\"\"";
    return x + "/>";
  };
  // The source name is set so that the bound error can name the file.
  auto read = [&](const std::string& xml) {
    std::istringstream in(xml);
    auto serializer = MakeStdXmlSerializer(*reg, {});
    serializer->SetSourceName("招标.xml");
    return serializer->Deserialize(in);
  };
  // Class and GongChengMingCheng are two: 254 more make 256.
  try {
    // Only the attribute-bound error counts as a failure at the limit; any other exception is
    // tolerated.
    read(root(254));
  } catch (const EXmlBoundError& e) {
    ADD_FAILURE() << "256 attributes refused: " << e.what();
  } catch (const std::exception&) {
    // what the model makes of the unknown attributes is not the point here
  }
  // 255 extra makes 257 attributes, one over the limit; 300000 is the large case, and both must
  // hit the bound.
  for (int extra : {255, 300000}) {
    try {
      read(root(extra));
      FAIL() << extra << ": no error";
    } catch (const EXmlBoundError& e) {
      EXPECT_STREQ(e.what(), "不能读取文件“招标.xml”：第2行的元素属性多于256个。") << extra;
    }
  }
}

TEST(XmlRead, ChildOfTheWrongClassIsAnErrorNotACrash) {
  auto reg = test::StdRegistry();
  const std::string xml =
      "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\">\n"
      "<GongCheng Class=\"ZhengTiGongCheng\">\n"
      "<QuFei Class=\"CuoShiBiao\"/>\n"
      "</GongCheng></DianZiPingBiaoProject>";
  try {
    test::ReadStd(*reg, xml);
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.Line(), 3);
    // The detail names the class that was found, so the user can locate the mismatch.
    EXPECT_THAT(e.Detail(), HasSubstr("CuoShiBiao"));
  }
}

TEST(XmlRead, Utf8DocumentsAreReadToo) {
  auto reg = test::StdRegistry();
  // A UTF-8 declaration is honoured, and the text arrives as UTF-8 like GBK input does.
  auto p = test::ReadStd(*reg,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\" "
                         "GongChengMingCheng=\"办公楼\"/>");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GongChengMingCheng, "办公楼");
  // No GongCheng element, so the read leaves it null.
  EXPECT_EQ(p->GongCheng, nullptr);
}

TEST(XmlRead, ExternalEntitiesAreNotFetched) {
  test::ScratchDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir.File("secret.txt"), "TOPSECRET"));
  auto reg = test::StdRegistry();
  // The internal subset declares an entity that points at the scratch file and uses it as the name
  // value.
  const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e SYSTEM \"file://" +
                          dir.File("secret.txt") +
                          "\">]><DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\" "
                          "GongChengMingCheng=\"&e;\"/>";
  std::unique_ptr<DianZiPingBiaoProject> p;
  try {
    p = test::ReadStd(*reg, xml);
  } catch (const EXmlParseError&) {
    // Refusing a document with such a declaration is acceptable; the only requirement is that the
    // file's contents never reach the model.
    return;  // refusing the document is fine too
  }
  ASSERT_TRUE(p);
  EXPECT_THAT(p->GongChengMingCheng, Not(HasSubstr("TOPSECRET")));
}

TEST(ShiftCode, MissingFileEndsWithIdentityRows) {
  test::ScratchDir dir;
  auto reg = test::StdRegistry();
  const std::string file = dir.File("ShiftCode.xml");
  DianZiPingBiaoProject p;
  p.GongChengMingCheng = "X";
  std::string xml;
  {
    // The raw pointer is kept for direct calls after ownership passes to `ref`; the file does not
    // exist yet.
    auto* table = new TShiftCode(*reg, file);
    IPtr<IShiftCode> ref(table);
    xml = test::WriteStd(*reg, &p, ref);
    // Encoding names that have no row adds identity rows, which marks the table changed.
    EXPECT_TRUE(table->Changed());
    std::string err;
    // Saving writes the new rows and clears the changed flag, as the next check shows.
    ASSERT_TRUE(table->SaveIfChanged(&err)) << err;
    EXPECT_FALSE(table->Changed());
  }
  // Names equal the internal names.
  EXPECT_THAT(xml, HasSubstr("<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\""));
  std::string saved;
  ASSERT_TRUE(ReadWholeFile(file, saved));
  EXPECT_THAT(saved, StartsWith(kDecl));
  EXPECT_THAT(saved, HasSubstr("<TShiftTable Class=\"TShiftTable\">"));
  // Encoded names include the Class attribute's own name, class names, property names and
  // container names.
  for (const char* name : {"Class", "DianZiPingBiaoProject", "GongChengMingCheng", "GongCheng",
                           "ZhengTiGongCheng", "QuFei", "FeiYongBiao"})
    EXPECT_THAT(saved, HasSubstr("<Item Class=\"TShift\" Code=\"" + std::string(name) +
                                 "\" ShiftCode=\"" + name + "\"/>"))
        << name;
  // An empty value writes no attribute, so its name is never encoded.
  EXPECT_THAT(saved, Not(HasSubstr("Code=\"BanBenHao\"")));
  // Loading it again changes nothing.
  TShiftCode again(*reg, file);
  EXPECT_FALSE(again.Changed());
  std::string w;
  // Encoding a name that already has a row returns the stored written name and adds nothing.
  again.Encode("QuFei", w);
  EXPECT_EQ(w, "QuFei");
  EXPECT_FALSE(again.Changed());
}

TEST(ShiftCode, RowsRenameOnWriteAndMapBackOnRead) {
  test::ScratchDir dir;
  auto reg = test::StdRegistry();
  const std::string file = dir.File("ShiftCode.xml");
  // Rows: two map to the same written name Name, Class becomes Kind, and BanBenHao has no written
  // name.
  ASSERT_TRUE(WriteFileAtomic(
      file, std::string(kDecl) +
                "<TShiftTable Class=\"TShiftTable\">\n"
                "  <Item Class=\"TShift\" Code=\"GongChengMingCheng\" ShiftCode=\"Name\"/>\n"
                "  <Item Class=\"TShift\" Code=\"Other\" ShiftCode=\"Name\"/>\n"
                "  <Item Class=\"TShift\" Code=\"Class\" ShiftCode=\"Kind\"/>\n"
                "  <Item Class=\"TShift\" Code=\"BanBenHao\"/>\n"
                "</TShiftTable>\n"));
  DianZiPingBiaoProject p;
  p.GongChengMingCheng = "工程";
  auto* table = new TShiftCode(*reg, file);
  IPtr<IShiftCode> ref(table);
  std::string xml = GbkToUtf8(test::WriteStd(*reg, &p, ref));
  // Both the class attribute and the property attribute are written under their table names.
  EXPECT_THAT(xml,
              HasSubstr("<DianZiPingBiaoProject Kind=\"DianZiPingBiaoProject\" Name=\"工程\">"));
  // Converted back to GBK because the reader expects the bytes as written; with the same table,
  // Name maps back to GongChengMingCheng.
  auto back = test::ReadStd(*reg, Utf8ToGbk(xml), ref);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GongChengMingCheng, "工程");
  // The class attribute in any letter case of its written name; internal names still read.
  auto again = test::ReadStd(*reg,
                             "<DianZiPingBiaoProject KIND=\"DianZiPingBiaoProject\" "
                             "GongChengMingCheng=\"内部\"/>",
                             ref);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GongChengMingCheng, "内部");
  // Two rows with the same written name: the first one wins and only it is saved.
  std::ostringstream out;
  // Saving directly to a stream shows which rows the table kept.
  table->SaveToStream(out);
  EXPECT_THAT(out.str(), HasSubstr("Code=\"GongChengMingCheng\" ShiftCode=\"Name\""));
  EXPECT_THAT(out.str(), Not(HasSubstr("Code=\"Other\"")));
  // A row without a written name is ignored.
  EXPECT_THAT(out.str(), Not(HasSubstr("Code=\"BanBenHao\"")));
}

TEST(ShiftCode, RowsAreSavedInTheByteOrderOfTheStoredWrittenName) {
  test::ScratchDir dir;
  auto reg = test::StdRegistry();
  const std::string file = dir.File("ShiftCode.xml");
  // GBK puts 啊 (B0A1) before 中 (D6D0); UTF-8 would put 中 (E4..) before 啊 (E5..).
  ASSERT_TRUE(WriteFileAtomic(
      file, std::string(kDecl) + Utf8ToGbk("<TShiftTable Class=\"TShiftTable\">"
                                           "<Item Class=\"TShift\" Code=\"A\" ShiftCode=\"中\"/>"
                                           "<Item Class=\"TShift\" Code=\"B\" ShiftCode=\"啊\"/>"
                                           "</TShiftTable>")));
  TShiftCode table(*reg, file);
  std::string w;
  // The written name is decoded from the GBK file and returned as UTF-8.
  table.Encode("A", w);
  EXPECT_EQ(w, "中");
  std::ostringstream out;
  table.SaveToStream(out);
  const std::string saved = GbkToUtf8(out.str());
  // Sorting by the stored GBK bytes puts 啊 first.
  EXPECT_LT(saved.find("ShiftCode=\"啊\""), saved.find("ShiftCode=\"中\""));
}

TEST(ShiftCode, MalformedFileRaisesAndUnwritableFileIsReported) {
  test::ScratchDir dir;
  auto reg = test::StdRegistry();
  const std::string file = dir.File("ShiftCode.xml");
  // The element is cut off, so the file cannot be parsed.
  ASSERT_TRUE(WriteFileAtomic(file, "<TShiftTable Class=\"TShiftTable\">\n<Item"));
  // A malformed table file throws from the constructor, while a missing file does not.
  EXPECT_THROW(TShiftCode(*reg, file), EXmlParseError);

  // Construction succeeds because the file is missing; the failure only shows when saving into the
  // absent folder.
  auto* table = new TShiftCode(*reg, dir.File("no/such/folder/ShiftCode.xml"));
  IPtr<IShiftCode> ref(table);
  std::string w, err;
  // Encoding a new name marks the table changed, so the save below actually tries to write.
  table->Encode("A", w);
  // The failed save returns false and fills the error text instead of throwing.
  EXPECT_FALSE(table->SaveIfChanged(&err));
  EXPECT_FALSE(err.empty());
  // Releasing the last reference must not throw even though the save fails again.
}

}  // namespace
}  // namespace tl
