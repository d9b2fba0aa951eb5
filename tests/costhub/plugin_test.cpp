// The budget-data library through its exports, loaded with dlopen as the program loads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "costhub/costhub_intf.h"
#include "costhub_fixture.h"
#include "tenderloom/base/dyn_lib.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Bill;
using test::G;
using test::Link;
using test::Res;
using test::XNode;

class CostHubPlugin : public ::testing::Test {
 protected:
  CostHubPlugin() {
    dir = ::testing::TempDir() + "/costhub_plugin_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_TRUE(lib.Load(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll")) << lib.error();
    single = reinterpret_cast<TGetSingleProjectImpl>(lib.Symbol("GetSingleProjectImpl"));
    budget = reinterpret_cast<TGetBudgetProjectImpl>(lib.Symbol("GetBudgetProjectImpl"));
  }
  ~CostHubPlugin() override { fs::remove_all(dir); }

  IPtr<ISingleProject> Open(const XNode& doc, const std::string& name = "doc.xml") {
    test::WriteXml(dir + name, doc);
    return OpenFile(dir + name);
  }
  IPtr<ISingleProject> OpenFile(const std::string& path) {
    ISingleProject* raw = nullptr;
    char msg[256];
    EXPECT_EQ(single(&raw, path.c_str(), msg, sizeof msg), S_OK) << msg;
    return IPtr<ISingleProject>::Adopt(raw);
  }
  static std::string Text(IQnEntity* e, const char* name) {
    Value v;
    e->GetValue(name, v);
    return v.IsEmptyOrNull() ? "" : v.AsText();
  }
  static std::string CurrentText(IQnEntityTable* t, const char* name) {
    IPtr<IQnEntity> cur;
    t->GetCurrent(cur);
    return cur ? Text(cur.get(), name) : "nil";
  }

  std::string dir;
  DynLib lib;
  TGetSingleProjectImpl single = nullptr;
  TGetBudgetProjectImpl budget = nullptr;
};

TEST_F(CostHubPlugin, ExportsAreFoundByName) {
  ASSERT_NE(single, nullptr);
  ASSERT_NE(budget, nullptr);
}

TEST_F(CostHubPlugin, MissingFileGivesAnEmptyDocument) {
  IPtr<ISingleProject> p = OpenFile(dir + "nothing.xml");
  ASSERT_TRUE(p);
  IPtr<IQDTable> qd;
  p->GetQD("FBFX", qd);
  EXPECT_FALSE(qd);
  double fee = 7;
  EXPECT_EQ(p->GetFeeValue(nullptr, "gf", fee), S_OK);
  EXPECT_EQ(fee, 0);
  std::string m = "x";
  p->GetMessage(m);
  EXPECT_EQ(m, "");
}

TEST_F(CostHubPlugin, DamagedDocumentFailsWithTheReadersMessage) {
  std::ofstream(dir + "bad.xml") << "<SingleProject><QD Tag=\"FBFX\">";
  ISingleProject* raw = reinterpret_cast<ISingleProject*>(1);
  char msg[256];
  EXPECT_EQ(single(&raw, (dir + "bad.xml").c_str(), msg, sizeof msg), E_FAIL);
  EXPECT_EQ(raw, nullptr);
  EXPECT_STRNE(msg, "");
}

TEST_F(CostHubPlugin, UnknownRootGivesAnEmptyDocument) {
  IPtr<ISingleProject> p = Open(XNode("Nothing", {}, {XNode("QD", {{"Tag", "FBFX"}})}));
  IPtr<IQDTable> qd;
  p->GetQD("FBFX", qd);
  EXPECT_FALSE(qd);
}

TEST_F(CostHubPlugin, GbkTextUnderUtf8DeclarationReadsBack) {
  IPtr<ISingleProject> p = Open(test::FullSingleDocument());
  Value v;
  p->GetValue("name", v);
  EXPECT_EQ(v.AsText(), "土建工程");
  p->GetValue("ZY", v);
  EXPECT_EQ(v.AsText(), "1");
}

TEST_F(CostHubPlugin, TagLookupTrimsAndIgnoresCaseOfTheKeyOnly) {
  XNode doc("SingleProject");
  doc.Add(XNode("QD", {{"Tag", "FBFX "}}, {Bill(G(1), 3, "a", "blank")}));
  doc.Add(XNode("QD", {{"Tag", "FBFX"}}, {Bill(G(2), 3, "b", "first")}));
  doc.Add(XNode("QD", {{"Tag", "fbfx"}}, {Bill(G(3), 3, "c", "second")}));
  IPtr<ISingleProject> p = Open(doc);
  IPtr<IQDTable> qd;
  p->GetQD(" fbfx ", qd);
  ASSERT_TRUE(qd);
  qd->First();
  EXPECT_EQ(CurrentText(qd.get(), "name"), "first");
  IPtr<IQFBTable> none;
  p->GetQFB("FBFX", none);  // another class
  EXPECT_FALSE(none);
}

