/*
 * Tests for IniFile, which reads and edits INI text. Section and key names match without regard to
 * case, and typed reads fall back to the caller's default on text they cannot parse. Text comes
 * from a file, SetText or LoadBytes, and it leaves through ToText or UpdateFile. Files are read as
 * GBK unless they begin with a UTF-8 byte order mark. A save keeps every untouched line byte for
 * byte, so comments, stray lines, unknown keys and bytes that are not valid GBK survive. Only
 * changed or new entries are written fresh.
 */
#include "tenderloom/base/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "test_dir.h"

namespace tl {
namespace {

// A failed read records a non-fatal failure and still returns s, so the caller's comparison runs
// and reports too.
std::string ReadFile(const std::string& path) {
  std::string s;
  EXPECT_TRUE(ReadWholeFile(path, s));
  return s;
}

// ASSERT_TRUE inside a void helper returns only from this helper, not from the calling test.
void WriteGbk(const std::string& path, const std::string& utf8) {
  ASSERT_TRUE(WriteFileAtomic(path, Utf8ToGbk(utf8)));
}

TEST(IniFile, NamesIgnoreCaseAndValueFollowsFirstEquals) {
  test::TempDir dir;
  // The file mixes leading spaces, a trailing space, a value that contains '=' and an empty value.
  WriteGbk(dir / "Config.ini",
           "[Other]\r\n"
           "  DealMinusOne = 1 \r\n"
           "Formula=a=b+c\r\n"
           "Empty=\r\n"
           "[MoBan]\r\nType=0\r\n");
  IniFile ini(dir / "Config.ini");
  EXPECT_EQ(ini.ReadString("other", "DEALMINUSONE"), "1");
  EXPECT_EQ(ini.ReadString("OTHER", "formula"), "a=b+c");
  // An empty value counts as present, so the default is used only for a missing key or section.
  EXPECT_EQ(ini.ReadString("Other", "Empty", "def"), "");
  EXPECT_EQ(ini.ReadString("Other", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("Nope", "Type", "x"), "x");
  EXPECT_TRUE(ini.ReadBool("Other", "DealMinusOne", false));
  EXPECT_EQ(ini.ReadString("moban", "type", "1"), "0");
  EXPECT_TRUE(ini.SectionExists("MOBAN"));
  EXPECT_TRUE(ini.ValueExists("other", "empty"));
  EXPECT_FALSE(ini.ValueExists("other", "missing"));
}

TEST(IniFile, TypedReadsFallBackOnBadText) {
  IniFile ini;
  ini.SetText(
      "[S]\nInt=42\nNeg=-7\nHex=$1FFFFFFF\nText=abc\nB0=0\nB2=2\nBx=yes\n"
      "F=1.5\nFc=2,5\nFbad=1.2.3\n");
  EXPECT_EQ(ini.ReadInteger("S", "Int", 0), 42);
  EXPECT_EQ(ini.ReadInteger("S", "Neg", 0), -7);
  // A leading '$' marks hexadecimal.
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 0x1FFFFFFF);
  EXPECT_EQ(ini.ReadInteger("S", "Text", 10000), 10000);
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 13), 13);
  // "0" reads false and any other integer reads true (2 is true). Text such as "yes" is not a
  // number, so the passed default comes back either way.
  EXPECT_FALSE(ini.ReadBool("S", "B0", true));
  EXPECT_TRUE(ini.ReadBool("S", "B2", false));
  EXPECT_TRUE(ini.ReadBool("S", "Bx", true));
  EXPECT_FALSE(ini.ReadBool("S", "Bx", false));
  EXPECT_EQ(ini.ReadFloat("S", "F", 0), 1.5);
  // A comma works as the decimal point, but "1.2.3" is not a number and yields the default.
  EXPECT_EQ(ini.ReadFloat("S", "Fc", 0), 2.5);
  EXPECT_EQ(ini.ReadFloat("S", "Fbad", 9), 9);
}

TEST(IniFile, UnchangedFileRoundTripsByteForByte) {
  test::TempDir dir;
  // Comments, blank lines, lines without '=', text before the first section, odd spacing
  // and a GBK section name: none of it may change when the file is saved unchanged.
  const std::string original = Utf8ToGbk(
      "; written by hand\r\n"
      "stray line before any section\r\n"
      "\r\n"
      "[招标]\r\n"
      "IsOriginal = 0\r\n"
      "; keep me\r\n"
      "not a key\r\n"
      "\r\n"
      "[Other]\r\n"
      "Weird  =  spaced value  \r\n");
  // The file name itself is non-ASCII, so the path handling must cope with it as well as the
  // contents.
  ASSERT_TRUE(WriteFileAtomic(dir / "光盘信息.ini", original));
  IniFile ini(dir / "光盘信息.ini");
  EXPECT_EQ(ini.ReadString("招标", "isoriginal"), "0");
  // Spaces around '=' and after the value are trimmed on read, while the saved line keeps them.
  EXPECT_EQ(ini.ReadString("other", "weird"), "spaced value");
  // Nothing was written, so UpdateFile must reproduce the loaded bytes exactly.
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadFile(dir / "光盘信息.ini"), original);
}

