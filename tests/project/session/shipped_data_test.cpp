// A project over the shipped program folder: real layouts, settings and templates.
#include <gtest/gtest.h>

#include "session_env.h"
#include <cstring>
#include <map>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The cells of every row, without the row identities a save hands out to rows that have none.
std::vector<std::vector<std::string>> Cells(const TreeList& g) {
  std::vector<std::vector<std::string>> out;
  for (TreeListNode* n : g.PreOrder()) {
    std::vector<std::string> row{std::to_string(n->Level())};
    for (size_t c = 0; c < g.ColumnCount(); ++c)
      row.push_back(g.Column(c).caption == "唯一编码" ? "" : n->Text(c));
    out.push_back(row);
  }
  return out;
}

// The project summary lists its units before the rows that add them up, in the order they
// were made; the serial numbers follow. The technical measures of a new specialty come
// numbered.
TEST(ShippedData, SummaryListsUnitsBeforeItsTotalsAndTemplateRowsAreNumbered) {
  ASSERT_TRUE(fs::exists(ShippedData() + "GridColumns.ini")) << "the build stages the shipped data in " << ShippedData();
  SessionEnv env;
  UseShippedData(env);
  ScriptedUserIO io;
  auto s = OpenNewSession(env, io, "办公楼");
  ASSERT_NE(s, nullptr);
  TProjectNode* a = s->NewUnitNode();
  ASSERT_NE(a, nullptr);
  s->Tree.focused = s->Tree.Root();
  TProjectNode* b = s->NewUnitNode();
  ASSERT_NE(b, nullptr);
  const TreeList& sum = *s->Grid("TreeList_WorkPrjInfo");
  const int serial = sum.FindColumnByCaption("序号"), variable = sum.FindColumnByCaption("变量"),
            guid = sum.FindColumnByCaption("GUID");
  ASSERT_GE(serial, 0);
  ASSERT_GE(variable, 0);
  ASSERT_GE(guid, 0);
  std::vector<std::string> order;
  for (size_t i = 0; i < sum.TopCount(); ++i) {
    const TreeListNode* r = sum.Top(i);
    EXPECT_EQ(r->Text(size_t(serial)), std::to_string(i + 1)) << i;
    order.push_back(!r->Text(size_t(variable)).empty() ? r->Text(size_t(variable))
                    : r->Text(size_t(guid)) == a->unit->UnitId ? "A"
                    : r->Text(size_t(guid)) == b->unit->UnitId ? "B"
                                                                : "?");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "Prj_Mon_Total", "Prj_Other",
                                             "Prj_OtherFee", "Prj_Sum_Total"}));

  s->Tree.focused = a;
  ASSERT_NE(s->NewSpecialtyNode(1), nullptr);
  const TreeList& tec = *s->Grid("TreeList_Unit_Measure_Tec");
  const int tecSerial = tec.FindColumnByCaption("序号");
  ASSERT_GE(tecSerial, 0);
  ASSERT_GT(tec.Count(), 1u);
  int n = 0;
  for (const TreeListNode* r : tec.PreOrder())
    EXPECT_EQ(r->Text(size_t(tecSerial)), std::to_string(++n));
}

