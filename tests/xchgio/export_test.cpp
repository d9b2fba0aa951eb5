// The written interchange file: what WithoutBidder leaves out, the parent codes of bill rows,
// the progress form, the publisher version test, what a killed export leaves.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/xchgio/xchg_fixture.h"

namespace tl::xchg_test {
namespace {

// One element as it was read back: its tag and its attributes in the order the file lists them, so
// tests can check attribute order as well as presence.
struct TElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
};

// The file's elements in document order with their attributes (values in UTF-8).
std::vector<TElement> Elements(const std::string& file) {
  std::vector<TElement> out;
  // XML_PARSE_NONET keeps the parser from fetching anything over the network while it reads the
  // exported file.
  xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
  // A file that does not parse is recorded as a test failure and yields an empty list, so the
  // callers' loops simply find no elements.
  EXPECT_NE(doc, nullptr) << file;
  if (!doc) return out;
  std::vector<xmlNodePtr> stack = {xmlDocGetRootElement(doc)};
  // Pre-order walk.
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
    // Text, comment and other non-element nodes are skipped, so the result holds only elements,
    // each listed before its children.
    if (n->type != XML_ELEMENT_NODE) return;
    TElement e{reinterpret_cast<const char*>(n->name), {}};
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      // xmlNodeListGetString joins the attribute's text children with entities substituted (the
      // final 1), so each value comes back unescaped in UTF-8; the buffer belongs to the caller
      // and is released right after it is copied into a std::string.
      xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
      e.attrs.emplace_back(reinterpret_cast<const char*>(a->name),
                           v ? reinterpret_cast<const char*>(v) : "");
      xmlFree(v);
    }
    out.push_back(std::move(e));
    for (xmlNodePtr c = n->children; c; c = c->next) walk(c);
  };
  walk(stack[0]);
  // The document can be freed here because every name and value has already been copied into
  // std::string.
  xmlFreeDoc(doc);
  return out;
}

// Only the attribute names, in file order, for comparison with a rule's expected list.
std::vector<std::string> Names(const TElement& e) {
  std::vector<std::string> n;
  for (auto& [k, v] : e.attrs) n.push_back(k);
  return n;
}

// Returns "<missing>" rather than an empty string, so a test can tell an absent attribute from one
// written with an empty value; for example, Attr(e, "Schema") == "" shows that Schema is present
// and empty.
std::string Attr(const TElement& e, const std::string& name) {
  for (auto& [k, v] : e.attrs)
    if (k == name) return v;
  return "<missing>";
}

// Splits on spaces and drops empty pieces: "Je Fl" gives {"Je", "Fl"}, and "" gives nothing
// because the first character is already '\0' while cur is empty.
std::vector<std::string> Split(const char* list) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* c = list;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*c) break;
    } else {
      cur += *c;
    }
  }
  return out;
}

