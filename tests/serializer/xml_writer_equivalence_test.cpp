// The XML serializer writes its documents itself; these tests hold its bytes to those of
// libxml2's text writer driven the way the serializer used to drive it (indenting on, GBK output
// declared as GB2312, values cleaned of what XML cannot carry), over the same element events.
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "tenderloom/Serializer/xml_serializer.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/number_text.h"
#include "test_util.h"

namespace tl {
namespace {

// ---- the reference: libxml2's writer ----------------------------------------------------------

std::string CleanForXml(std::string_view s) {
  // Walks the bytes once. ASCII and each well-formed UTF-8 sequence are copied whole. Any byte
  // that starts nothing valid becomes one space and the walk moves on by a single byte, so a
  // broken sequence gives one space per byte. For example, a lone E4 B8 pair becomes two spaces.
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Control characters below 0x20 other than tab, newline and carriage return become a space,
      // so "nul\0in" comes out as "nul in".
      out.push_back((c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? ' ' : char(c));
      ++i;
      continue;
    }
    // The sequence length comes from the lead byte: C2..DF gives two, E0..EF three, F0 and above
    // four. Continuation bytes 80..BF and the overlong leads C0 and C1 get 0 and are rejected.
    // Since two-byte leads start at C2, every accepted two-byte value is at least 0x80 and needs
    // no overlong check below.
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // Leads above F4, and sequences that would run past the end, fail before any continuation byte
    // is read, so s[i + k] stays in range.
    bool ok = len != 0 && c <= 0xF4 && i + len <= s.size();
    // Takes the payload bits of the lead byte: five for two bytes, four for three, three for four.
    uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    // Each continuation byte must have the form 10xxxxxx and adds six bits. The loop stops at the
    // first byte that breaks this.
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, values past U+10FFFF, UTF-16 surrogates and
    // U+FFFE and U+FFFF. Worked example: ED A0 80 gives 0xD, then 0xD<<6|0x20 = 0x360, then
    // 0x360<<6|0 = 0xD800, a surrogate, so it becomes three spaces.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF))
      ok = false;
    if (!ok) {
      out.push_back(' ');
      ++i;
      continue;
    }
    // Valid sequences are copied byte for byte, not re-encoded.
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

// An Empty or Null value gives an empty text, and WriteStartElement writes no attribute for it. An
// empty string value is dropped the same way. Doubles and date-times both go through FloatToStr of
// AsDouble.
std::string ValueText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
      return "";
    case Value::Kind::Double:
    case Value::Kind::DateTime:
      return FloatToStr(v.AsDouble());
    default:
      return v.AsText();
  }
}

// The reference writer feeds the TSerializer element events into libxml2's text writer. It gathers
// all output in bytes_ and hands it to the stream only in EndWrite, after the declaration has been
// patched. The read hooks do nothing because only writing is compared.
class LibxmlWriter : public TSerializer {
 public:
  using TSerializer::TSerializer;
  // Frees the writer only when EndWrite never ran, for example after an invalid name threw in the
  // middle of a document.
  ~LibxmlWriter() override {
    if (writer_) xmlFreeTextWriter(writer_);
  }