TEST_F(CostHubPlugin, BillTableWalksRowsOnlyAndCountsThem) {
  IPtr<ISingleProject> p = Open(test::FullSingleDocument());
  IPtr<IQDTable> qd;
  p->GetQD("FBFX", qd);
  ASSERT_TRUE(qd);
  std::vector<std::string> codes;
  for (qd->First(); !qd->Eof(); qd->Next()) codes.push_back(CurrentText(qd.get(), "code"));
  EXPECT_EQ(codes, (std::vector<std::string>{"0101", "010101001001", "010101002001"}));
  EXPECT_EQ(qd->GetRecordCount(), 3);
}

TEST_F(CostHubPlugin, DerivedBillKinds) {
  XNode doc("SingleProject");
  XNode& qd = doc.Add(XNode("QD", {{"Tag", "FBFX"}}));
  XNode& top = qd.Add(Bill(G(1), 2, "d1", "top"));
  XNode& mid = top.Add(Bill(G(2), 2, "d2", "mid"));
  mid.Add(Bill(G(3), 2, "d3", "deep"));
  mid.Add(Bill(G(4), 3, "b", "bill", {{"spec", "9"}}));
  const char* specs[] = {"1", "2", "3", "4", "5", "6", "7"};
  for (int i = 0; i < 7; ++i) mid.Add(Bill(G(10 + i), 5, "s", "sub", {{"spec", specs[i]}}));
  IPtr<ISingleProject> p = Open(doc);
  IPtr<IQDTable> t;
  p->GetQD("FBFX", t);
  std::vector<std::string> kinds;
  for (t->First(); !t->Eof(); t->Next()) kinds.push_back(CurrentText(t.get(), "dzpbnodetype"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"1", "2", "3", "8", "10", "30", "50", "70", "70", "90",
                                             "110"}));
}

TEST_F(CostHubPlugin, ResourceKindsAndFilters) {
  IPtr<ISingleProject> p = Open(test::FullSingleDocument());
  IPtr<IResourceTable> r;
  p->GetResources("glhz", 2, r);
  ASSERT_TRUE(r);
  std::vector<std::string> codes;
  for (r->First(); !r->Eof(); r->Next()) codes.push_back(CurrentText(r.get(), "code"));
  EXPECT_EQ(codes, (std::vector<std::string>{"C001", "C002"}));  // raw kinds 2 and 11
  EXPECT_EQ(r->GetRecordCount(), 1);                             // rows of raw kind 2
  // All resources: the kind-2 filter stays, the stored kind becomes 0.
  IPtr<IResourceTable> all;
  p->GetAllResources("GLHZ", all);
  EXPECT_EQ(all.get(), r.get());
  EXPECT_EQ(all->GetRecordCount(), 0);
  all->First();
  EXPECT_EQ(CurrentText(all.get(), "code"), "C001");
  // Raw 8 reads back as kind 1 with its raw kind kept; raw 4 reads back 2.
  p->GetResources("GLHZ", 1, r);
  r->Last();
  EXPECT_EQ(CurrentText(r.get(), "code"), "R001");
  IPtr<IResourceItem> item;
  p->GetResourceItem(5, item);
  ASSERT_TRUE(item);
  EXPECT_EQ(Text(item.get(), "nodetype"), "1");
  EXPECT_EQ(Text(item.get(), "InternalNodeType"), "8");
  p->GetResourceItem(6, item);
  EXPECT_EQ(Text(item.get(), "nodetype"), "2");
  // Kind 6: provisional prices, whatever the kind.
  p->GetResources("GLHZ", 6, r);
  r->First();
  EXPECT_EQ(CurrentText(r.get(), "code"), "C005");
  r->Next();
  EXPECT_TRUE(r->Eof());
}