// Each element's attributes in order, and those left out without the bidder.
struct TAttrRule {
  // The tag, or a tag plus "Sub" as produced by RuleName.
  const char* element;
  // Every attribute in the exact order it must appear when the bidder is included.
  const char* all;
  // The subset of all that must be absent when exporting without the bidder.
  const char* omitted;
};
const TAttrRule kRules[] = {
    {"Data", "Schema Version", ""},
    {"Gcxx", "Jybm Xmbm Gcmc Bh Zbrm Zbrmc Bzsm Gcbj Xmfzr Gqyq Zlyq Tbrm Tbrmc Tbbzr Tbsj Tbfdr",
     "Gcbj Xmfzr Gqyq Zlyq Tbrm Tbrmc Tbbzr Tbsj Tbfdr"},
    {"Dwgc", "Xh Mc Je Bz", "Je"},
    {"Zygc", "Xh Lx Mc Je Bz", "Je"},
    {"Fyhz", "Xh Mc Dm Jsjs Je Fl Bz", "Je Fl"},
    {"Fbfx",
     "Xh Bj Wybm Gsbm Lx Xmbm Xmmc Xmtz Dw Gcl Bz Djsx Djxx Dj Hj Zdj Dj_rgf Dj_clf Dj_jxf "
     "Dj_glf Dj_lr Dj_fxf Rgf Jxf",
     "Dj Hj Zdj Dj_rgf Dj_clf Dj_jxf Dj_glf Dj_lr Dj_fxf Rgf Jxf"},
    {"FbfxSub", "Xh Wybm Gsbm Lx Xmbm Xmmc Dw Gcl Dj Hj Bz", ""},
    {"Jscs",
     "Xh Bj Wybm Gsbm Lx Xmbm Xmmc Xmtz Dw Gcl Bz Dj Hj Zdj Dj_rgf Dj_clf Dj_jxf Dj_glf Dj_lr "
     "Dj_fxf Rgf Jxf",
     "Dj Hj Zdj Dj_rgf Dj_clf Dj_jxf Dj_glf Dj_lr Dj_fxf Rgf Jxf"},
    {"JscsSub", "Xh Wybm Gsbm Lx Xmbm Xmmc Dw Gcl Dj Hj Bz", ""},
    {"Zzcs", "Xh Lx Xmmc Jsjs Fl Je", "Fl Je"},
    {"Qtxm", "Xh Fydm Xmmc Dw Je Bz", ""},
    {"Zlje", "Xh Xmmc Dw Je Bz", ""},
    {"Clzg", "Xh Mc Ggxx Dw Dj Bz", ""},
    {"Gczg", "Xh Mc Nr Dj Bz", ""},
    {"Jrg", "Xh Lx Mc Dw Sl Dj Hj", "Dj Hj"},
    {"Zcb", "Xh Mc Xmjz Fwnr Fl Je", "Fl Je"},
    {"Gr", "Xh Bm Mc Dw Sl Dj Hj", ""},
    {"Cl", "Xh Bj Bm Mc Ggxx Dw Sl Dj Hj Bz", ""},
    {"Jx", "Xh Bm Mc Dw Sl Dj Hj", ""},
    {"Csxmfx", "Xh Mc Dw Dm Sl Dj Hj Bz", "Sl Dj Hj Bz"},
};

std::string RuleName(const TElement& e) {
  // A bill row whose Lx has four characters is checked against its Sub rule: Lx "1200" gives
  // "FbfxSub" and "10" stays "Fbfx"; a missing Lx reads as "<missing>", which has nine characters,
  // so it is not a Sub row.
  if ((e.name == "Fbfx" || e.name == "Jscs") && Attr(e, "Lx").size() == 4) return e.name + "Sub";
  return e.name;
}

