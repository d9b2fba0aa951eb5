/*
 * Tests TQnXMLSerializer writing and reading entity trees as XML. They cover the file layout,
 * which attributes get written and how, value conversions on reading, and error collection. They
 * also cover how unregistered, misplaced and malformed elements are handled and when the target
 * root stays untouched. The fixture fills a ClassRegistry with the entity classes plus TDoc and
 * TNote, and the serializer uses it to map element names to classes. TStray stays unregistered,
 * and TSub is registered in only one test, so tests can see what happens to names the registry
 * does not know. While a test runs, gLoadedLog points at the fixture's loaded vector, so the order
 * of TDoc::Loaded calls can be checked.
 */
#include "tenderloom/exchange/qn_serializer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/exchange/entity_attributes.h"
#include "tenderloom/exchange/entity_dzpb_var.h"
#include "tests/common/tools.h"

namespace tl {
namespace {

// Loaded() calls of the current test, in call order.
std::vector<std::string>* gLoadedLog = nullptr;

// A plain TObject used as a sub-object property of TDoc; its fields appear as dotted attributes
// such as Sub.A.
class TSub : public TObject {
  TL_DECLARE_CLASS(TSub)

 public:
  int32_t A = 0;
  std::string B;
};

TL_DEFINE_CLASS(TSub, TObject) {
  b.Integer("A", &TSub::A);
  b.String("B", &TSub::B);
}

class TDoc : public TQnComplexEntity {
  TL_DECLARE_CLASS(TDoc)

 public:
  // Sub is created here so that dotted attributes read from a file have an object to land in; the
  // item class makes AddNew produce TDoc children.
  explicit TDoc(TQnEntity* owner = nullptr)
      : TQnComplexEntity(owner), Sub(std::make_unique<TSub>()) {
    SetItemClass(StaticClassInfo());
  }
  // Called after an entity has been read; records the caption so tests can check call order and
  // count.
  void Loaded() override {
    if (gLoadedLog) gLoadedLog->push_back(Caption);
  }
  std::string Caption;
  // The constructor value lets a test see that reading with no Note attribute leaves the field as
  // it was.
  std::string Note = "from constructor";
  int32_t Amount = 0;
  int32_t Level = 5;  // declared default 5
  double Price = 0;
  bool Flag = false;  // declared default False
  int32_t Kind = 0;
  // width, x and h exist for AttributeNameRules: a differently cased "Width" reaches width, while
  // the single-letter x and h are never applied on reading.
  int32_t width = 0;
  int32_t x = 0;
  int32_t h = 0;
  std::vector<std::string> Lines;
  std::unique_ptr<TSub> Sub;
  Value V;
  // An Int64 property: the tests expect it never to be written and never to be read.
  int64_t Huge = 0;
  double When = 0;
};

// "Count" is stored in Amount. A declared Default lets the writer omit the attribute while the
// field holds that value (Level 5, Flag false).
TL_DEFINE_CLASS(TDoc, TQnComplexEntity) {
  b.String("Caption", &TDoc::Caption);
  b.String("Note", &TDoc::Note);
  b.Integer("Count", &TDoc::Amount);
  b.Integer("Level", &TDoc::Level).Default(5);
  b.Float("Price", &TDoc::Price);
  b.Bool("Flag", &TDoc::Flag).Default(false);
  b.Enum("Kind", &TDoc::Kind, {"kPlain", "kBold", "kItalic"});
  b.Integer("width", &TDoc::width);
  b.Integer("x", &TDoc::x);
  b.Integer("h", &TDoc::h);
  b.Strings("Lines", &TDoc::Lines);
  b.Object("Sub", &TDoc::Sub, TSub::StaticClassInfo());
  b.Variant("V", &TDoc::V);
  b.Int64("Huge", &TDoc::Huge);
  b.DateTime("When", &TDoc::When);
}

// A plain entity with one text property.
class TNote : public TQnEntity {
  TL_DECLARE_CLASS(TNote)