TEST_F(CostHubPlugin, ResourceItemSearchStartsAtItsPosition) {
  XNode doc("SingleProject");
  doc.Add(XNode("Resource", {{"Tag", "GLHZ"}},
                {Res(1, 1, "a", "a", "1"), Res(4, 1, "b", "b", "1"), Res(2, 1, "c", "c", "1"),
                 Res(3, 1, "d", "d", "1")}));
  IPtr<ISingleProject> p = Open(doc);
  IPtr<IResourceItem> r;
  p->GetResourceItem(3, r);
  ASSERT_TRUE(r);
  EXPECT_EQ(Text(r.get(), "code"), "d");
  p->GetResourceItem(4, r);
  EXPECT_FALSE(r);
  p->GetResourceItem(5, r);
  EXPECT_FALSE(r);
  p->GetResourceItem(0, r);
  EXPECT_FALSE(r);
}

TEST_F(CostHubPlugin, ResourceLinksOfABillRow) {
  IPtr<ISingleProject> p = Open(test::FullSingleDocument());
  IPtr<IQDTable> t;
  p->GetQD("FBFX", t);
  t->First();
  t->Next();  // the bill row with three direct links
  IPtr<IQnEntity> row;
  t->GetCurrent(row);
  IPtr<IQD> qd = row.Query<IQD>();
  ASSERT_TRUE(qd);
  EXPECT_EQ(qd->GetResourceCount(), 3);
  IPtr<IZmglj> link;
  qd->GetResource(0, link);
  ASSERT_TRUE(link);
  EXPECT_EQ(Text(link.get(), "ResourceID"), "1");
  qd->GetResource(3, link);
  EXPECT_FALSE(link);
  t->Next();  // the row whose links sit in a list
  t->GetCurrent(row);
  qd = row.Query<IQD>();
  EXPECT_EQ(qd->GetResourceCount(), 2);
  qd->GetResource(1, link);
  ASSERT_TRUE(link);
  EXPECT_EQ(Text(link.get(), "ResourceID"), "4");
}

TEST_F(CostHubPlugin, CachedTablesAndFeeValues) {
  XNode doc = test::FullSingleDocument();
  doc.Add(XNode("GCXX", {{"Tag", "Second"}}, {XNode("GCXXItem", {{"Name", "second"}})}));
  IPtr<ISingleProject> p = Open(doc);
  IPtr<IQnEntityTable> info;
  p->GetProjectInfo(info);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info.Query<IGCXXTable>());
  info->First();
  EXPECT_EQ(CurrentText(info.get(), "Name"), "second");

  IPtr<IQDTable> t;
  p->GetQD("FBFX", t);
  t->First();
  t->Next();
  IPtr<IQnEntity> row;
  t->GetCurrent(row);
  double v = 0;
  EXPECT_EQ(p->GetFeeValue(row.get(), "rgf", v), S_OK);
  EXPECT_DOUBLE_EQ(v, 1.1);
  EXPECT_EQ(p->GetFeeValue(row.get(), "RGF", v), S_OK);  // the key is not lower-cased
  EXPECT_EQ(v, 0);
  EXPECT_EQ(p->GetFeeValue(row.get(), "gf", v), E_FAIL);  // f9 is empty: not a number
}

TEST_F(CostHubPlugin, UnknownElementsAndAttributesAreSkipped) {
  XNode doc("SingleProject");
  doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                {XNode("Strange", {}, {Bill(G(1), 3, "hidden", "x")}),
                 Bill(G(2), 3, "seen", "y", {{"nosuch", "1"}})}));
  IPtr<ISingleProject> p = Open(doc);
  IPtr<IQDTable> t;
  p->GetQD("FBFX", t);
  EXPECT_EQ(t->GetRecordCount(), 1);
  t->First();
  EXPECT_EQ(CurrentText(t.get(), "code"), "seen");
}

TEST_F(CostHubPlugin, HandlesKeepTheirDocumentAlive) {
  IPtr<IQDTable> t;
  {
    IPtr<ISingleProject> p = Open(test::FullSingleDocument());
    p->GetQD("FBFX", t);
  }  // the project interface is released; the table handle still holds the document
  ASSERT_TRUE(t);
  t->First();
  EXPECT_EQ(CurrentText(t.get(), "name"), "土石方工程");
  EXPECT_EQ(t->GetRecordCount(), 3);
}

