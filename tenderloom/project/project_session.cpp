// The project session: page table, grids, folders and the working-copy saves of the nodes.
#include "tenderloom/project/project_session.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/base/folder_rules.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/write_if_changed.h"
#include "tenderloom/project/grid_template.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/project/section_levels.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/project/work_files_text.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"
#include "tenderloom/shell/set_info.h"

namespace tl {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

namespace {
constexpr int U = kTypeColumnUnchanged;
const char* const X = kPageUnchanged;
}  // namespace

const std::vector<TPageInfo>& ProjectPages() {
  static const std::vector<TPageInfo> pages = {
      {0, "ts_baseinfo", "1编制说明", "pgc_Main", "", "", "", "", U, ""},
      {1, "ts_baseinfo2", "1.1投标说明", "pgc_Main", "", "", "", "", U, ""},
      {2, "ZTStdFee", "Z最低费率", "pgc_Main", "TreeList_ZTStdFee", "", "取费模板/", "ZDQF", U, ""},
      {3, "ts_PrjInfo", "2工程信息", "pgc_Main", "TreeList_ProjectInfo", "", "取费模板/", "QF", U,
       ""},
      {4, "ts_gcxmhz", "3工程项目汇总", "pgc_Main", "TreeList_WorkPrjInfo", "", "取费模板/", "QF",
       -2, ""},
      {5, "ts_PrjTotalPrice", "4.整体技术措施", "pgc_Main", "TreeList_AllMeasure_Tec", "", X, X, U,
       "Grid_AllMeasure_RCJ"},
      {6, "ts_ztcsxm", "5.整体措施项目", "pgc_Main", nullptr, "pc_AllOrg", "整体组织措施/", "AWHL",
       U, ""},
      {7, "ts_ztqtxm", "6.整体其他项目", "pgc_Main", nullptr, "pc_AllOther", "整体其他项目/",
       "ZTQT", U, ""},
      {8, "ts_zyrcjjgb", "7.主要人材机价格表", "pgc_Main", nullptr, "pc_AllRCJ", X, X, U, ""},
      {9, "ts_SingleProgramPrice", "单位工程信息", "pgc_Main", "", "", "", "", U, ""},
      {10, "TabSheet_MStdFee", "M最低费率", "pgc_Main", "TreeList_MStdFee", "", "单位取费模板/",
       "ZDQF", U, ""},
      {11, "TabSheet_MFee", "M取费表", "pgc_Main", "TreeList_MFee", "", "单位取费模板/", "QF", U,
       ""},
      {12, "TabSheet_MOther", "M其他项目", "pgc_Main", "TreeList_MOther", "", "单位其他项目/",
       "QTXM", U, ""},
      {13, "TabSheet_MLimited", "M暂估价", "pgc_Main", "TreeList_MLimited", "", "单位暂列费用/",
       "ZLF", U, ""},
      {14, "TabSheet_TCLLimited", "M暂估材料", "pgc_Main", "TreeList_MCLLimited", "",
       "单位暂列费用/", "ZLCL", U, ""},
      {15, "TabSheet_MUnitLimited", "M专业工程暂估", "pgc_Main", "TreeList_MUnitLimited", "",
       "单位暂列费用/", "ZLZY", U, ""},
      {16, "TabSheet_MRGLimited", "M暂估人工", "pgc_Main", "TreeList_MRGLimited", "",
       "单位暂列费用/", "ZLRG", U, ""},
      {17, "TabSheet_MServerFee", "M总承包服务费", "pgc_Main", "TreeList_MServerFee", "",
       "单位暂列费用/", "ZLSF", U, ""},
      {18, "TreeList_StdFee", "X最低费率", "pgc_Main", "TreeList_XStdFee", "", "取费模板/", "ZDQF",
       U, ""},
      {19, "ts_Qf", "专业工程信息", "pgc_Main", "TreeList_QF", "", "取费模板/", "QF", -2, ""},
      {20, "ts_SubSection", "分部分项工程量清单", "pgc_Main", "TreeList_Section", "", X, X, U,
       "dxDBGridSectionRCJ"},
      {21, "ts_Measure_tec", "技术措施项目清单", "pgc_Main", "TreeList_Unit_Measure_Tec", "",
       "技术措施模板/", "JSCS", U, "Grid_Measure_RCJ"},
      {22, "ts_Materials", "主要材料", "pgc_Main", "", "", "", "", U, ""},
      {23, "ts_Measure_org", "组织措施项目清单", "pgc_Main", "TreeList_Unit_Measure_Org", "",
       "组织措施模板/", "ZZCS", -2, ""},
      {24, "ts_Other", "其他项目清单", "pgc_Main", "TreeList_Unit_Other", "", "其他项目模板/",
       "QTXM", U, ""},
      {25, "ts_odd", "零星项目", "pgc_Main", "TreeList_Unit_Odd", "", "零星项目模板/", "LXXM", U,
       ""},
      {26, "ts_dwgcrcjb", "专业工程人材机表", "pgc_Main", nullptr, "pc_UnitRCJ", X, X, U, ""},
      {27, "tsxFeeCal", "X费用计算表", "pgc_Main", "TreeList_XFeeCal", "", "", "", U, ""},
      {28, "ts_PrjManInfo", "项目负责人简历表", "pgc_Main", "", "", "", "", U, ""},
      {29, "ts_TecManInfo", "技术负责人简历表", "pgc_Main", "", "", "", "", U, ""},
      {30, "ts_Machine", "主要施工机械设备表", "pgc_Main", "TreeList_Machine", "", X, X, U, ""},
      {31, "ts_SLimited", "S暂估价", "pgc_Main", "TreeList_SLimited", "", "专业暂列费用/暂列金额/",
       "ZLF", U, ""},
      {32, "ts_MCLLimited", "S暂估材料", "pgc_Main", "TreeList_SCLLimited", "",
       "专业暂列费用/材料暂估/", "ZLCL", U, ""},
      {33, "ts_SUnitLimited", "S专业工程暂估", "pgc_Main", "TreeList_SUnitLimited", "",
       "专业暂列费用/专业工程暂估/", "ZLZY", U, ""},
      {34, "ts_SRGLimited", "S暂估人工", "pgc_Main", "TreeList_SRGLimited", "",
       "专业暂列费用/计日工/", "ZLRG", U, ""},
      {35, "ts_SServerFee", "S总承包服务费", "pgc_Main", "TreeList_SServerFee", "",
       "专业暂列费用/总承包服务费/", "ZLSF", U, ""},
      {36, "ts_Tax", "S规费、税金", "pgc_Main", "TreeList_Tax", "", "专业暂列费用/规费税金/",
       "ZLTAX", U, ""},
      {37, "ts_OtherResume", "其他人员简历表", "pgc_Main", "", "", X, X, U, ""},
      // pc_AllOrg (page 6)
      {0, "ts_AllSecurity", "安全施工", "pc_AllOrg", "Grid_Security", "", X, X, U, ""},
      {1, "ts_AllCivilization", "文明施工", "pc_AllOrg", "Grid_Civilization", "", X, X, U, ""},
      {2, "ts_AllEnvironment", "环境保护", "pc_AllOrg", "Grid_Environment", "", X, X, U, ""},
      {3, "ts_AllTemporary", "临时设施", "pc_AllOrg", "Grid_Temporary", "", X, X, U, ""},
      {4, "ts_AllMeasureOrg", "整体组织措施", "pc_AllOrg", "TreeList_All_Measure_Org", "",
       "整体组织措施/", "AWHL", -2, ""},
      // pc_AllOther (page 7)
      {0, "ts_AllOther", "其他项目", "pc_AllOther", "TreeList_AllOther", "", X, X, U, ""},
      {1, "ts_AllOdd", "零星项目", "pc_AllOther", "TreeList_AllOdd", "", X, X, U, ""},
      // pc_AllRCJ (page 8)
      {0, "ts_All_WorkerPrice", "人工", "pc_AllRCJ", "TreeList_AllRCJ", "", X, X, -3, ""},
      {1, "ts_All_Material", "材料", "pc_AllRCJ", "TreeList_AllMaterial", "", X, X, -3, ""},
      {2, "ts_All_Machine", "机械", "pc_AllRCJ", "TreeList_AllJX", "", X, X, -3, ""},
      {3, "ts_All_JG", "甲供材料", "pc_AllRCJ", "TreeList_AllJG", "", X, X, -3, ""},
      // pc_UnitRCJ (page 26)
      {0, "ts_Unit_WorkerPrice", "人工", "pc_UnitRCJ", "TreeList_Unit_WorkerPrice", "", X, X, -3,
       ""},
      {1, "ts_Unit_Material", "材料", "pc_UnitRCJ", "TreeList_Unit_C", "", X, X, -3, ""},
      {2, "ts_Unit_Machine", "机械", "pc_UnitRCJ", "TreeList_Unit_J", "", X, X, -3, ""},
      {3, "ts_Unit_JG", "甲供材料", "pc_UnitRCJ", "TreeList_Unit_JG", "", X, X, -3, ""},
      // pc_OtherResume (page 37): the three staff résumés, no grids; listed for their tab
      // visibility (the window builds these pages with the résumé editors).
      {0, "ts_Builder", "施工员", "pc_OtherResume", "", "", X, X, U, ""},
      {1, "ts_Quality", "质量员", "pc_OtherResume", "", "", X, X, U, ""},
      {2, "ts_Safe", "安全员", "pc_OtherResume", "", "", X, X, U, ""},
  };
  return pages;
}

std::vector<const TPageInfo*> PagesOf(std::string_view pageControl) {
  std::vector<const TPageInfo*> out;
  for (const TPageInfo& p : ProjectPages())
    if (pageControl == p.pageControl) out.push_back(&p);
  return out;
}

const TPageInfo* FindPageBySheet(std::string_view sheet) {
  for (const TPageInfo& p : ProjectPages())
    if (sheet == p.sheet) return &p;
  return nullptr;
}

const TPageInfo* FindPageByGrid(std::string_view grid) {
  for (const TPageInfo& p : ProjectPages())
    if (p.grid && SameText(grid, p.grid)) return &p;
  return nullptr;
}

const std::vector<TGridInfo>& ProjectGrids() {
  static const std::vector<TGridInfo> grids = {
      {"TreeList_ZTStdFee", 0},
      {"TreeList_ProjectInfo", 0},
      {"TreeList_WorkPrjInfo", 0},
      {"TreeList_AllMeasure_Tec", 0},
      {"Grid_Security", 0},
      {"Grid_Civilization", 0},
      {"Grid_Environment", 0},
      {"Grid_Temporary", 0},
      {"TreeList_All_Measure_Org", 0},
      {"TreeList_AllOther", 0},
      {"TreeList_AllOdd", 0},
      {"TreeList_AllRCJ", 0},
      {"TreeList_AllMaterial", 0},
      {"TreeList_AllJX", 0},
      {"TreeList_AllJG", 0},
      {"TreeList_Machine", 0},
      {"TreeList_MStdFee", 1},
      {"TreeList_MFee", 1},
      {"TreeList_MOther", 1},
      {"TreeList_MLimited", 1},
      {"TreeList_MCLLimited", 1},
      {"TreeList_MUnitLimited", 1},
      {"TreeList_MRGLimited", 1},
      {"TreeList_MServerFee", 1},
      {"TreeList_XStdFee", 2},
      {"TreeList_QF", 2},
      {"TreeList_Section", 2},
      {"TreeList_Unit_Measure_Tec", 2},
      {"TreeList_Unit_Measure_Org", 2},
      {"TreeList_Unit_Other", 2},
      {"TreeList_Unit_Odd", 2},
      {"TreeList_Unit_WorkerPrice", 2},
      {"TreeList_Unit_C", 2},
      {"TreeList_Unit_J", 2},
      {"TreeList_Unit_JG", 2},
      {"TreeList_XFeeCal", 2},
      {"TreeList_SLimited", 2},
      {"TreeList_SCLLimited", 2},
      {"TreeList_SUnitLimited", 2},
      {"TreeList_SRGLimited", 2},
      {"TreeList_SServerFee", 2},
      {"TreeList_Tax", 2},
  };
  return grids;
}

const char* LevelName(int level) {
  switch (level) {
    case 0:
      return kLevelProject;
    case 1:
      return kLevelUnit;
    default:
      return kLevelSpecialty;
  }
}

const char* DisciplineName(int specialtyType) {
  static const char* const names[] = {"建筑",     "装饰", "安装", "市政土建",
                                      "市政安装", "园林", "人防"};
  if (specialtyType < 1 || specialtyType > 7) return "";
  return names[specialtyType - 1];
}

const std::vector<std::string>& DisciplineDialogEntries() {
  static const std::vector<std::string> entries = {
      "建筑工程", "装饰工程", "安装工程", "市政土建工程", "市政安装工程", "园林工程", "人防工程"};
  return entries;
}

const std::vector<TTemplateUse>& ProjectTemplates() {
  static const std::vector<TTemplateUse> templates = {
      {"取费模板/工程最低费率.ZDQF", "TreeList_ZTStdFee"},
      {"取费模板/工程信息.QF", "TreeList_ProjectInfo"},
      {"取费模板/工程项目汇总.QF", "TreeList_WorkPrjInfo"},
      {"整体组织措施/整体组织措施.AWHL", "TreeList_All_Measure_Org"},
      {"整体组织措施/安全施工措施项目.AWHL", "Grid_Security"},
      {"整体组织措施/文明施工措施项目.AWHL", "Grid_Civilization"},
      {"整体组织措施/环境保护措施项目.AWHL", "Grid_Environment"},
      {"整体组织措施/临时设施措施项目.AWHL", "Grid_Temporary"},
      {"整体组织措施/整体技术措施.AWHL", "TreeList_AllMeasure_Tec"},
      {"整体其他项目/其他项目清单.ZTQT", "TreeList_AllOther"},
      {"整体其他项目/零星项目.ZTQT", "TreeList_AllOdd"},
  };
  return templates;
}

const std::vector<TTemplateUse>& UnitTemplates() {
  static const std::vector<TTemplateUse> templates = {
      {"单位取费模板/最低取费.ZDQF", "TreeList_MStdFee"},
      {"单位取费模板/取费.QF", "TreeList_MFee"},
      {"单位其他项目/其他.QTXM", "TreeList_MOther"},
      {"单位暂列费用/暂列费.ZLF", "TreeList_MLimited"},
      {"单位暂列费用/暂列材料.ZLCL", "TreeList_MCLLimited"},
      {"单位暂列费用/暂列专业.ZLZY", "TreeList_MUnitLimited"},
      {"单位暂列费用/暂列人工.ZLRG", "TreeList_MRGLimited"},
      {"单位暂列费用/总承包服务.ZLSF", "TreeList_MServerFee"},
  };
  return templates;
}

std::vector<TTemplateUse> SpecialtyTemplates(int specialtyType) {
  const std::string T = DisciplineName(specialtyType);
  if (T.empty()) return {};
  return {
      {"取费模板/" + T + ".qf", "TreeList_QF"},
      {"技术措施模板/" + T + ".JSCS", "TreeList_Unit_Measure_Tec"},
      {"组织措施模板/" + T + ".ZZCS", "TreeList_Unit_Measure_Org"},
      {"其他项目模板/" + T + ".QTXM", "TreeList_Unit_Other"},
      {"零星项目模板/零星项目.LXXM", "TreeList_Unit_Odd"},
      {"取费模板/" + T + ".ZDQF", "TreeList_XStdFee"},
      {"专业暂列费用/暂列金额/" + T + ".ZLF", "TreeList_SLimited"},
      {"专业暂列费用/材料暂估" + T + ".ZLCL", "TreeList_SCLLimited"},
      {"专业暂列费用/专业工程暂估" + T + ".ZLZY", "TreeList_SUnitLimited"},
      {"专业暂列费用/计日工/" + T + ".ZLRG", "TreeList_SRGLimited"},
      {"专业暂列费用/总承包服务费/" + T + ".ZLSF", "TreeList_SServerFee"},
      {"专业暂列费用/规费税金/" + T + ".ZLTAX", "TreeList_Tax"},
  };
}

size_t ResumeRecordSize(TResumeKind kind) {
  return kind == TResumeKind::ProjectLeader || kind == TResumeKind::TechLeader ? 12103 : 11847;
}

const char* ResumeFileExtension(TResumeKind kind) {
  static const char* const ext[] = {".XMFZR", ".JSFZR", ".SGY", ".ZLY", ".AQY"};
  return ext[size_t(kind)];
}

// ---------------------------------------------------------------------------------------------
// Session
// ---------------------------------------------------------------------------------------------

TProjectSession::TProjectSession(AppContext& ctx, IUserIO& io, GridColumnSlots* slots)
    : ctx_(ctx), io_(io) {
  if (slots) {
    slots_ = slots;
  } else {
    ownSlots_ = std::make_unique<GridColumnSlots>();
    slots_ = ownSlots_.get();
  }
  slots_->SetDealMinusOne(ctx_.settings.DealMinusOne);
  for (size_t i = 0; i < kResumeCount; ++i)
    ResumeRecords[i].assign(ResumeRecordSize(TResumeKind(i)), '\0');
  CreateDetailFields(cd_RCJ);
  CreateDetailFields(cd_Tmp);

  // FormCreate.
  MakePrivateFolder(TempDir());
  GridBinder = std::make_unique<TTreeListRW>(ctx_, slots_);
  GridBinder->SetTenderSide(ctx_.setInfo.TenderSide);
  CreateGrids();
  SetupGrids();
  SectionModified = false;
  NodeGridsLoaded = true;
  // Every grid is handed to the binder once (layout and default rows), the project summary
  // last so it is the current grid afterwards.
  for (TreeList* g : Grids())
    if (g->name != "TreeList_WorkPrjInfo") GridBinder->SetTreeList(g);
  GridBinder->SetTreeList(Grid("TreeList_WorkPrjInfo"));
  DeletedNodeFiles.clear();
  ProjectFileName.clear();
  FeeModified = false;
}

TProjectSession::~TProjectSession() = default;

// The columns of a grid are those its layout section names: every key "<column>_Order" gives
// one column, ordered by its value (ties: file order).
void TProjectSession::CreateGrids() {
  std::unique_ptr<IniFile> ini;
  const std::string path = GridBinder->ColumnsFilePath(0);
  if (!path.empty()) ini = std::make_unique<IniFile>(path);
  for (const TGridInfo& gi : ProjectGrids()) {
    auto grid = std::make_unique<TreeList>(gi.name);
    if (ini) {
      std::vector<std::pair<int64_t, std::string>> cols;
      for (const std::string& key : ini->ReadSection(gi.name)) {
        static constexpr std::string_view kSuffix = "_Order";
        if (key.size() <= kSuffix.size()) continue;
        if (!SameText(std::string_view(key).substr(key.size() - kSuffix.size()), kSuffix)) continue;
        std::string col = key.substr(0, key.size() - kSuffix.size());
        bool dup = false;
        for (auto& c : cols) dup = dup || SameText(c.second, col);
        if (dup) continue;
        cols.emplace_back(ini->ReadInteger(gi.name, key, int64_t(cols.size())), col);
      }
      std::stable_sort(cols.begin(), cols.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto& c : cols) grid->AddColumn(TreeListColumn::Named(c.second));
    }
    grids_.push_back(std::move(grid));
  }
}

TreeList* TProjectSession::Grid(std::string_view name) const {
  for (const auto& g : grids_)
    if (SameText(g->name, name)) return g.get();
  return nullptr;
}

std::vector<TreeList*> TProjectSession::Grids() const {
  std::vector<TreeList*> out;
  for (const auto& g : grids_) out.push_back(g.get());
  return out;
}

const std::string& TProjectSession::WorkDir() const {
  return ctx_.WorkDir();
}
const std::string& TProjectSession::TempDir() const {
  return ctx_.TempDir();
}
const std::string& TProjectSession::AppPath() const {
  return ctx_.AppPath();
}
bool TProjectSession::TenderSide() const {
  return ctx_.setInfo.TenderSide;
}

void TProjectSession::NoteGeneratedFromWork(uint8_t work, uint8_t generated) {
  generatedFromWork_ = {generated, work};
}

uint8_t TProjectSession::ProjectFileState() const {
  const uint8_t state = ctx_.setInfo.FileState;
  return generatedFromWork_ && state == generatedFromWork_->first ? generatedFromWork_->second
                                                                  : state;
}

void TProjectSession::SetupGrids() {
  for (TreeList* g : Grids()) {
    g->BeginUpdate();
    GridBinder->LoadGridColumns(*g, GridBinder->FreeEdit, TenderSide(), GridBinder->ColumnsFileNo);
    GridBinder->HookGrid(*g);
    g->EndUpdate();
  }
}

void TProjectSession::NotifyViews() {
  if (hooks.ViewsChanged) hooks.ViewsChanged();
}

bool TProjectSession::LoadTemplateRows(const TTemplateUse& use, TreeList& rows) const {
  const TreeList* shown = Grid(use.grid);
  if (!shown) return false;
  for (size_t c = 0; c < shown->ColumnCount(); ++c) rows.AddColumn(shown->Column(c));
  return LoadTemplate(rows, use.file);
}

bool TProjectSession::LoadTemplate(TreeList& grid, const std::string& relativePath) const {
  // Templates are looked up ignoring letter case, as the shipped folder may differ from the
  // names the tables use in the case of an extension.
  fs::path rel(relativePath);
  std::string dir = AppPath() + rel.parent_path().string();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  auto file = FindFileNoCase(dir, rel.filename().string());
  if (!file) return false;
  std::string error;
  if (!LoadGridTemplate(grid, *file, &error)) return false;
  // Rows of a template that leaves an automatic sequence column (序号) empty are numbered as
  // rows the user adds are: the number is the row's Id in the section file, and rows that share
  // one are taken for the same row by the calculation (the technical measures of a new
  // specialty totalled eight times their first item).
  const int seq = grid.FindColumnByType(3);
  if (seq >= 0 && grid.First() && TrimControlsAndSpaces(grid.First()->Text(size_t(seq))).empty())
    TTreeListRW::RenumberSequence(grid.First());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Node files and working copies
// ---------------------------------------------------------------------------------------------

std::string TProjectSession::FindNodeFile(const std::string& id) const {
  if (id.empty() || !IsSafeFileId(id)) return {};
  std::error_code ec;
  std::string p = TempDir() + id;
  if (fs::is_regular_file(p, ec)) return p;
  // A node made while a command holds its files.
  if (!heldProjectFile_.empty() && fs::is_regular_file(HeldFolder() + id, ec))
    return HeldFolder() + id;
  if (ProjectName.empty()) return {};
  p = WorkDir() + ProjectName + "/" + id;
  if (fs::is_regular_file(p, ec)) return p;
  return {};
}

std::string TProjectSession::GetNodeFileName(const TProjectNode* node) const {
  if (!node || !node->specialty) return {};
  return FindNodeFile(node->specialty->FileId);
}

std::string TProjectSession::GetMonomialFileName(const TProjectNode* node) const {
  if (!node || !node->unit) return {};
  return FindNodeFile(node->unit->UnitId);
}

namespace {

// Saves every section of a container whose grid exists, in the given order, then the
// directory. The sections named in `skip` are left as they are on disk. The container holds
// its writes (HoldWrites): the sections change its image, written once by FlushWorkingCopy.
bool SaveSections(LHContainerBase& file, const TProjectSession& s,
                  std::initializer_list<const char*> order, const std::vector<std::string>& skip,
                  std::string& error) {
  for (const char* name : order) {
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    const ContainerSection* cs = file.FindSection(name);
    TreeList* grid = cs ? s.Grid(cs->grid) : nullptr;
    if (!cs || !grid) continue;
    if (!file.SaveSection(*cs->section, *grid)) {
      error = file.LastError();
      return false;
    }
  }
  if (!file.WriteDirectory()) {
    error = file.LastError();
    return false;
  }
  return true;
}

// Opens `existing` or creates `fresh` (in memory while the container holds its writes). False
// with the error.
bool OpenOrCreate(LHContainerBase& file, const std::string& existing, const std::string& fresh,
                  std::string& error) {
  if (!existing.empty()) {
    file.SetFileName(existing);
    if (file.ReadDirectory()) return true;
    error = file.LastError();
    return false;
  }
  if (file.CreateNew(fresh)) return true;
  error = file.LastError();
  return false;
}

}  // namespace

bool TProjectSession::SaveNodeFile(LHContainerBase& file, const std::string& id,
                                   std::initializer_list<const char*> sections,
                                   std::vector<std::string> skip) {
  if (!IsSafeFileId(id) || id.empty()) {
    io_.Inform("节点文件名无效", "提示", MsgKind::Warning);
    return false;
  }
  std::string error;
  const std::string existing = FindNodeFile(id);
  // A node made while a command holds its files is made with them (HeldFolder).
  const std::string made = holdNewNodes_ ? HeldFolder() + id : TempDir() + id;
  const std::string target = existing.empty() ? made : existing;
  const bool held = holdNewNodes_ && target == HeldFolder() + id;
  // Every section into the file's image, and the file written once, when a byte changed.
  file.HoldWrites();
  if (!OpenOrCreate(file, existing, made, error)) {
    lastError_ = error;
    lastWriteErrno_ = file.WriteErrno();
    lastRefused_ = file.Refused();
    SayWorkFilesNotWritten();
    return false;
  }
  const TProjectNode* node = nullptr;
  for (TProjectNode* n : Tree.PreOrder())
    if ((n->unit && n->unit->UnitId == id) || (n->specialty && n->specialty->FileId == id))
      node = n;
  std::vector<std::string> replaced;
  for (std::string& name : DamagedSectionsToKeep(id, file, node, &replaced))
    skip.push_back(std::move(name));
  // A damaged section the user chose to replace is written whatever else would skip it.
  for (const std::string& name : replaced) std::erase(skip, name);
  // A held file is the command's: the record notes it when it is put in place.
  if (!SaveSections(file, *this, sections, skip, error) ||
      !(held ? file.Flush() : FlushWorkingCopy(file, target))) {
    file.DropWrites();  // nothing was written: the file is as it was
    if (!error.empty()) lastError_ = error;
    lastWriteErrno_ = file.WriteErrno();
    lastRefused_ = file.Refused();
    SayWorkFilesNotWritten();
    return false;
  }
  return true;
}

void TProjectSession::SayWorkFilesNotWritten() {
  // The section file's name and the system's English are for the log; the user hears the
  // disk's reason in words and what to do.
  if (TLogHelper* log = ctx_.AppLog()) log->Log("node file not saved: " + lastError_);
  // While a save runs (its command is the word to retry) the project file it would replace is
  // as it was.
  const bool saving = WriteRetry != "试";
  io_.Inform(
      NotWrittenText(WriteRetry, kMsgDataFileSaveFailed, saving ? ProjectFileName : std::string()) +
          (Generating.empty() ? std::string() : "\n" + Generating + "未生成。"),
      "提示", MsgKind::Warning);
}

std::string TProjectSession::NotWrittenText(const std::string& retry, const std::string& head,
                                            const std::string& savedFile) const {
  // A working file whose place is not the program's (a link, another user's file, a file bound
  // there) is named, with why and the way out.
  if (lastRefused_)
    return WorkFilesNotWrittenText(
        WorkDir(), 0, retry, head + "\n" + ForeignFileText(lastRefused_, "TENDERLOOM_HOME", retry),
        savedFile);
  return WorkFilesNotWrittenText(WorkDir(), lastWriteErrno_, retry, head, savedFile);
}

bool TProjectSession::FlushWorkingCopy(LHContainerBase& file, const std::string& path) {
  // Whether the copy is as the record knows it matters only when it is written over.
  const bool write = file.HeldDiffers();
  const bool asRecorded = !write || !saved_.taken || WorkingCopyAsRecorded(path);
  bool written = false;
  std::string md5;
  if (!file.Flush(&written, saved_.taken ? &md5 : nullptr)) {
    lastError_ = file.LastError();
    lastWriteErrno_ = file.WriteErrno();
    lastRefused_ = file.Refused();
    return false;
  }
  if (written) NoteWorkingCopyWritten(path, asRecorded, md5);
  return true;
}

bool TProjectSession::SaveSingleNode(TProjectNode* node) {
  if (!node || !node->specialty) return false;
  TreeList* section = Grid("TreeList_Section");
  if (SectionModified && section && !CheckSectionLevels(*section)) {
    ActivePages["pgc_Main"] = "ts_SubSection";
    if (hooks.PageChanged) hooks.PageChanged();
    io_.Inform("分部层级错误", "提示", MsgKind::Warning);
    return false;
  }
  // A file whose directory could not be read is never written: its bytes stay as they were.
  if (NodeFileUnreadable(node->specialty->FileId)) {
    SectionModified = false;
    return true;
  }
  // The grids go only into the file of the node whose rows they hold: holding another node's
  // (one no longer focused), nothing of this node is in them to write. Grids no load has claimed
  // yet (filled for a node being built) go to the node named. (An id that is no file name is
  // refused by the write below, with its message.)
  const std::string& id = node->specialty->FileId;
  if (IsSafeFileId(id) && !id.empty() && !specialtyGridsOwner_.empty() &&
      specialtyGridsOwner_ != id) {
    if (TLogHelper* log = ctx_.AppLog())
      log->Log("SaveSingleNode: the grids hold no rows of " + node->specialty->FileId +
               ", not written");
    return true;
  }
  TLHSingleFile file;
  file.AssignColumns(Slots().SingleFileColumns());
  std::vector<std::string> skip;
  if (!SectionModified) skip.push_back("Section");
  if (!SaveNodeFile(file, node->specialty->FileId,
                    {"QF", "Section", "UnitMeasureTec", "UnitMeasureOrg", "UnitOther", "UnitOdd",
                     "UnitWorkerPrice", "UnitC", "UnitJ", "UnitJG", "XStdFee", "XFeeCal",
                     "SLimited", "SCLLimited", "SUnitLimited", "SRGLimited", "SServerFee", "Tax"},
                    std::move(skip)))
    return false;
  // The grids just written are this node's from now on, the bill's too once it was written.
  specialtyGridsOwner_ = id;
  if (SectionModified) billGridOwner_ = id;
  NoteGridsWritten(2, id, billGridOwner_ == id);
  SectionModified = false;
  return true;
}

void TProjectSession::ForgetGridsOfGoneNodes() {
  std::set<std::string> ids;
  for (const TProjectNode* n : Tree.PreOrder()) {
    if (n->unit) ids.insert(n->unit->UnitId);
    if (n->specialty) ids.insert(n->specialty->FileId);
  }
  for (std::string* owner : {&unitGridsOwner_, &specialtyGridsOwner_, &billGridOwner_})
    if (!owner->empty() && !ids.count(*owner)) owner->clear();
}

void TProjectSession::ClearSpecialtyGrids() {
  for (const TGridInfo& g : ProjectGrids())
    if (g.level == 2)
      if (TreeList* grid = Grid(g.name)) grid->Clear();
  specialtyGridsOwner_.clear();
  billGridOwner_.clear();
}

void TProjectSession::ClearUnitGrids() {
  for (const TGridInfo& g : ProjectGrids())
    if (g.level == 1)
      if (TreeList* grid = Grid(g.name)) grid->Clear();
  unitGridsOwner_.clear();
}

void TProjectSession::ClearNodeGrids() {
  ClearUnitGrids();
  ClearSpecialtyGrids();
}

bool TProjectSession::SaveMonomialNode(TProjectNode* node) {
  if (!node || !node->unit) return false;
  if (NodeFileUnreadable(node->unit->UnitId)) return true;  // never written, as in SaveSingleNode
  TLHMonomialFile file;
  file.AssignColumns(Slots().MonomialFileColumns());
  if (!SaveNodeFile(file, node->unit->UnitId,
                    {"MStdFee", "MFee", "MOther", "MLimited", "MCLLimited", "MRGLimited",
                     "MUnitLimited", "MServerFee"},
                    {}))
    return false;
  unitGridsOwner_ = node->unit->UnitId;
  NoteGridsWritten(1, unitGridsOwner_, false);
  return true;
}

namespace {

// The folder a command holds its working files in.
std::string HeldWorkFolder(const std::string& workDir) {
  return workDir + "HeldWork/";
}
constexpr const char* kWayBack = "WayBack.ids";

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string TProjectSession::HeldFolder() const {
  return heldProjectFile_.empty() ? std::string() : HeldWorkFolder(WorkDir());
}

std::string TProjectSession::ProjectWorkingFile() const {
  return heldProjectFile_.empty() ? TempDir() + "Temp.ids" : heldProjectFile_;
}

std::string TProjectSession::WorkingCopyPlace(const std::string& id) const {
  if (!heldProjectFile_.empty() && !IsFile(TempDir() + id) && IsFile(HeldFolder() + id))
    return HeldFolder() + id;
  return TempDir() + id;
}

bool TProjectSession::HoldProjectFile() {
  if (!heldProjectFile_.empty()) return true;
  const std::string target = TempDir() + "Temp.ids";
  lastRefused_ = {};
  // The working file's place is judged now: the copy is put there when the command ends.
  if (PlaceRefusal refused = JudgeOwnPlace(target, WorkDir())) {
    lastError_ = target + ": not the program's file";
    lastWriteErrno_ = 0;
    lastRefused_ = refused.file;
    return false;
  }
  // What the session reads as the whole project now: the working copy, else the saved one.
  std::string from = target;
  if (!IsFile(from) && !ProjectFileName.empty()) from = WorkDir() + ProjectName + ".ids";
  const std::string folder = HeldWorkFolder(WorkDir()), held = folder + "Temp.ids";
  std::string error;
  ForeignFolder foreign;
  bool ok = ReadyStagingFolder(folder, WorkDir(), &error, &foreign);
  int writeErrno = ok ? 0 : errno;
  if (ok && IsFile(from)) {
    PlaceRefusal refused;
    ok = CopyToOwnPlace(from, held, WorkDir(), {}, false, &refused, &error, &writeErrno);
    if (refused) lastRefused_ = refused.file;
  }
  if (!ok) {
    lastError_ = error;
    lastWriteErrno_ = foreign || lastRefused_ ? 0 : writeErrno;
    RemoveStagingFolder(folder, WorkDir());
    return false;
  }
  heldProjectFile_ = held;
  return true;
}

bool TProjectSession::KeepProjectFileWayBack() {
  if (heldProjectFile_.empty() || !IsFile(heldProjectFile_)) return true;
  PlaceRefusal refused;
  std::string error;
  if (CopyToOwnPlace(heldProjectFile_, HeldFolder() + kWayBack, WorkDir(), {}, false, &refused,
                     &error, &lastWriteErrno_))
    return true;
  lastError_ = error;
  lastRefused_ = refused.file;
  return false;
}

std::string TProjectSession::ProjectFileWayBack() const {
  if (heldProjectFile_.empty() || !IsFile(HeldFolder() + kWayBack)) return {};
  return HeldFolder() + kWayBack;
}

bool TProjectSession::EndProjectFileHold(bool keep) {
  const std::string folder = HeldFolder();
  const std::string held = std::exchange(heldProjectFile_, std::string());
  holdNewNodes_ = false;
  if (held.empty()) return true;
  bool ok = true;
  // `from` into the working copy `to`, when its bytes differ from it (`saved`, when given: from
  // the saved project's file that stands for a working copy not made yet).
  auto put = [this, &ok](const std::string& from, const std::string& to, const std::string& saved) {
    if (!ok || !IsFile(from)) return;
    if (!IsFile(to) && !saved.empty() && FilesHoldTheSame(from, saved)) return;
    std::string bytes, error;
    ok = ReadWholeFile(from, bytes, &error);
    if (ok && !FileHolds(to, bytes)) {
      const bool asRecorded = !saved_.taken || WorkingCopyAsRecorded(to);
      PlaceRefusal refused;
      ok = WriteToOwnPlace(to, bytes, WorkDir(), {}, &refused, &error);
      if (ok) {
        NoteWorkingCopyWritten(to, asRecorded);
      } else {
        lastWriteErrno_ = refused ? 0 : errno;
        lastRefused_ = refused.file;
      }
    }
    if (!ok) lastError_ = error;
  };
  const std::string saved = ProjectFileName.empty() ? "" : WorkDir() + ProjectName + ".ids";
  if (keep) {
    put(held, TempDir() + "Temp.ids", saved);
    // The node files the command made, each once.
    std::vector<std::string> made;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name != "Temp.ids" && name != kWayBack && IsSafeFileId(name) && IsFile(folder + name))
        made.push_back(name);
    }
    for (const std::string& name : made) put(folder + name, TempDir() + name, "");
  } else {
    put(folder + kWayBack, TempDir() + "Temp.ids", saved);
  }
  RemoveStagingFolder(folder, WorkDir());
  return ok;
}

bool TProjectSession::SaveGridsToTemp() {
  TLHProjectFile file;
  file.AssignColumns(Slots().ProjectFileColumns());
  std::string error;
  // The file is made anew: a damaged section kept as it was is written back with the bytes it
  // was read with.
  const std::vector<std::string> keep = DamagedSectionsToKeep("", file, Tree.Root(), nullptr);
  const std::string target = ProjectWorkingFile();
  // Made in memory and written once, when it differs from the copy there.
  file.HoldWrites();
  bool ok = file.CreateNew(target) &&
            SaveSections(file, *this,
                         {"Security", "Civilization", "Environment", "Temporary", "AllMeasureTec",
                          "AllOther", "AllOdd", "AllRCJ", "AllMaterial", "AllJX", "AllJG",
                          "AllMeasureOrg", "WorkPrjInfo", "ProjectInfo", "ZTStdFee", "Machine"},
                         keep, error);
  for (const std::string& name : keep) {
    if (!ok) break;
    const TDamaged& d = damaged_.at({"", name});
    const ContainerSection* cs = file.FindSection(name);
    if (!cs || !d.haveBytes) continue;
    ok = file.SaveSectionWith(*cs->section, [&d](TLHFile& sec) {
      sec.Stream = d.bytes;
      return sec.Save();
    });
    cs->section->Version = d.version;
    ok = ok && file.WriteDirectory();
    if (!ok) error = file.LastError();
  }
  // The project's grids are compared with the record as they are: the copy is theirs.
  if (!ok) {
    file.DropWrites();  // nothing was written: the copy is as it was
    // The caller reports the failure ("数据文件保存失败"); the reason stays in LastError.
    lastError_ = error.empty() ? file.LastError() : error;
    lastWriteErrno_ = file.WriteErrno();
    lastRefused_ = file.Refused();
    return false;
  }
  if (heldProjectFile_.empty()) return FlushWorkingCopy(file, target);
  // The held copy is the command's, not a working copy the record knows: it is noted when it is
  // put in place.
  if (file.Flush()) return true;
  lastError_ = file.LastError();
  lastWriteErrno_ = file.WriteErrno();
  lastRefused_ = file.Refused();
  return false;
}

bool TProjectSession::CommitCurrentNode() {
  if (hooks.RefreshAllFees) hooks.RefreshAllFees();
  TProjectNode* n = Tree.focused;
  if (!n) return true;
  bool ok = true;
  if (n->level == 1) {
    ok = SaveMonomialNode(n);
  } else if (n->level == 2) {
    ok = SaveSingleNode(n);
    ok = SaveMonomialNode(n->parent) && ok;
  }
  if (IsRegionalEdition(ctx_.setInfo) && hooks.SumRegionalUnitFees && Tree.Root())
    for (auto& unit : Tree.Root()->children)
      if (!unit->children.empty()) hooks.SumRegionalUnitFees(unit->children.front().get());
  return ok;
}

}  // namespace tl