 public:
  std::string Text;
};
TL_DEFINE_CLASS(TNote, TQnEntity) {
  b.String("Text", &TNote::Text);
}

// Registered nowhere.
class TStray : public TQnComplexEntity {
  TL_DECLARE_CLASS(TStray)
};
// Declares no properties and is never put in the fixture's registry, so its elements are unknown
// names.
TL_DEFINE_CLASS(TStray, TQnComplexEntity) {}

// The writer ends the declaration with CR LF, and tests build expected files from this exact text.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

class QnSerializer : public ::testing::Test {
 protected:
  // The registry is filled before any test body runs; TSub is left out on purpose.
  QnSerializer() {
    RegisterEntityClasses(classes);
    classes.Register(TDoc::StaticClassInfo());
    classes.Register(TNote::StaticClassInfo());
    gLoadedLog = &loaded;
  }
  // Cleared so that a Loaded call outside the test's lifetime cannot write into the destroyed
  // loaded vector.
  ~QnSerializer() override { gLoadedLog = nullptr; }

  std::string Write(const TQnEntity& e) {
    std::string bytes;
    TQnXMLSerializer(bytes, classes).WriteRoot(e);
    return bytes;
  }
  // Reads `bytes` into `root`; returns the error list.
  std::vector<std::string> Read(std::string bytes, TQnEntity& root) {
    TQnXMLSerializer s(bytes, classes);
    s.ReadRoot(root);
    // Errors holds the conversion problems gathered during reading; structural failures throw
    // instead.
    return s.Errors();
  }