TEST_F(XchgLibTest, WithoutBidderLeavesOutExactlyTheMarkedAttributes) {
  WriteIni("[Export]\nProject_A=1\n");
  // Each pass builds a fresh sample project and checks every element of its file against the same
  // rules.
  for (bool without : {false, true}) {
    SCOPED_TRACE(without ? "without bidder" : "with bidder");
    IPtr<TMemProvider> p = SampleProject();
    const std::string file = root_ + "out.xml";
    ASSERT_EQ(Export(p, file, without), kXchgOk);
    std::map<std::string, int> seen;
    for (const TElement& e : Elements(file)) {
      // Any element whose name contains "Collector" is a wrapper that must carry no attributes,
      // and it is not looked up in kRules.
      if (e.name.find("Collector") != std::string::npos) {
        EXPECT_TRUE(e.attrs.empty()) << e.name;
        continue;
      }
      std::string rule = RuleName(e);
      ++seen[rule];
      const TAttrRule* r = nullptr;
      for (const TAttrRule& k : kRules)
        if (rule == k.element) r = &k;
      // Fails the test at the first tag that has no rule, so an unexpected element cannot slip
      // through.
      ASSERT_NE(r, nullptr) << "unexpected element " << e.name;
      std::vector<std::string> want;
      std::vector<std::string> omitted = Split(r->omitted);
      // want keeps the order of all and, when without is set, drops the omitted names; for Dwgc,
      // "Xh Mc Je Bz" minus "Je" gives {Xh, Mc, Bz}. Because the comparison is exact, an extra,
      // missing or reordered attribute fails.
      for (const std::string& a : Split(r->all))
        if (!without || std::find(omitted.begin(), omitted.end(), a) == omitted.end())
          want.push_back(a);
      EXPECT_EQ(Names(e), want) << rule;
    }
    // Sub-item rows are bidder data as a whole: none are written, and none are asked for.
    EXPECT_EQ(seen["FbfxSub"], without ? 0 : 3 * 2);
    EXPECT_EQ(seen["JscsSub"], without ? 0 : 3 * 1);
    // seen is counted by rule name, so sub-item rows are tallied apart from their bill rows; the
    // Fbfx and Csxmfx counts must be the same in both passes.
    EXPECT_EQ(seen["Fbfx"], 3 * 3);
    EXPECT_EQ(seen["Csxmfx"], 2);
    bool askedSubItems = false;
    // The provider records every call by name. Any call containing "_Zmrcj" counts as asking for
    // sub-item rows, which may happen only when the bidder is included.
    for (const std::string& c : p->Calls) askedSubItems |= c.find("_Zmrcj") != std::string::npos;
    EXPECT_EQ(askedSubItems, !without);
  }
}

TEST_F(XchgLibTest, ProjectLevelMeasuresOnlyWithTheSetting) {
  IPtr<TMemProvider> p = SampleProject();
  const std::string file = root_ + "out.xml";
  ASSERT_EQ(Export(p, file, false), kXchgOk);  // no XchgIO.ini: every switch off
  auto elements = Elements(file);
  ASSERT_FALSE(elements.empty());
  // Schema is written even when empty (otherwise Attr would return "<missing>"), and Version is
  // always 1.0.
  EXPECT_EQ(Attr(elements[0], "Schema"), "");
  EXPECT_EQ(Attr(elements[0], "Version"), "1.0");
  // Without the setting, the file has no ZtgcCollector element and the provider is never asked for
  // GetProject_AWHL(0).
  for (const TElement& e : elements) EXPECT_NE(e.name, "ZtgcCollector");
  for (const std::string& c : p->Calls) EXPECT_NE(c, "GetProject_AWHL(0)");
}