TEST(ShippedData, NewProjectWithEveryDisciplineSurvivesReopen) {
  // The build makes the shipped data before this program (see CMakeLists.txt).
  ASSERT_TRUE(fs::exists(ShippedData() + "GridColumns.ini")) << ShippedData();
  SessionEnv env;
  UseShippedData(env);
  ScriptedUserIO io;

  auto s = OpenNewSession(env, io, "办公楼", "某单位");
  ASSERT_NE(s, nullptr);
  for (const char* g : {"TreeList_ProjectInfo", "TreeList_WorkPrjInfo", "TreeList_AllOther"})
    EXPECT_GT(s->Grid(g)->Count(), 0u) << g;
  EXPECT_TRUE(s->TabVisible("ts_PrjInfo"));
  EXPECT_TRUE(s->TabVisible("ts_AllSecurity"));

  TProjectNode* unit = s->NewUnitNode();
  ASSERT_NE(unit, nullptr);
  EXPECT_GT(s->Grid("TreeList_MFee")->Count(), 1u);  // template rows and the seeded row
  for (int t = 1; t <= 7; ++t) {
    s->Tree.focused = unit;
    TProjectNode* spec = s->NewSpecialtyNode(t);
    ASSERT_NE(spec, nullptr) << t;
    // Every grid a template exists for is filled from it.
    const std::string T = DisciplineName(t);
    const std::pair<std::string, const char*> files[] = {
        {"取费模板/" + T + ".qf", "TreeList_QF"},
        {"组织措施模板/" + T + ".ZZCS", "TreeList_Unit_Measure_Org"},
        {"零星项目模板/零星项目.LXXM", "TreeList_Unit_Odd"}};
    for (const auto& [file, grid] : files) {
      const fs::path p(env.app + file);
      if (FindFileNoCase(p.parent_path().string() + "/", p.filename().string())) {
        EXPECT_GT(s->Grid(grid)->Count(), 0u) << file;
      }
    }
    ASSERT_TRUE(s->SwitchNode(spec, unit));
  }
  EXPECT_EQ(unit->children.size(), 7u);
  EXPECT_EQ(s->Grid("TreeList_MFee")->Count() >= 8u, true);
  s->SwitchNode(unit, s->Tree.Root());
  const auto info = Cells(*s->Grid("TreeList_ProjectInfo"));
  const auto fee = [&] {
    s->SwitchNode(s->Tree.Root(), unit);
    return Cells(*s->Grid("TreeList_MFee"));
  }();

  // Gather the working copies as a save does and reopen.
  s->CommitCurrentNode();
  ASSERT_TRUE(s->SaveGridsToTemp());
  const std::string stem = s->Tree.Root()->project->ProjectId;
  fs::create_directories(env.ctx->WorkDir() + stem);
  for (auto& e : fs::directory_iterator(env.ctx->TempDir())) {
    const std::string name = e.path().filename().string();
    if (name == "Temp.ids")
      fs::copy_file(e.path(), env.ctx->WorkDir() + stem + ".ids");
    else if (name.front() == '{')
      fs::copy_file(e.path(), env.ctx->WorkDir() + stem + "/" + name);
  }
  TIndexHeader h;
  ASSERT_TRUE(WriteFileAtomic(env.ctx->WorkDir() + stem + ".idx", EncodeIndexFile(s->Tree, h)));
  s.reset();
  for (auto& e : fs::directory_iterator(env.ctx->TempDir())) fs::remove_all(e.path());

  s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "办公楼.LH", "1");
  ASSERT_NE(s, nullptr);
  {
    const auto again = Cells(*s->Grid("TreeList_ProjectInfo"));
    ASSERT_EQ(again.size(), info.size());
    for (size_t r = 0; r < info.size(); ++r)
      for (size_t c = 0; c < info[r].size(); ++c)
        EXPECT_EQ(again[r][c], info[r][c]) << "row " << r << " column " << c;
  }
  TProjectNode* u = s->Tree.Unit(0);
  ASSERT_EQ(u->children.size(), 7u);
  ASSERT_TRUE(s->SwitchNode(s->Tree.Root(), u));
  EXPECT_EQ(Cells(*s->Grid("TreeList_MFee")), fee);
  for (int t = 1; t <= 7; ++t) EXPECT_EQ(u->children[size_t(t - 1)]->specialty->SpecialtyType, t);
  EXPECT_TRUE(io.shown.empty()) << io.shown.front().text;
}