class BudgetIndex : public CostHubPlugin {
 protected:
  IPtr<IBudgetProject> OpenIndex(const std::string& path) {
    IBudgetProject* raw = nullptr;
    char msg[256];
    EXPECT_EQ(budget(&raw, path.c_str(), msg, sizeof msg), S_OK) << msg;
    return IPtr<IBudgetProject>::Adopt(raw);
  }
  XNode Index() {
    XNode idx("BudgetProject",
              {{"Name", "示例项目"}, {"BudgetData", "whole.xml"}, {"TechMeasure", "tech.xml"}});
    XNode& g1 = idx.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}}));
    g1.Add(XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "u1/s1.xml"}}));
    g1.Add(XNode("BudgetItem", {{"Name", "安装"}, {"BudgetData", "u1/s2.xml"}}));
    XNode& g2 = idx.Add(XNode("BudgetGroup", {{"Name", "二号楼"}, {"BudgetData", "u2.xml"}}));
    g2.Add(XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "../outside.xml"}}));
    return idx;
  }
};

TEST_F(BudgetIndex, ItemsAndGroupsInDocumentOrder) {
  test::WriteXml(dir + "index.xml", Index());
  IPtr<IBudgetProject> p = OpenIndex(dir + "index.xml");
  std::string s;
  p->GetName(s);
  EXPECT_EQ(s, "示例项目");
  p->GetBudgetData(s);
  EXPECT_EQ(s, "whole.xml");
  p->GetTechMeasure(s);
  EXPECT_EQ(s, "tech.xml");
  IPtr<IBudgetItem> item;
  p->GetItem(0, item);
  EXPECT_FALSE(item);
  p->GetItem(1, item);  // inside the first group
  ASSERT_TRUE(item);
  EXPECT_EQ(Text(item.get(), "BudgetData"), "u1/s1.xml");
  p->GetItem(3, item);
  ASSERT_TRUE(item);
  EXPECT_EQ(Text(item.get(), "BudgetData"), "../outside.xml");
  p->GetItem(4, item);
  EXPECT_FALSE(item);
  IPtr<IBudgetGroup> group;
  p->GetGroup(0, group);
  EXPECT_FALSE(group);
  p->GetGroup(2, group);
  ASSERT_TRUE(group);
  EXPECT_EQ(Text(group.get(), "Name"), "二号楼");
  EXPECT_EQ(group->GetRecordCount(), 1);
  p->GetGroup(3, group);
  EXPECT_FALSE(group);
}

TEST_F(BudgetIndex, WholeProjectDocumentsAndTheirMessages) {
  test::WriteXml(dir + "index.xml", Index());
  test::WriteXml(dir + "whole.xml", test::FullSingleDocument());
  IPtr<IBudgetProject> p = OpenIndex(dir + "index.xml");
  IPtr<ISingleProject> whole;
  p->GetBudgetDataProject(whole);
  ASSERT_TRUE(whole);
  IPtr<ISingleProject> tech;
  p->GetTechMeasureProject(tech);
  EXPECT_FALSE(tech);
  std::string m;
  p->GetMessage(m);
  EXPECT_EQ(m, "未找到整体技术措施文件");
  IPtr<IInterface> reserved;
  p->GetReserved(reserved);
  EXPECT_FALSE(reserved);
}

TEST_F(BudgetIndex, NamesLeavingTheIndexFolderAreNotFound) {
  const std::string outside = dir + "outside.xml";
  test::WriteXml(outside, test::FullSingleDocument());
  fs::create_directories(dir + "idx");
  const char* names[] = {"",          "../outside.xml",  "..\\outside.xml", "/etc/passwd",
                         "C:\\x.xml", "./../outside.xml"};
  for (const char* name : names) {
    XNode idx("BudgetProject", {{"BudgetData", name}});
    test::WriteXml(dir + "idx/index.xml", idx);
    IPtr<IBudgetProject> p = OpenIndex(dir + "idx/index.xml");
    IPtr<ISingleProject> whole;
    p->GetBudgetDataProject(whole);
    EXPECT_FALSE(whole) << name;
    std::string m;
    p->GetMessage(m);
    EXPECT_EQ(m, "未找到整体数据文件") << name;
  }
  // A symbolic link inside the folder that points outside is refused as well.
  fs::create_symlink(outside, dir + "idx/link.xml");
  test::WriteXml(dir + "idx/index.xml", XNode("BudgetProject", {{"BudgetData", "link.xml"}}));
  IPtr<ISingleProject> whole;
  OpenIndex(dir + "idx/index.xml")->GetBudgetDataProject(whole);
  EXPECT_FALSE(whole);
}

TEST_F(BudgetIndex, MissingIndexGivesAnEmptyProject) {
  IPtr<IBudgetProject> p = OpenIndex(dir + "none/index.xml");
  IPtr<IBudgetItem> item;
  p->GetItem(1, item);
  EXPECT_FALSE(item);
  std::string s = "x";
  p->GetBudgetData(s);
  EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace tl