// Bill rows of the given types; returns each row's Gsbm as the index of the row it names
// (-1 for none) in FbfxCollector and in JscsCollector.
std::pair<std::vector<int>, std::vector<int>> Parents(
    XchgLibTest* t, const std::string& root, std::vector<int32_t> types,
    const std::function<int32_t(IPtr<TMemProvider>&, const std::string&)>& run) {
  // A minimal host: one unit (1000) holding one specialty project (1001), with identical rows in
  // its Fbfx and Jscs tables so the two collectors' parent rules can be compared on the same
  // input.
  IPtr<TMemProvider> p(new TMemProvider);
  p->Put("GetMonomial", 0,
         Table({"Handle", "UID", "Mc", "Je", "Bz"}, {{1000, Guid(1), "u", 1.0, ""}}));
  p->Put("GetSingle", 1000,
         Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"}, {{1001, Guid(2), 1, "s", 1.0, ""}}));
  std::vector<std::vector<Value>> rows;
  // Row i gets handle 10010001+i, UID Guid(100+i) and the level types[i] in Lx; the UID offset is
  // what lets each Gsbm be mapped back to a row index below.
  for (size_t i = 0; i < types.size(); ++i)
    rows.push_back(
        {static_cast<int32_t>(10010001 + i), Guid(100 + static_cast<int>(i)), "", types[i]});
  p->Put("GetSingle_Fbfx", 1001, Table({"Handle", "UID", "Tx", "Lx"}, rows));
  p->Put("GetSingle_Jscs", 1001, Table({"Handle", "UID", "Tx", "Lx"}, rows));
  const std::string file = root + "levels.xml";
  EXPECT_EQ(run(p, file), kXchgOk);
  std::pair<std::vector<int>, std::vector<int>> out;
  for (const TElement& e : Elements(file)) {
    if (e.name != "Fbfx" && e.name != "Jscs") continue;
    std::string g = Attr(e, "Gsbm");
    int idx = -1;
    // Gsbm is turned back into the index of the row whose UID it equals; an empty Gsbm stays -1,
    // and any other unknown value fails the EXPECT on the next line.
    for (size_t i = 0; i < types.size(); ++i)
      if (g == Guid(100 + static_cast<int>(i))) idx = static_cast<int>(i);
    EXPECT_TRUE(idx >= 0 || g.empty()) << g;
    (e.name == "Fbfx" ? out.first : out.second).push_back(idx);
  }
  (void)t;
  return out;
}

TEST_F(XchgLibTest, ParentCodesFollowTheLevelsOfEachCollector) {
  struct Case {
    std::vector<int32_t> types;
    std::vector<int> fbfx, jscs;
  };
  // Reading the first case: for types {2, 8, 10, 3, 8}, row 0 has no parent, row 1 names row 0,
  // row 2 names row 1, row 3 names row 0 again and row 4 names row 3, in both collectors.
  const Case cases[] = {
      {{2, 8, 10, 3, 8}, {-1, 0, 1, 0, 3}, {-1, 0, 1, 0, 3}},
      // Storing the type-2 row empties the deeper slots in bill items only.
      {{8, 2, 10}, {-1, -1, 1}, {-1, -1, 0}},
      {{1, 8}, {-1, -1}, {-1, -1}},
      // A row without a level empties every slot in bill items, and changes nothing in measures.
      {{2, 8, 6, 10}, {-1, 0, -1, -1}, {-1, 0, -1, 1}},
  };
  // Export is a fixture member while Parents is a free function, so the export is passed in as a
  // callable that captures this.
  auto run = [this](IPtr<TMemProvider>& p, const std::string& file) {
    return Export(p, file, false);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.types));
    auto [fbfx, jscs] = Parents(this, root_, c.types, run);
    EXPECT_EQ(fbfx, c.fbfx);
    EXPECT_EQ(jscs, c.jscs);
  }
}