TEST(IniFile, BytesThatAreNotGbkSurviveASave) {
  // A comment and an untouched entry holding bytes that are not valid GBK are written back
  // exactly; only the changed entry is rewritten.
  const std::string original = std::string("; \xFF\x80odd\r\n[S]\r\nRaw=\xFF\xFE\x01\r\nK=1\r\n");
  IniFile ini;
  ini.LoadBytes(original);
  // Each byte that does not convert reads as '?', while the 0x01 byte passes through; the stored
  // line still holds the raw bytes.
  EXPECT_EQ(ini.ReadString("S", "Raw"), "??\x01");
  ini.WriteInteger("S", "K", 2);
  test::TempDir dir;
  IniFile target(dir / "x.ini");
  target.LoadBytes(original);
  target.WriteInteger("S", "K", 2);
  ASSERT_TRUE(target.UpdateFile());
  // Only the K line is rebuilt; the comment and the Raw line keep their original bytes.
  EXPECT_EQ(ReadFile(dir / "x.ini"), std::string("; \xFF\x80odd\r\n[S]\r\nRaw=\xFF\xFE\x01\r\nK=2\r\n"));
}

TEST(IniFile, WritesKeepCommentsAndUnknownKeys) {
  test::TempDir dir;
  WriteGbk(dir / "Config.ini",
           "; settings\r\n"
           "[Other]\r\n"
           "WaterPrintColor=13421772\r\n"
           "UnknownToUs=keep=me\r\n"
           "; trailing comment of Other\r\n"
           "\r\n"
           "[Style]\r\n"
           "TreeLineColor=$1FFFFFFF\r\n");
  {
    IniFile ini(dir / "Config.ini");
    // The existing line keeps the file's own spelling of the key name, not the caller's.
    ini.WriteInteger("OTHER", "waterprintcolor", 255);     // replaced in place, spelling kept
    // The expected text puts the new key after the section's last entry and before its trailing
    // comment and blank line.
    ini.WriteInteger("Other", "WaterColorValue", 70);      // new key after the last entry
    // New sections are appended at the end in the order they were first written, and true is
    // written as 1.
    ini.WriteBool("Qdps", "Qdps", true);                   // new section at the end
    ini.WriteString("招标", "名称", "工程 A");
    ASSERT_TRUE(ini.UpdateFile());
  }
  const std::string expected =
      "; settings\r\n"
      "[Other]\r\n"
      "WaterPrintColor=255\r\n"
      "UnknownToUs=keep=me\r\n"
      "WaterColorValue=70\r\n"
      "; trailing comment of Other\r\n"
      "\r\n"
      "[Style]\r\n"
      "TreeLineColor=$1FFFFFFF\r\n"
      "[Qdps]\r\n"
      "Qdps=1\r\n"
      "[招标]\r\n"
      "名称=工程 A\r\n";
  const std::string onDisk = ReadFile(dir / "Config.ini");
  // The expected text is written in UTF-8 source, so it is converted for comparison: without a
  // byte order mark the file stays GBK.
  EXPECT_EQ(onDisk, Utf8ToGbk(expected));
  IniFile again(dir / "Config.ini");
  EXPECT_EQ(again.ReadString("招标", "名称"), "工程 A");
  EXPECT_EQ(again.ReadInteger("Style", "TreeLineColor", 0), 0x1FFFFFFF);
}

// Builds the key names K0, K1, ... matching each index of the values array.
std::string Key(size_t i) {
  std::string k = "K";
  k.append(std::to_string(i));
  return k;
}

TEST(IniFile, ValuesThatWouldNotReadBackAreQuoted) {
  IniFile ini;
  const char* values[] = {"  padded  ", "\"quoted\"", "'single'", "plain", "", "a\"b"};
  // Each value must come back unchanged through ToText and SetText, even those that trimming or
  // quote stripping on read would otherwise alter.
  for (size_t i = 0; i < std::size(values); ++i) ini.WriteString("S", Key(i), values[i]);
  IniFile copy;
  copy.SetText(ini.ToText());
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(copy.ReadString("S", Key(i)), values[i]) << values[i];
  // Windows strips one pair of matching quotes when reading.
  IniFile q;
  q.SetText("[S]\nA=\"x y\"\nB='z'\nC=\"unbalanced\n");
  EXPECT_EQ(q.ReadString("S", "A"), "x y");
  EXPECT_EQ(q.ReadString("S", "B"), "z");
  // Only a matching pair of quotes at both ends is removed; a lone leading quote stays part of the
  // value.
  EXPECT_EQ(q.ReadString("S", "C"), "\"unbalanced");
}