 protected:
  // This is the output callback for xmlOutputBufferCreateIO. ctx is the LibxmlWriter passed when
  // the buffer was created, and returning len reports that every byte was taken.
  static int Write(void* ctx, const char* buffer, int len) {
    static_cast<LibxmlWriter*>(ctx)->bytes_.append(buffer, size_t(len));
    return len;
  }
  static int Close(void*) { return 0; }
  // The indent settings must come before the first element is started. StartDocument writes the
  // declaration naming GBK, which EndWrite then renames.
  void BeginWrite(std::ostream& stream) override {
    out_ = &stream;
    writer_ = xmlNewTextWriter(xmlOutputBufferCreateIO(Write, Close, this, nullptr));
    xmlTextWriterSetIndent(writer_, 1);
    xmlTextWriterSetIndentString(writer_, BAD_CAST "  ");
    xmlTextWriterStartDocument(writer_, "1.0", "GBK", "yes");
  }
  // Freeing the writer closes its output buffer, which pushes any remaining bytes through Write.
  // Only after that is bytes_ complete and safe to patch.
  void EndWrite() override {
    xmlTextWriterFlush(writer_);
    xmlFreeTextWriter(writer_);
    writer_ = nullptr;
    // Renames the encoding only in the declaration: the match must lie before the first "?>", so
    // the same text inside a value further on stays as written.
    const std::string from = "encoding=\"GBK\"";
    const size_t at = bytes_.find(from);
    if (at != std::string::npos && at < bytes_.find("?>"))
      bytes_.replace(at, from.size(), "encoding=\"GB2312\"");
    *out_ << bytes_;
    TSerializer::EndWrite();
  }
  // Writes the start tag, then a Class attribute holding the class name, then one attribute for
  // each value with non-empty text, in the order given.
  void WriteStartElement(const std::string& className, const std::string& elementName,
                         const std::vector<TAttribute>& attributes) override {
    // Views a std::string as libxml2's xmlChar*. Every call passes a temporary, and that temporary
    // lives until the end of the full expression, so it outlives the libxml2 call that reads it.
    auto x = [](const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); };
    // Names are checked after Encode, so the renamed name is what must be a valid XML name. An
    // empty or invalid name throws EXmlWriteError before the element is started. Values are
    // cleaned but never rejected.
    auto name = [&](const std::string& n) {
      if (n.empty() || xmlValidateNameValue(x(n)) != 1)
        throw EXmlWriteError("\"" + n + "\" is not a valid XML name");
      return n;
    };
    xmlTextWriterStartElement(writer_, x(name(Encode(elementName))));
    xmlTextWriterWriteAttribute(writer_, x(name(Encode("Class"))),
                                x(CleanForXml(Encode(className))));
    for (const auto& a : attributes) {
      const std::string text = ValueText(a.Val);
      if (text.empty()) continue;
      xmlTextWriterWriteAttribute(writer_, x(name(Encode(a.Name))), x(CleanForXml(text)));
    }
  }
  void WriteEndElement(const std::string& name) override {
    (void)Encode(name);
    // libxml2 closes an element that received no content as "/>". The empty containers built in
    // Project exercise this.
    xmlTextWriterEndElement(writer_);
    TSerializer::WriteEndElement(name);
  }
  void BeginRead(std::istream&) override {}
  void EndRead() override {}

 private:
  // Stays null between documents, which is how the destructor tells whether EndWrite already freed
  // it.
  xmlTextWriterPtr writer_ = nullptr;
  std::ostream* out_ = nullptr;
  std::string bytes_;
};

// ---- a class with a value of every kind -------------------------------------------------------

enum class Colour { Red, Green, Blue };

// Has one field for each property kind the builder below registers, so a single item carries a
// value of every kind.
class KindsItem : public TCollectionItem {
  TL_DECLARE_CLASS(KindsItem)
 public:
  using TCollectionItem::TCollectionItem;
  int32_t Whole = 0;
  uint32_t Unsigned = 0;
  int64_t Large = 0;
  double Number = 0;
  double When = 0;
  bool Flag = false;
  Colour Hue = Colour::Red;
  std::string Text;
};

TL_DEFINE_CLASS(KindsItem, TCollectionItem) {
  b.Integer("Whole", &KindsItem::Whole);
  b.Cardinal("Unsigned", &KindsItem::Unsigned);
  b.Int64("Large", &KindsItem::Large);
  b.Float("Number", &KindsItem::Number);
  b.DateTime("When", &KindsItem::When);
  b.Bool("Flag", &KindsItem::Flag);
  b.Enum("Hue", &KindsItem::Hue, {"Red", "Green", "Blue"}, "TColour");
  b.String("Text", &KindsItem::Text);
}

class KindsList : public TypedCollection<KindsItem> {
  TL_DECLARE_CLASS(KindsList)
};
TL_DEFINE_CLASS(KindsList, TCollection) {}

// ---- texts ------------------------------------------------------------------------------------