TEST_F(XchgLibTest, BillRowValuesWithRulesOfTheirOwn) {
  IPtr<TMemProvider> p(new TMemProvider);
  p->Put("GetMonomial", 0,
         Table({"Handle", "UID", "Mc", "Je", "Bz"}, {{1000, Guid(1), "u", 1.0, ""}}));
  p->Put("GetSingle", 1000,
         Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"}, {{1001, Guid(2), 3, "s", 1.0, ""}}));
  // Three rows exercise the values with special rules: Bj as text, false and true; Djsx and Djxx
  // as -1, 0, 12.5 and null; and a UID given in lower case.
  p->Put("GetSingle_Fbfx", 1001,
         Table({"Handle", "UID", "Tx", "Bj", "Lx", "Djsx", "Djxx"},
               {{10010001, Guid(3), "特项", true, 10, -1.0, 0.0},
                {10010002, Guid(4), "", false, 10, 12.5, -1.0},
                {10010003, "{00000005-0000-4000-8000-00000000000a}", Value::Null(), true, 10,
                 Value::Null(), Value::Null()}}));
  const std::string file = root_ + "rules.xml";
  ASSERT_EQ(Export(p, file, false), kXchgOk);
  std::vector<TElement> rows;
  for (const TElement& e : Elements(file)) {
    if (e.name == "Fbfx") rows.push_back(e);
    if (e.name == "Zygc") {
      // The specialty project's Lx value 3 is written as "Zy_3".
      EXPECT_EQ(Attr(e, "Lx"), "Zy_3");
    }
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Attr(rows[0], "Bj"), "特项");
  EXPECT_EQ(Attr(rows[0], "Djsx"), "");
  // Across rows 0 and 1, -1 is written as an empty value while 0 is kept as "0".
  EXPECT_EQ(Attr(rows[0], "Djxx"), "0");
  EXPECT_EQ(Attr(rows[1], "Bj"), "False");
  EXPECT_EQ(Attr(rows[1], "Djsx"), "12.5");
  EXPECT_EQ(Attr(rows[1], "Djxx"), "");
  // A boolean Bj is written as "True" or "False", while a text Bj (row 0) passes through
  // unchanged.
  EXPECT_EQ(Attr(rows[2], "Bj"), "True");
  // Wybm is the host's UID as given; the parent codes use the upper-case canonical form.
  EXPECT_EQ(Attr(rows[2], "Wybm"), "{00000005-0000-4000-8000-00000000000a}");
}

TEST_F(XchgLibTest, ABillRowWithoutAGuidStopsTheExportAndLeavesNoFile) {
  IPtr<TMemProvider> p = SampleProject();
  // Throws if the sample project has no such table, which fails the test. Row 1's UID is replaced
  // with text that cannot be parsed as a GUID.
  MemTable& fbfx = p->Tables.at({"GetSingle_Fbfx", 1002});
  fbfx.Set(1, "UID", Value("not-a-guid"));
  const std::string file = root_ + "broken.xml";
  // The file exists before the export, so the test can check that a failed export neither replaces
  // nor truncates it.
  ASSERT_TRUE(WriteFileAtomic(file, "old content"));
  std::string msg;
  EXPECT_EQ(Export(p, file, false, &msg), kXchgFailed);
  EXPECT_NE(msg.find("not-a-guid"), std::string::npos) << msg;
  // The old file stays as it was and no temporary file is left beside it.
  std::string text;
  ASSERT_TRUE(ReadWholeFile(file, text));
  EXPECT_EQ(text, "old content");
  size_t files = 0;
  // Only regular files in root_ are counted; a leftover temporary file would raise the count to 2.
  for (auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// The export's progress form, as the host's form would see it.
struct TProgressLog : IXchgProgress {
  std::vector<std::string> calls;
  void Start(const char* caption, int32_t total) override {
    calls.push_back(std::string("Start ") + caption + " " + std::to_string(total));
  }
  void Advance(int32_t parts) override { calls.push_back("Advance " + std::to_string(parts)); }
  void SetPercent(int32_t percent) override {
    calls.push_back("SetPercent " + std::to_string(percent));
  }
  void Finish() override { calls.push_back("Finish"); }
};

TEST_F(XchgLibTest, ProgressFormSharesByUnitAndSpecialty) {
  TProgressLog log;
  options_.Progress = &log;
  IPtr<TMemProvider> p = SampleProject();  // units of 2 and 1 specialty projects
  ASSERT_EQ(Export(p, root_ + "p.xml", false), kXchgOk);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"Start 正在导出数据。。。 100", "Advance 26", "Advance 26",
                                      "Advance 51", "SetPercent 100", "Finish"}));
  // No unit projects: the form runs full and closes once.
  log.calls.clear();
  // A provider with no tables, so there are no unit projects to share the progress between.
  IPtr<TMemProvider> empty(new TMemProvider);
  ASSERT_EQ(Export(empty, root_ + "e.xml", false), kXchgOk);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"Start 正在导出数据。。。 100", "Advance 101", "Finish"}));
  auto elements = Elements(root_ + "e.xml");
  // The file holds just three elements, with the empty DwgcCollector last.
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[2].name, "DwgcCollector");
}