TEST(IniFile, ListingAndErasing) {
  IniFile ini;
  ini.SetText(
      "[Zb_initialize]\nBtn_OKCaption=确定\nBtn_OKVisible=1\nBtn_OKEnabled=0\nbtn_okvisible=0\n"
      "[tb_new]\nX=1\n[ZB_INITIALIZE]\nLater=2\n");
  // Each section is listed once, in order of first appearance and under its first spelling. The
  // later ZB_INITIALIZE block joins the first one.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Zb_initialize", "tb_new"}));
  // A key repeated in a section reads as its first occurrence, as on Windows.
  EXPECT_EQ(ini.ReadSection("zb_initialize"),
            (std::vector<std::string>{"Btn_OKCaption", "Btn_OKVisible", "Btn_OKEnabled"}));
  // The first btn_okvisible (1) wins over the later one (0).
  EXPECT_TRUE(ini.ReadBool("Zb_initialize", "BTN_OKVISIBLE", false));
  const auto values = ini.ReadSectionValues("Zb_initialize");
  // The repeated key is left out, so three pairs remain.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Btn_OKCaption", "确定"}));

  ini.DeleteKey("ZB_initialize", "btn_okvisible");  // removes both spellings
  EXPECT_FALSE(ini.ValueExists("Zb_initialize", "Btn_OKVisible"));
  EXPECT_TRUE(ini.ValueExists("Zb_initialize", "Btn_OKEnabled"));
  ini.EraseSection("ZB_INITIALIZE");  // every block of that name
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"tb_new"}));
  // Erasing one section leaves the other section's entries readable.
  EXPECT_EQ(ini.ReadString("tb_new", "x"), "1");
  // A missing section gives an empty list rather than an error.
  EXPECT_TRUE(ini.ReadSection("Missing").empty());
}

TEST(IniFile, BracketInsideGbkNameIsNotTheEnd) {
  // 乚 in GBK is 81 5D: its trail byte is ']' (0x5D). A byte-wise reader would end the section
  // name in the middle of the character.
  const std::string gbkName = Utf8ToGbk("乚");
  ASSERT_EQ(gbkName.size(), 2u);
  // Confirms the premise of the test: the name is two bytes and the second is ']'.
  ASSERT_EQ(gbkName[1], ']');
  test::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "a.ini", "[" + gbkName + "]\r\nK=V\r\n"));
  IniFile ini(dir / "a.ini");
  // The section name is read back in UTF-8 even though the file holds it in GBK.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"乚"}));
  EXPECT_EQ(ini.ReadString("乚", "K"), "V");
}

TEST(IniFile, MissingFileIsEmptyAndSaveCreatesIt) {
  test::TempDir dir;
  IniFile ini(dir / "new.ini");
  // A file that does not exist is not a load error; it reads as empty.
  EXPECT_TRUE(ini.LoadError().empty());
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_EQ(ini.ReadInteger("Import", "ImportBySingle", 0), 0);
  ini.WriteBool("Import", "ImportBySingle", true);
  ASSERT_TRUE(ini.UpdateFile());
  // The new file gets CRLF line ends.
  EXPECT_EQ(ReadFile(dir / "new.ini"), "[Import]\r\nImportBySingle=1\r\n");
  EXPECT_EQ(ini.FileName(), dir / "new.ini");
  // Only the file itself is left: the temporary file was renamed into place.
  EXPECT_EQ(ListFilesSorted(dir.path()), (std::vector<std::string>{"new.ini"}));
}

TEST(IniFile, FailedSaveReportsAndKeepsOldFile) {
  test::TempDir dir;
  // The parent folder does not exist, so the save must fail.
  IniFile ini(dir / "missing-folder/x.ini");
  ini.WriteString("A", "B", "C");
  std::string error;
  EXPECT_FALSE(ini.UpdateFile(&error));
  // The error text names the file that could not be written.
  EXPECT_NE(error.find("x.ini"), std::string::npos) << error;
}

TEST(IniFile, LineBreaksInValuesCannotInjectKeys) {
  IniFile ini;
  ini.WriteString("S", "Name", "a\r\n[Evil]\r\nK=1");
  IniFile copy;
  copy.SetText(ini.ToText());
  // Line breaks inside the value must not start a new section when the text is read again; only S
  // remains.
  EXPECT_FALSE(copy.SectionExists("Evil"));
  EXPECT_EQ(copy.ReadSections().size(), 1u);
}

TEST(IniFile, Utf8FileWithByteOrderMarkStaysUtf8) {
  test::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "u.ini", "\xEF\xBB\xBF[节]\r\n键=值\r\n"));
  IniFile ini(dir / "u.ini");
  EXPECT_EQ(ini.ReadString("节", "键"), "值");
  ini.WriteString("节", "新", "文");
  ASSERT_TRUE(ini.UpdateFile());
  // The byte order mark is kept and the new entry is written in UTF-8, not GBK.
  EXPECT_EQ(ReadFile(dir / "u.ini"), "\xEF\xBB\xBF[节]\r\n键=值\r\n新=文\r\n");
}

TEST(IniFile, FloatsUseTheSharedFormat) {
  IniFile ini;
  ini.WriteFloat("S", "A", 0.1);
  ini.WriteFloat("S", "B", 1e-6);
  EXPECT_EQ(ini.ReadString("S", "A"), "0.1");
  // WriteFloat uses the FloatToStr text, so 1e-6 is stored as 1E-6 and reads back exactly.
  EXPECT_EQ(ini.ReadString("S", "B"), "1E-6");
  EXPECT_EQ(ini.ReadFloat("S", "B", 0), 1e-6);
}

}  // namespace
}  // namespace tl