std::string Utf8(uint32_t cp) {
  // Encodes without checks, so callers choose the code points. Worked example: 0x20AC gives E0|0x2
  // = E2, then 80|0x02 = 82, then 80|0x2C = AC.
  std::string s;
  if (cp < 0x80) {
    s.push_back(char(cp));
  } else if (cp < 0x800) {
    s.push_back(char(0xC0 | (cp >> 6)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(char(0xE0 | (cp >> 12)));
    s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(char(0xF0 | (cp >> 18)));
    s.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  }
  return s;
}

// Every code point of the BMP but the surrogates, 512 to a text, and texts that are not clean:
// control characters, markup, characters beyond the BMP, tag characters, broken UTF-8.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  std::string t;
  for (uint32_t cp = 0; cp < 0x10000; ++cp) {
    // Surrogates are skipped, so every BMP text is well-formed UTF-8 that CleanForXml keeps
    // unchanged.
    if (cp >= 0xD800 && cp < 0xE000) continue;
    t += Utf8(cp);
    // 0xD800 is 108 × 512 and 0xE000 is 112 × 512, so the surrogates fill exactly four blocks.
    // That leaves 124 texts of 512 code points each.
    if (cp % 512 == 511) {
      texts.push_back(t);
      t.clear();
    }
  }
  // 0xFFFF ends a block, so t is already empty here and this adds an empty text. The full list
  // therefore has 159 texts.
  texts.push_back(t);
  for (uint32_t cp : {0x10000u, 0x1F600u, 0x20000u, 0x2A6D6u, 0xE0000u, 0xE0001u, 0xE007Fu,
                      0xE0080u, 0xF0000u, 0x10FFFFu})
    texts.push_back("a" + Utf8(cp) + "b");
  texts.push_back(std::string("nul\0in\0text", 11));
  texts.push_back("<tag attr=\"v\" other='w'> & &amp; &#38; ]]> \t\r\n end");
  texts.push_back("综合楼 € m² m³ ¹ 𠀀 😀 한국어");
  for (const char* broken :
       {"\xff", "\xfe\xff", "\xc0\x80", "\xc1\xbf", "\xe4\xb8", "a\xe4\xb8", "\xe4", "\xed\xa0\x80",
        "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe0\x80\xaf", "\xf0\x80\x80\xaf",
        "\xef\xbf\xbe", "\xef\xbf\xbf", "\x80", "\xbf\x80", "\xe4\xb8\xad\xe6", "x\xf0\x9f\x98"})
    texts.push_back(std::string("[") + broken + "]");
  texts.push_back("");
  texts.push_back(std::string(5000, 'x') + "中" + std::string(70000, '&'));
  return texts;
}

const std::vector<double> kNumbers = {0,
                                      -0.0,
                                      -1,
                                      1,
                                      0.1,
                                      -2.5,
                                      1e-6,
                                      1e15,
                                      1e14,
                                      1.5e20,
                                      1e300,
                                      5e-324,
                                      1.0 / 3,
                                      123456789.125,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()};

// Builds one project with a QuFei row for each text, each paired with a second text, two numbers
// and DongShu cycling -2..2. It adds a unit whose name is the last broken-UTF-8 text, three detail
// rows drawn from BMP texts 0, 40 and 80, an item with an empty container and a unit with no
// specialties.
std::unique_ptr<DianZiPingBiaoProject> Project() {
  const std::vector<std::string> texts = Texts();
  auto p = std::make_unique<DianZiPingBiaoProject>();
  p->BanBenHao = kStdXmlVersion;
  p->GongChengMingCheng = texts[20];
  p->YingJianXinXi = "";
  p->GongCheng->GUID = "{G}";
  for (size_t i = 0; i < texts.size(); ++i) {
    FeiYong* f = p->GongCheng->QuFei->Add();
    f->MingCheng = texts[i];
    f->BeiZhu = texts[(i * 7) % texts.size()];
    f->FeiLv = kNumbers[i % kNumbers.size()];
    f->HeJia = kNumbers[(i + 3) % kNumbers.size()];
    f->DongShu = int32_t(i % 5) - 2;  // -1 is written as no attribute
  }
  DanWeiGongCheng* unit = p->GongCheng->DanWeiGongChengs->Add();
  unit->GongChengMingCheng = texts[texts.size() - 3];
  ZhuanYeGongCheng* spec = unit->ZhuanYeGongChengs->Add();
  FenBu* bill = spec->FenBuFenXiang->Add();
  bill->MingCheng = "挖一般土方";
  bill->LeiXing = 255;
  for (int r = 0; r < 3; ++r) bill->ZiMu->Add()->MingCheng = texts[size_t(r) * 40];
  spec->FenBuFenXiang->Add();             // an item without detail rows: its container is empty
  p->GongCheng->DanWeiGongChengs->Add();  // a unit without specialties
  return p;
}

std::string WriteWith(TSerializer& s, const TObject* root) {
  std::ostringstream out;
  s.Serialize(out, root);
  return out.str();
}

// Reports where the two texts first differ, or the shorter length when one is a prefix of the
// other. It shows up to 40 bytes before that point from each. from never exceeds either size, so
// substr cannot throw, and it clips the 80-byte window at the end.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t from = i > 40 ? i - 40 : 0;
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) +
         " / " + std::to_string(b.size()) + ": ..." + a.substr(from, 80) + "... vs ..." +
         b.substr(from, 80) + "...";
}

TEST(XmlWriterEquivalence, StandardModelWithEveryCharacterEqualsLibxml2sOutput) {
  auto reg = test::StdRegistry();
  auto p = Project();
  LibxmlWriter reference(*reg, DianZiPingBiaoProject::StaticClassInfo(), StdXmlKnownClasses());
  const std::string expected = WriteWith(reference, p.get());
  const std::string written = test::WriteStd(*reg, p.get());
  // The size check shows the texts really went into the document.
  EXPECT_GT(written.size(), size_t(300000));
  // EXPECT_TRUE on == is used instead of EXPECT_EQ so a failure does not print both documents in
  // full. FirstDifference supplies the context instead.
  EXPECT_TRUE(written == expected) << FirstDifference(written, expected);

  // A nil root: the declaration alone.
  LibxmlWriter empty(*reg, DianZiPingBiaoProject::StaticClassInfo(), StdXmlKnownClasses());
  EXPECT_EQ(test::WriteStd(*reg, nullptr), WriteWith(empty, nullptr));
}