TEST_F(XchgLibTest, PublisherVersionBelowOneIsRefused) {
  IPtr<TMemProvider> p = SampleProject();
  // Publishes the same provider but reports version 0.9.
  IPtr<IDataPublish> old(new TMemPublisher(p, 0.9f));
  const std::string file = root_ + "v.xml";
  std::string msg;
  EXPECT_EQ(Export(old.get(), file, false, &msg), kXchgFailed);
  EXPECT_EQ(msg, "DataPublish's version must greater than 1.0");
  EXPECT_FALSE(std::filesystem::exists(file));
  // The version is checked before any table is queried, so the provider records no calls and no
  // file is created.
  EXPECT_TRUE(p->Calls.empty());

  ASSERT_EQ(Export(p, file, false), kXchgOk);  // exactly 1.0 is accepted
  IPtr<I_Exterior_1_0> reader;
  // Importing through the 0.9 publisher returns kXchgRefused, whereas the refused export above
  // returns kXchgFailed.
  EXPECT_EQ(Import(old.get(), file, reader, &msg), kXchgRefused);
  EXPECT_EQ(msg, "数据版本不匹配");
  EXPECT_EQ(TempFolders(), 0u);
}

}  // namespace
}  // namespace tl::xchg_test

namespace tl::xchg_test {
namespace {

TEST_F(XchgLibTest, SingleSpecialtyExportWritesTheFirstOfferedOnly) {
  // ImportBySingle switches the export to a single specialty project, and the Schema value must
  // appear on Data.
  WriteIni("[Import]\nImportBySingle=1\n[Schema]\nSchema=路桥\n");
  IPtr<TMemProvider> p(new TMemProvider);
  // Both rows sit under key -1; only the first is written.
  p->Put("GetSingle", -1,
         Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"},
               {{1, Guid(1), 2, "第一", 10.0, ""}, {2, Guid(2), 3, "第二", 20.0, ""}}));
  const std::string file = root_ + "s.xml";
  ASSERT_EQ(Export(p, file, true), kXchgOk);
  std::vector<TElement> elements = Elements(file);
  ASSERT_GE(elements.size(), 2u);
  EXPECT_EQ(Attr(elements[0], "Schema"), "路桥");
  EXPECT_EQ(elements[1].name, "Zygc");
  // Exported without the bidder, so Je is left out, as kRules gives for Zygc.
  EXPECT_EQ(Names(elements[1]), (std::vector<std::string>{"Xh", "Lx", "Mc", "Bz"}));
  EXPECT_EQ(Attr(elements[1], "Xh"), "1");
  EXPECT_EQ(Attr(elements[1], "Mc"), "第一");
  size_t specialties = 0;
  for (const TElement& e : elements) specialties += e.name == "Zygc";
  EXPECT_EQ(specialties, 1u);
  // Every table was asked for the focused specialty project (-1).
  for (const std::string& c : p->Calls) EXPECT_NE(c.find("(-1)"), std::string::npos) << c;

  // With nothing focused, Data stays empty.
  IPtr<TMemProvider> none(new TMemProvider);
  ASSERT_EQ(Export(none, file, false), kXchgOk);
  // With nothing found under -1, the file holds only the Data element.
  EXPECT_EQ(Elements(file).size(), 1u);
}

}  // namespace
}  // namespace tl::xchg_test

namespace tl::xchg_test {
namespace {

TEST_F(XchgLibTest, FileBytesAreGbkWithTheDeclarationAndEscapes) {
  IPtr<TMemProvider> p = SampleProject("甲\"<&>\n😀");
  const std::string file = root_ + "bytes.xml";
  ASSERT_EQ(Export(p, file, false), kXchgOk);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(file, bytes));
  // The first line, up to and including its '\n', must be exactly this declaration, ending in
  // "\r\n".
  EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1),
            "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\r\n");
  // The unit's name as GBK bytes, markup and line break as references, the emoji (not in GBK)
  // as a character reference.
  const std::string want =
      "Mc=\"" + Utf8ToGbk("甲") + "&quot;&lt;&amp;&gt;&#10;&#x1F600;" + Utf8ToGbk("一号楼") + "\"";
  EXPECT_NE(bytes.find(want), std::string::npos);
}

}  // namespace
}  // namespace tl::xchg_test