// A new project over the shipped program folder: every grid of every level is laid out from
// GridColumns.ini, and a unit and a specialty of each discipline get all their template rows.
TEST(ShippedData, EveryDisciplineGetsEveryTemplateAndEveryGridIsLaidOut) {
  // The build makes the shipped data before this program (see CMakeLists.txt).
  ASSERT_TRUE(fs::exists(ShippedData() + "GridColumns.ini")) << ShippedData();
  SessionEnv env;
  UseShippedData(env);
  ScriptedUserIO io;
  auto s = OpenNewSession(env, io, "综合楼");
  ASSERT_NE(s, nullptr);
  for (const TGridInfo& g : ProjectGrids()) {
    ASSERT_NE(s->Grid(g.name), nullptr) << g.name;
    EXPECT_GT(s->Grid(g.name)->ColumnCount(), 2u) << g.name << " has no layout";
  }
  for (const char* g : {"TreeList_ZTStdFee", "TreeList_ProjectInfo", "TreeList_WorkPrjInfo",
                        "TreeList_AllMeasure_Tec", "TreeList_All_Measure_Org", "TreeList_AllOther",
                        "TreeList_AllOdd"})
    EXPECT_GT(s->Grid(g)->Count(), 0u) << g << " has no template rows";

  TProjectNode* unit = s->NewUnitNode();
  ASSERT_NE(unit, nullptr);
  for (const char* g : {"TreeList_MStdFee", "TreeList_MFee", "TreeList_MOther", "TreeList_MLimited",
                        "TreeList_MCLLimited", "TreeList_MUnitLimited", "TreeList_MRGLimited",
                        "TreeList_MServerFee"})
    EXPECT_GT(s->Grid(g)->Count(), 0u) << g << " has no template rows";
  for (int t = 1; t <= 7; ++t) {
    SCOPED_TRACE(DisciplineName(t));
    s->Tree.focused = unit;
    TProjectNode* spec = s->NewSpecialtyNode(t);
    ASSERT_NE(spec, nullptr);
    for (const char* g : {"TreeList_QF", "TreeList_Unit_Measure_Tec", "TreeList_Unit_Measure_Org",
                          "TreeList_Unit_Other", "TreeList_Unit_Odd", "TreeList_XStdFee",
                          "TreeList_SLimited", "TreeList_SCLLimited", "TreeList_SUnitLimited",
                          "TreeList_SRGLimited", "TreeList_SServerFee", "TreeList_Tax"})
      EXPECT_GT(s->Grid(g)->Count(), 0u) << g << " has no template rows";
    ASSERT_TRUE(s->SwitchNode(spec, unit));
  }
  EXPECT_EQ(unit->children.size(), 7u);
  EXPECT_TRUE(io.shown.empty()) << io.shown.front().text;
}

// The GUIDs stored for every row of every whole-project section of a working file.
std::map<std::string, std::vector<std::string>> StoredGuids(const std::string& path) {
  std::map<std::string, std::vector<std::string>> out;
  TLHProjectFile file;
  file.SetFileName(path);
  EXPECT_TRUE(file.ReadDirectory()) << file.LastError();
  for (const ContainerSection& cs : file.Sections()) {
    std::vector<std::string>& guids = out[cs.name];
    EXPECT_TRUE(cs.section->Load()) << cs.name;
    SectionReader reader;
    std::string error, bytes;
    EXPECT_TRUE(reader.Open(cs.table, cs.section->Version, cs.section->Stream, &error)) << error;
    for (int32_t i = 0; i < reader.Count(); ++i) {
      EXPECT_TRUE(reader.ReadRecordBytes(i, bytes, &error)) << error;
      uint8_t g[16];
      std::memcpy(g, bytes.data(), 16);  // UniqueCode leads every record
      guids.push_back(GUIDToString(GUIDFromBytes(g)));
    }
  }
  return out;
}

// The working files are written before every check and calculation: writing them twice with no
// edit in between must leave every row of every whole-project table with the GUID it had.
TEST(ShippedData, TwoWritesWithoutAnEditKeepEveryRowsUniqueCode) {
  ASSERT_TRUE(fs::exists(ShippedData() + "GridColumns.ini")) << "the build stages the shipped data in " << ShippedData();
  SessionEnv env;
  UseShippedData(env);
  ScriptedUserIO io;
  auto s = OpenNewSession(env, io, "综合楼");
  ASSERT_NE(s, nullptr);
  // Rows of the machinery table as a user adds them (the template fills the standard fees).
  TreeList& machine = *s->Grid("TreeList_Machine");
  const int name = machine.FindColumnByCaption("机械设备名称");
  ASSERT_GE(name, 0);
  for (const char* text : {"塔吊", "挖掘机"}) s->AppendRow(machine)->SetText(size_t(name), text);
  ASSERT_GT(s->Grid("TreeList_ZTStdFee")->Count(), 0u);

  const std::string temp = env.ctx->TempDir() + "Temp.ids";
  ASSERT_TRUE(s->SaveGridsToTemp()) << s->LastError();
  const auto first = StoredGuids(temp);
  ASSERT_TRUE(s->SaveGridsToTemp()) << s->LastError();
  const auto second = StoredGuids(temp);
  EXPECT_EQ(first.at("ZTStdFee").size(), s->Grid("TreeList_ZTStdFee")->Count());
  EXPECT_EQ(first.at("Machine").size(), machine.Count());  // its default rows and the two added
  for (const auto& [section, guids] : first) {
    EXPECT_EQ(second.at(section), guids) << section;
    EXPECT_EQ(std::set<std::string>(guids.begin(), guids.end()).size(), guids.size()) << section;
  }
}

}  // namespace
}  // namespace tl::test