TEST(XmlWriterEquivalence, RenamedNamesEqualLibxml2sOutput) {
  auto reg = test::StdRegistry();
  test::ScratchDir dir;
  // Names written in Chinese, in Korean (which GBK lacks), and a class attribute of another
  // name; the table of each writer gains the same rows.
  const std::string rows =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TShiftTable Class=\"TShiftTable\">"
      "<Item Class=\"TShift\" Code=\"Class\" ShiftCode=\"类\"/>"
      "<Item Class=\"TShift\" Code=\"MingCheng\" ShiftCode=\"名称\"/>"
      "<Item Class=\"TShift\" Code=\"HeJia\" ShiftCode=\"합계\"/>"
      "<Item Class=\"TShift\" Code=\"FeiYong\" ShiftCode=\"费用 &amp; &lt;行&gt;\"/>"
      "<Item Class=\"TShift\" Code=\"Item\" ShiftCode=\"Row\"/></TShiftTable>";
  // Two identical files, so each table saves to its own file and the two can be compared byte for
  // byte afterwards.
  ASSERT_TRUE(WriteFileAtomic(dir.File("a.xml"), rows));
  ASSERT_TRUE(WriteFileAtomic(dir.File("b.xml"), rows));
  auto p = Project();
  auto* refTable = new TShiftCode(*reg, dir.File("a.xml"));
  IPtr<IShiftCode> refCodes(refTable);
  LibxmlWriter reference(*reg, DianZiPingBiaoProject::StaticClassInfo(), StdXmlKnownClasses(),
                         refCodes);
  const std::string expected = WriteWith(reference, p.get());
  auto* table = new TShiftCode(*reg, dir.File("b.xml"));
  IPtr<IShiftCode> codes(table);
  const std::string written = test::WriteStd(*reg, p.get(), codes);
  EXPECT_TRUE(written == expected) << FirstDifference(written, expected);
  std::string error;
  ASSERT_TRUE(refTable->SaveIfChanged(&error)) << error;
  ASSERT_TRUE(table->SaveIfChanged(&error)) << error;
  std::string a, b;
  ASSERT_TRUE(ReadWholeFile(dir.File("a.xml"), a));
  ASSERT_TRUE(ReadWholeFile(dir.File("b.xml"), b));
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("MingCheng"), std::string::npos);  // the rows of the names written
}

TEST(XmlWriterEquivalence, ValuesOfEveryKindEqualLibxml2sOutput) {
  SerializerRegistry reg;
  reg.Adapters.RegisterAdapter<TCGSAdapter>(KindsItem::StaticClassInfo());
  reg.Adapters.RegisterAdapter<TCollectionAdapter>(KindsList::StaticClassInfo());
  KindsList list;
  const std::vector<std::string> texts = Texts();
  for (size_t i = 0; i < 40; ++i) {
    KindsItem* k = list.Add();
    // Values run from -20000000 up to 19000117 for i = 39, from the largest uint32 downward, and
    // negative int64 multiples. Dates get sevenths as fractions. Flags alternate, all three enum
    // values appear, and texts step by 13 through BMP, beyond-BMP and broken texts.
    k->Whole = int32_t(i * 1000003) - 20000000;
    k->Unsigned = uint32_t(4294967295u - i);
    k->Large = int64_t(i) * -922337203685477LL;
    k->Number = kNumbers[i % kNumbers.size()];
    k->When = 45000.5 + double(i) / 7;
    k->Flag = i % 2 == 1;
    k->Hue = Colour(i % 3);
    k->Text = texts[(i * 13) % texts.size()];
  }
  LibxmlWriter reference(reg, KindsList::StaticClassInfo(), {});
  TXMLSerializer ours(reg, KindsList::StaticClassInfo(), {});
  const std::string expected = WriteWith(reference, &list);
  const std::string written = WriteWith(ours, &list);
  EXPECT_TRUE(written == expected) << FirstDifference(written, expected);
}

// The stream failing part way through is reported as a write error, not as success.
TEST(XmlWriterEquivalence, AFailingStreamRaisesAWriteError) {
  auto reg = test::StdRegistry();
  auto p = Project();
  std::ostringstream out;
  // The stream is already bad before the first byte, so every write to it fails.
  out.setstate(std::ios::badbit);
  EXPECT_THROW(MakeStdXmlSerializer(*reg, {})->Serialize(out, p.get()), EXmlWriteError);
}

}  // namespace
}  // namespace tl