namespace tl::xchg_test {
namespace {

TEST_F(XchgLibTest, ExportReplacesAFileKeepingItsMode) {
  const std::string file = root_ + "keep.xml";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  // A mode other than the default, so the check below shows that the replacement copied it.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(Export(SampleProject(), file, false), kXchgOk);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A size above 1000 bytes shows that the contents were replaced, not just the three-byte "old".
  EXPECT_GT(st.st_size, 1000);
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left beside it
}

}  // namespace
}  // namespace tl::xchg_test

namespace tl::xchg_test {
namespace {

// Stops the export it reports on at its first advance: tells `ready` and waits to be killed.
struct TStopAtFirstAdvance : IXchgProgress {
  // The write end of the pipe, set by the child before the export starts.
  int ready = -1;
  void Start(const char*, int32_t) override {}
  // Writes one byte and then pauses forever, so the process is killed mid-export while its
  // temporary file is still open.
  void Advance(int32_t) override {
    (void)!::write(ready, "r", 1);
    for (;;) ::pause();
  }
  void SetPercent(int32_t) override {}
  void Finish() override {}
};

// An export killed while it writes leaves its half file beside the user's file, named as every
// whole-file write of the program names its temporary file (".接口库.XML." + 12 hex digits +
// ".tmp"); the earlier file stays as it was, and the next finished export of the file removes the
// half file: nothing is left beside the new file.
TEST_F(XchgLibTest, AKilledExportLeavesNothingOnceTheNextOneFinishes) {
  const std::string file = root_ + "接口库.XML";
  ASSERT_TRUE(WriteFileAtomic(file, "the export handed over last week"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Flushes stdio buffers before fork, so output already buffered is not written a second time by
  // the child.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // In the child, the export blocks inside Advance until it is killed; _exit skips the test
  // framework's and static destructors if it is ever reached.
  if (child == 0) {
    TStopAtFirstAdvance stop;
    stop.ready = ready[1];
    options_.Progress = &stop;
    Export(SampleProject(), file, false);
    ::_exit(0);
  }
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the export did not get under way";
  ::close(ready[0]);
  // SIGKILL leaves the export no chance to clean up; waitpid reaps the child so the directory is
  // no longer changing when it is listed.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);

  auto besideTheFile = [&] {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(root_))
      if (e.is_regular_file() && e.path().filename() != "接口库.XML")
        names.push_back(e.path().filename().string());
    return names;
  };
  const std::vector<std::string> left = besideTheFile();
  ASSERT_EQ(left.size(), 1u) << "the killed export left no half file";
  const std::string& half = left[0];
  const std::string head = ".接口库.XML.";
  // head.size() counts UTF-8 bytes, so the expected length in bytes is the prefix plus 12 hex
  // digits plus the four bytes of ".tmp".
  ASSERT_EQ(half.size(), head.size() + 12 + 4) << half;
  EXPECT_EQ(half.compare(0, head.size(), head), 0) << half;
  EXPECT_EQ(half.substr(half.size() - 4), ".tmp") << half;
  // Only lower-case hex digits are allowed.
  for (char c : half.substr(head.size(), 12))
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << half;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(file, text));
  EXPECT_EQ(text, "the export handed over last week");

  ASSERT_EQ(Export(SampleProject(), file, false), kXchgOk);
  EXPECT_EQ(besideTheFile(), std::vector<std::string>{});
  ASSERT_TRUE(ReadWholeFile(file, text));
  // rfind with position 0 tests whether the file starts with "<?xml", showing the new export
  // replaced the old text.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
}

}  // namespace
}  // namespace tl::xchg_test