  ClassRegistry classes;
  std::vector<std::string> loaded;
};

TDoc* AddDoc(TQnComplexEntity& parent, const std::string& caption) {
  auto* d = static_cast<TDoc*>(parent.AddNew());
  d->Caption = caption;
  return d;
}

// Special characters, negative and fractional numbers, lists, a sub-object, a variant and a date
// all survive. Every read descendant is owned by the root read into (back), not by its direct
// parent. Writing the result again reproduces the bytes exactly.
TEST_F(QnSerializer, TreeRoundTripsWithRootAsOwner) {
  TDoc root;
  root.Caption = "总 <root> & \"quoted\"";
  root.Amount = -42;
  root.Price = 1234.5678;
  root.Kind = 2;
  root.Lines = {"line 1", "第二行"};
  root.Sub->A = 9;
  root.Sub->B = "sub text";
  root.V = Value(std::string("variant"));
  root.When = 45000.25;
  TDoc* a = AddDoc(root, "a");
  AddDoc(*a, "a1")->Flag = true;
  AddDoc(root, "b")->Level = 0;

  const std::string bytes = Write(root);
  TDoc back;
  EXPECT_TRUE(Read(bytes, back).empty());
  EXPECT_EQ(back.Caption, root.Caption);
  EXPECT_EQ(back.Amount, -42);
  EXPECT_DOUBLE_EQ(back.Price, 1234.5678);
  EXPECT_EQ(back.Kind, 2);
  EXPECT_EQ(back.Lines, root.Lines);
  EXPECT_EQ(back.Sub->A, 9);
  EXPECT_EQ(back.Sub->B, "sub text");
  EXPECT_EQ(back.V.AsText(), "variant");
  EXPECT_DOUBLE_EQ(back.When, 45000.25);
  ASSERT_EQ(back.Count(), 2);
  auto* ba = static_cast<TDoc*>(back.Items(0));
  auto* bb = static_cast<TDoc*>(back.Items(1));
  ASSERT_EQ(ba->Count(), 1);
  auto* ba1 = static_cast<TDoc*>(ba->Items(0));
  EXPECT_EQ(ba1->Caption, "a1");
  EXPECT_TRUE(ba1->Flag);
  EXPECT_EQ(bb->Level, 0);
  for (TQnEntity* e :
       {static_cast<TQnEntity*>(ba), static_cast<TQnEntity*>(bb), static_cast<TQnEntity*>(ba1)})
    EXPECT_EQ(e->Owner(), &back);
  // Loaded runs once per entity, in document order, parents first.
  EXPECT_EQ(loaded, (std::vector<std::string>{root.Caption, "a", "a1", "b"}));
  // Writing what was read gives the same bytes.
  EXPECT_EQ(Write(back), bytes);
}

// Each level is indented two spaces and each line ends in CR LF; childless elements close
// themselves. ID 0 is still written, but an empty ChineseName is not.
TEST_F(QnSerializer, FileLayout) {
  TLHSIndexs root;
  auto* row = static_cast<TIndex*>(root.AddNew());
  row->ID = 1;
  row->ChineseName = "A";
  root.AddNew();
  EXPECT_EQ(Write(root), kDecl +
                             "<LHSIndexs>\r\n"
                             "  <Index ID=\"1\" ChineseName=\"A\"/>\r\n"
                             "  <Index ID=\"0\"/>\r\n"
                             "</LHSIndexs>\r\n");
  // A root without children is written as a single self-closed element.
  TLHSIndexs empty;
  EXPECT_EQ(Write(empty), kDecl + "<LHSIndexs/>\r\n");
}

TEST_F(QnSerializer, AttributeText) {
  TDoc d;
  d.Note.clear();
  // Defaults left out (Level 5, Flag False), floats always, texts only when set, variants
  // always, string lists as .Text, sub-objects dotted, 64-bit integers never.
  EXPECT_EQ(d.GetXML(),
            " Count=\"0\" Price=\"0\" Kind=\"kPlain\" width=\"0\" x=\"0\" h=\"0\" Lines.Text=\"\""
            " Sub.A=\"0\" V=\"\" When=\"0\"");
  // The changed values now appear: Lines are joined with CR LF, written as numeric references, and
  // 0.1 is written in its short form. Huge stays absent.
  d.Flag = true;
  d.Level = 6;
  d.Huge = 5;
  d.Lines = {"a", "b"};
  d.Price = 0.1;
  const std::string xml = d.GetXML();
  EXPECT_NE(xml.find(" Level=\"6\""), std::string::npos);
  EXPECT_NE(xml.find(" Flag=\"True\""), std::string::npos);
  EXPECT_NE(xml.find(" Lines.Text=\"a&#13;&#10;b\""), std::string::npos);
  EXPECT_NE(xml.find(" Price=\"0.1\""), std::string::npos);
  EXPECT_EQ(xml.find("Huge"), std::string::npos);

  // '<' in text becomes the decimal reference &#60;, and EntityAttributeText on null gives an
  // empty string.
  TNote n;
  n.Text = "a<b";
  EXPECT_EQ(n.GetXML(), " Text=\"a&#60;b\"");
  EXPECT_EQ(EntityAttributeText(nullptr), "");
}

TEST_F(QnSerializer, FloatsUseAPointWhateverTheLocale) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale takes ownership of the new facet. The old global locale is restored before the
  // checks, so later tests see the usual decimal point.
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
  TDoc d;
  d.Price = 2.5;
  const std::string xml = d.GetXML();
  std::locale::global(old);
  EXPECT_NE(xml.find(" Price=\"2.5\""), std::string::npos);
}

// An empty text is left out of the file entirely, so reading that file keeps whatever the
// constructor set.
TEST_F(QnSerializer, EmptyTextIsAbsentAndNotTouchedOnReading) {
  TDoc d;
  d.Note.clear();
  const std::string bytes = Write(d);
  EXPECT_EQ(bytes.find("Note"), std::string::npos);
  TDoc back;
  Read(bytes, back);
  EXPECT_EQ(back.Note, "from constructor");
}

// Attribute names are matched without regard to case, and the matched value is then applied.
// NoSuch and Sub.Zip.Q match nothing, and nothing visible changes.
TEST_F(QnSerializer, AttributeNameRules) {
  TDoc d;
  Read(kDecl +
           "<Doc Width=\"12\" x=\"5\" h=\"6\" caption=\"lower\" NoSuch=\"1\" Sub.a=\"3\" "
           "Sub.Zip.Q=\"1\"/>",
       d);
  EXPECT_EQ(d.width, 12);  // "Width" finds the property "width"
  EXPECT_EQ(d.x, 0);       // the single letters are never applied
  EXPECT_EQ(d.h, 0);
  EXPECT_EQ(d.Caption, "lower");
  EXPECT_EQ(d.Sub->A, 3);
}

// Floats may use a space as a group separator and a comma as the decimal mark ("1 234,5" gives
// 1234.5), and "$1F" reads as hex 31. Enums accept an index or a case-blind name; named and
// decimal references are decoded, and Huge is ignored.
TEST_F(QnSerializer, ValueConversions) {
  struct Case {
    std::string attrs;
    std::function<void(const TDoc&)> check;
  } cases[] = {
      {"Price=\"1 234,5\"", [](const TDoc& d) { EXPECT_DOUBLE_EQ(d.Price, 1234.5); }},
      {"Price=\"7.25\"", [](const TDoc& d) { EXPECT_DOUBLE_EQ(d.Price, 7.25); }},
      {"Count=\"$1F\"", [](const TDoc& d) { EXPECT_EQ(d.Amount, 31); }},
      {"Count=\"-5\"", [](const TDoc& d) { EXPECT_EQ(d.Amount, -5); }},
      {"Kind=\"2\"", [](const TDoc& d) { EXPECT_EQ(d.Kind, 2); }},
      {"Kind=\"KBOLD\"", [](const TDoc& d) { EXPECT_EQ(d.Kind, 1); }},
      {"Flag=\"True\"", [](const TDoc& d) { EXPECT_TRUE(d.Flag); }},
      {"Flag=\"1\"", [](const TDoc& d) { EXPECT_TRUE(d.Flag); }},
      {"Caption=\"a&#34;b&lt;c&amp;\"", [](const TDoc& d) { EXPECT_EQ(d.Caption, "a\"b<c&"); }},
      {"Lines.Text=\"x&#13;&#10;y\"",
       [](const TDoc& d) {
         EXPECT_EQ(d.Lines, (std::vector<std::string>{"x", "y"}));
       }},
      {"V=\"12\"", [](const TDoc& d) { EXPECT_EQ(d.V, Value(std::string("12"))); }},
      {"Huge=\"12\"", [](const TDoc& d) { EXPECT_EQ(d.Huge, 0); }},
      {"  Caption = \"spaced\"  Count=\"3\"",
       [](const TDoc& d) {
         EXPECT_EQ(d.Caption, "spaced");
         EXPECT_EQ(d.Amount, 3);
       }},
      {"Caption=\"unterminated", [](const TDoc& d) { EXPECT_EQ(d.Caption, "unterminated"); }},
      // The value starts at the first quote after '=': here the quote of the next attribute.
      {"Caption=noquote Count=\"4\"",
       [](const TDoc& d) {
         EXPECT_EQ(d.Caption, "4");
         EXPECT_EQ(d.Amount, 0);
       }},
  };
  // Every case reads into a fresh TDoc inside an explicit open and close tag, and none may report
  // an error.
  for (const auto& c : cases) {
    TDoc d;
    const auto errors = Read(kDecl + "<Doc " + c.attrs + "></Doc>", d);
    EXPECT_TRUE(errors.empty()) << c.attrs;
    c.check(d);
  }
}

// Six values fail: "eight", "1,2.3", "kNone", a hex reference, "maybe", and a Level too large for
// 32 bits. A failed field keeps its prior value, and reading goes on with the next attribute.
TEST_F(QnSerializer, BadValuesAreCollectedAndReadingGoesOn) {
  TDoc d;
  d.Amount = 8;
  const auto errors =
      Read(kDecl +
               "<Doc Count=\"eight\" Price=\"1,2.3\" Kind=\"kNone\" Caption=\"&#x41;\" Level=\"1\""
               " Flag=\"maybe\" Level=\"99999999999\"/>",
           d);
  EXPECT_EQ(errors.size(), 6u);
  EXPECT_EQ(d.Amount, 8);  // kept its value
  EXPECT_EQ(d.Level, 1);   // the good attribute between the bad ones was applied
  EXPECT_FALSE(d.Flag);
  // The same message twice is kept once.
  TDoc e;
  EXPECT_EQ(Read(kDecl + "<Doc Count=\"z\" Count=\"z\"/>", e).size(), 1u);
}

TEST_F(QnSerializer, UnsignedIdAbove2Pow31) {
  TLHSIndexs root;
  static_cast<TIndex*>(root.AddNew())->ID = 3000000000u;
  const std::string bytes = Write(root);
  EXPECT_NE(bytes.find("ID=\"3000000000\""), std::string::npos);
  TLHSIndexs back;
  Read(bytes, back);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(static_cast<TIndex*>(back.Items(0))->ID, 3000000000u);
  // The signed form of the same bits, as older writers stored it, reads the same.
  TLHSIndexs old;
  // -1294967296 is 3000000000 minus 2^32, so it holds the same 32 bits; 4294967296 is 2^32 itself,
  // above the unsigned range, so ID stays 0.
  Read(kDecl + "<LHSIndexs><Index ID=\"-1294967296\"/><Index ID=\"4294967296\"/></LHSIndexs>", old);
  ASSERT_EQ(old.Count(), 2);
  EXPECT_EQ(static_cast<TIndex*>(old.Items(0))->ID, 3000000000u);
  EXPECT_EQ(static_cast<TIndex*>(old.Items(1))->ID, 0u);  // out of range: noted, not wrapped
}

// The declaration says utf-8, yet the attribute bytes are GBK. The test expects the reader to
// decode them to UTF-8 in memory and the writer to emit the very same GBK bytes, with the same
// numeric references.
TEST_F(QnSerializer, GbkBytesRoundTripExactly) {
  const std::string name = Utf8ToGbk("土建工程“甲”");
  const std::string area = Utf8ToGbk("广东省");
  const std::string file = kDecl +
                           "<LHSIndexs>\r\n"
                           "  <Index ID=\"7\" ChineseName=\"" +
                           name + "\" LHS2=\"a&#34;b\" Dzpb=\"&#60;x&#62;\" Area=\"" + area +
                           "\"/>\r\n"
                           "</LHSIndexs>\r\n";
  TLHSIndexs root;
  Read(file, root);
  ASSERT_EQ(root.Count(), 1);
  const auto* row = static_cast<TIndex*>(root.Items(0));
  EXPECT_EQ(row->ChineseName, "土建工程“甲”");  // UTF-8 in memory
  EXPECT_EQ(row->LHS2, "a\"b");
  EXPECT_EQ(row->Dzpb, "<x>");
  EXPECT_EQ(Write(root), file);
}

// The Stray element is dropped together with the Doc inside it, while registered elements further
// on are still read at every depth.
TEST_F(QnSerializer, UnregisteredElementsAreSkippedWithTheirSubtrees) {
  TDoc d;
  Read(kDecl +
           "<Doc><Stray><Doc Caption=\"inner\"/></Stray><Doc Caption=\"kept\"><Note "
           "Text=\"n\"/></Doc></Doc>",
       d);
  ASSERT_EQ(d.Count(), 1);
  auto* kept = static_cast<TDoc*>(d.Items(0));
  EXPECT_EQ(kept->Caption, "kept");
  ASSERT_EQ(kept->Count(), 1);
  EXPECT_EQ(static_cast<TNote*>(kept->Items(0))->Text, "n");
}

// Note is read as the one child, but a plain entity cannot hold children, so its inner Doc is
// dropped. Sub is registered but is not an entity class, so its element is skipped.
TEST_F(QnSerializer, ChildrenOfPlainEntitiesAndNonEntityClassesAreSkipped) {
  ClassRegistry more;
  RegisterEntityClasses(more);
  more.Register(TDoc::StaticClassInfo());
  more.Register(TNote::StaticClassInfo());
  more.Register(TSub::StaticClassInfo());
  std::string bytes =
      kDecl + "<Doc><Note Text=\"n\"><Doc Caption=\"lost\"/></Note><Sub A=\"1\"/></Doc>";
  TDoc d;
  TQnXMLSerializer(bytes, more).ReadRoot(d);
  ASSERT_EQ(d.Count(), 1);
  EXPECT_EQ(loaded, (std::vector<std::string>{""}));  // the root only; TNote records nothing
}

TEST_F(QnSerializer, RootElementRules) {
  // The root's attributes go to the given root whatever its class...
  TDoc d;
  // The root element's name is ignored here: its attributes go to the TDoc, and its Doc child is
  // added.
  Read(kDecl + "<Note Caption=\"to doc\"><Doc Caption=\"c\"/></Note>", d);
  EXPECT_EQ(d.Caption, "to doc");
  EXPECT_EQ(d.Count(), 1);
  // ..."inherited" needs no registered class...
  TDoc i;
  Read(kDecl + "<Inherited Caption=\"inh\"/>", i);
  EXPECT_EQ(i.Caption, "inh");
  // ...and an unknown root name reads nothing at all.
  TDoc u;
  loaded.clear();
  Read(kDecl + "<Stray Caption=\"no\"><Doc/></Stray>", u);
  EXPECT_EQ(u.Caption, "");
  EXPECT_EQ(u.Count(), 0);
  EXPECT_TRUE(loaded.empty());
}

// The inherited element deep inside the file throws EClassNotFound with the caption and children
// untouched, so the whole file is checked before anything is applied.
TEST_F(QnSerializer, InheritedBelowTheRootFailsBeforeAnythingChanges) {
  TDoc d;
  d.Caption = "before";
  AddDoc(d, "old child");
  EXPECT_THROW(Read(kDecl + "<Doc Caption=\"new\"><Doc/><Doc><inherited/></Doc></Doc>", d),
               EClassNotFound);
  EXPECT_EQ(d.Caption, "before");
  EXPECT_EQ(d.Count(), 1);
  // Inside a skipped subtree it is never reached.
  EXPECT_NO_THROW(Read(kDecl + "<Doc><Stray><inherited/></Stray></Doc>", d));
}

// The cases are a missing declaration, a mismatched closing tag and a file cut off inside a value;
// each throws with the same message, and the prefilled root keeps its caption and child.
TEST_F(QnSerializer, MalformedFileLeavesRootAsItWas) {
  const std::string cases[] = {
      "<Doc Caption=\"x\"/>",
      kDecl + "<Doc Caption=\"x\"><Doc></Note></Doc>",
      kDecl + "<Doc Caption=\"x\"><Doc Caption=\"y",
  };
  for (const auto& text : cases) {
    TDoc d;
    d.Caption = "before";
    AddDoc(d, "child");
    try {
      Read(text, d);
      ADD_FAILURE() << text;
    } catch (const TQnInvalidXMLException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format");
    }
    EXPECT_EQ(d.Caption, "before");
    EXPECT_EQ(d.Count(), 1);
  }
}

// With ASCII content the file is well-formed XML for a standard parser too.
TEST_F(QnSerializer, AsciiOutputIsWellFormedForXmllint) {
  // The test fails rather than skips when xmllint is not installed.
  ASSERT_TRUE(tl::test::ToolInstalled("xmllint"));
  TDoc root;
  // The caption mixes every character the escaper must rewrite with ones it leaves alone, so
  // xmllint sees all of the escaped forms.
  root.Caption = "a<b>&\"c\"\r\n'd'";
  root.Lines = {"x", "y"};
  AddDoc(*AddDoc(root, "child & <grandchild>"), "leaf");
  const std::string dir = ::testing::TempDir() + "/qn_serializer_xmllint";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/doc.xml";
  std::string error;
  ASSERT_TRUE(WriteEntityFile(path, root, &error)) << error;
  // The path is single-quoted for the shell; xmllint exits with 0 only for a well-formed file.
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  std::filesystem::remove_all(dir);
}

// WriteEntityFile and ReadEntityFile report success as a bool, with text through the error
// pointer. Warnings comes back empty for a clean file, and a missing file returns false with a
// message.
TEST_F(QnSerializer, EntityFilesAreWrittenAndReadWhole) {
  const std::string dir = ::testing::TempDir() + "/qn_serializer_files";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/tree.xml";
  TDoc root;
  AddDoc(root, "child");
  std::string error;
  ASSERT_TRUE(WriteEntityFile(path, root, &error)) << error;
  TDoc back;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadEntityFile(path, classes, back, &error, &warnings)) << error;
  EXPECT_EQ(back.Count(), 1);
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(ReadEntityFile(dir + "/missing.xml", classes, back, &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tl
