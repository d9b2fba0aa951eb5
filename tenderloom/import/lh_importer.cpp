/*
 * Unpacks a packed project into a private temporary folder. For the whole project, each unit and
 * each specialty, it reads the matching section file into a standard-interface XML model object by
 * copying the records field by field. Each model then runs through the level import into the open
 * project's files. Execute sequences this: it checks the column configurations, makes the folder,
 * unpacks under a size cap, imports the whole project, then each unit followed by its specialties.
 * Along the way the runs gather the failed parts, the packed summary, the typed-over totals and
 * the item counts that the accessors report.
 */
#include "tenderloom/import/lh_importer.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/import/xml_readers.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/typed_marks.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// Joins with the platform's separator. A name that is itself absolute would replace dir, so
// callers check names with IsPlainFileName first.
std::string JoinPath(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / fs::path(name)).string();
}

// Turns the loader's false return into an exception carrying its error text. A damaged section
// therefore aborts the whole section-file read instead of yielding a half-filled model.
template <class List>
void LoadList(List& list, const TLHFile& section, const char* what) {
  std::string error;
  if (!LoadSectionRecords(list, section, what, error)) throw std::runtime_error(error);
}

// Loads the whole section before adding anything, so a load failure throws with target untouched.
// Each record then appends one target row, in record order.
template <class List, class Container, class Copy>
void FillFrom(const TLHFile& section, const char* what, Container& target, Copy copy) {
  List list;
  LoadList(list, section, what);
  for (int32_t i = 0; i < list.GetCount(); ++i) copy(list.GetItem(i)->Rec, *target.Add());
}

// Maps a fee record onto the XML model's fee row one field at a time. The binary unique code
// becomes its text form.
void CopyFee(const FetchFeeRecord& r, FeiYong& f) {
  f.AnZhuangRenGongFei = r.AnZhuang;
  f.CaiLiaoFei = r.CLF;
  f.BianHao = r.Code;
  f.JiSuanBiaoDaShi = r.Expression;
  f.FeiLv = r.Fee;
  f.GUID = r.GUID;
  f.JiXieFei = r.JXF;
  f.MarkCode = r.MarkCode;
  f.MingCheng = r.Name;
  f.DanDongBaoJia = r.Price;
  f.RenGongFei = r.RGF;
  f.DongShu = r.SameCount;
  f.BeiZhu = r.Sbz;
  f.HeJia = r.SumPrice;
  f.AnQuanWenMingShiGongFei = r.SEFee;
  f.GuiFei = r.GF;
  f.ZanGuJia = r.Limited;
  f.UID = GUIDToString(r.UniqueCode);
}

// Maps an organisation-measure record onto a measure row.
void CopyMeasure(const OrganiseMeasureRecord& r, CuoShi& c) {
  c.GongChengLiang = r.Amount;
  c.CaiLiaoFei = r.CLF;
  c.BianMa = r.Code;
  c.FeiLv = r.Fee;
  c.GuanLiFei = r.GLF;
  c.Id = r.Id;
  c.JiXieFei = r.JXF;
  c.MarkCode = r.MarkCode;
  c.MingCheng = r.Name;
  c.LiRun = r.Profit;
  c.RenGongFei = r.RGF;
  c.FengXianFei = r.Risk;
  c.BeiZhu = r.Sbz;
  c.HeJia = r.SumPrice;
  c.DanJia = r.UnitPrice;
  c.DanWei = r._Unit;
  c.UID = GUIDToString(r.UniqueCode);
  c.KongZhiJia = -1;  // not carried: absent, not a price of 0
}

// Maps an other-item record onto an other-item row. The same copier serves every provisional-sum
// and day-work table.
void CopyOther(const OOUnitRecord& r, QiTa& q) {
  q.GongChengLiang = r.Amount;
  q.BianMa = r.Code;
  q.Id = r.Id;
  q.MarkCode = r.MarkCode;
  q.MingCheng = r.Name;
  q.BeiZhu = r.Sbz;
  q.HeJia = r.SumPrice;
  q.DanJia = r.UnitPrice;
  q.DanWei = r._Unit;
  q.GongZuoNeiRong = r.sWorkArea;
  q.UID = GUIDToString(r.UniqueCode);
}

// Maps a resource record onto a labour, material, machine or processing row. Which of these it
// becomes depends only on the target table.
void CopyRcj(const RCJUnitRecord& r, RenCaiJi& c) {
  c.ShuLiang = r.Amount;
  c.BianMa = r.Code;
  c.Id = r.Id;
  c.LeiXing = r.iType;
  c.MingCheng = r.Name;
  c.BeiZhu = r.Sbz;
  c.GuiGeXingHao = r.Spec;
  c.HeJia = r.SumPrice;
  c.DanJia = r.UnitPrice;
  c.DanWei = r._Unit;
  c.UID = GUIDToString(r.UniqueCode);
  c.ZanGuJia = -1;  // not carried
}

// Maps a bill record onto a bill row. BianMa is set here, before FillZiMu runs, because FillZiMu's
// error messages quote it.
void CopyBill(const FBFXRecord& r, FenBu& f) {
  f.GongChengLiang = r.Amount;
  f.AnZhuangFei = r.AZF;
  f.BeiZhu = r.BZ;
  f.CaiLiaoFei = r.CLF;
  f.BianMa = r.Code;
  f.GuiGeXingHao = r.Special;
  f.GuanLiFei = r.GLF;
  f.FeiGuoBiaoBianMa = r.GuoCode;
  f.Id = r.Id;
  // The record's type is widened to the model's int32 kind. Kinds 8 and 9 are the ones
  // ImportSpecialty counts as items.
  f.LeiXing = int32_t(r.iType);
  f.JiXieFei = r.JXF;
  f.MingCheng = r.Name;
  f.LiRun = r.Profit;
  f.RenGongFei = r.RGF;
  f.FengXianFei = r.Risk;
  f.AnZhuangFeiHeJia = r.SumAZF;
  f.CaiLiaoFeiHeJia = r.SumCLF;
  f.GuanLiFeiHeJia = r.SumGLF;
  f.JiXieFeiHeJia = r.SumJXF;
  f.HeJia = r.SumPrice;
  f.LiRunHeJia = r.SumProfit;
  f.RenGongFeiHeJia = r.SumRGF;
  f.FengXianFeiHeJia = r.SumRisk;
  f.DanJia = r.UnitPrice;
  f.DanWei = r._Unit;
  f.XianJia = r.LimitedPrice;
  f.CaiLiaoXianJia = r.CLLimitedPrice;
  f.XiangMuTeZheng = r.SpecialDiscription;
  f.LockFlag = r.FlagLock;
  f.UID = GUIDToString(r.UniqueCode);
  // Not carried: absent, so the import leaves the target's control prices as they are.
  f.KongZhiDanJia = -1;
  f.KongZhiHeJia = -1;
  f.HeJiaXianJia = -1;
}

// An empty or null cell gives nullValue. A non-numeric cell, NaN, infinity or a value outside
// int32 throws. A fraction is truncated toward zero, so 3.9 gives 3 and -2.5 gives -2.
int32_t CellInt(const Value& v, int32_t nullValue) {
  if (v.IsEmptyOrNull()) return nullValue;
  double d = 0;
  if (!v.TryAsDouble(d) || !std::isfinite(d) || d < INT32_MIN || d > INT32_MAX)
    throw std::runtime_error("'" + v.AsText() + "' is not a valid integer value");
  return int32_t(d);
}

// An empty cell gives -1.0, the absent marker, not 0. Any parsed number passes unchecked.
double CellNumber(const Value& v) {
  if (v.IsEmptyOrNull()) return -1.0;
  double d = 0;
  if (!v.TryAsDouble(d))
    throw std::runtime_error("'" + v.AsText() + "' is not a valid floating point value");
  return d;
}

// Decodes the bill row's detail packet into a table and appends one sub-item per table row. An
// empty packet means no sub-items.
void FillZiMu(FenBu& row, const std::string& packet) {
  if (packet.empty()) return;
  MemTable t;
  std::string error;
  if (!DecodeDetailPacket(packet, t, &error))
    throw std::runtime_error("The sub-items of bill item " + row.BianMa +
                             " cannot be loaded: " + error);
  // Column 10 is the last one read, hence at least 11 fields. Columns 3, 8 and 9 are not used.
  if (t.FieldCount() < 11)
    throw std::runtime_error("The sub-items of bill item " + row.BianMa + " have too few fields");
  for (size_t r = 0; r < t.RowCount(); ++r) {
    ZiMu* z = row.ZiMu->Add();
    // A missing sequence number becomes 0 and a missing kind becomes -1.
    z->XuHao = CellInt(t.Get(r, 0), 0);
    z->MingCheng = t.Get(r, 1).AsText();
    z->BianMa = t.Get(r, 2).AsText();
    z->DanWei = t.Get(r, 4).AsText();
    z->DanJia = CellNumber(t.Get(r, 5));
    z->ShuLiang = CellNumber(t.Get(r, 6));
    z->HeJia = CellNumber(t.Get(r, 7));
    z->LeiXing = CellInt(t.Get(r, 10), -1);
  }
}

// The file name must be set before the directory read. A failed read throws with the file's own
// error text.
template <class File>
void OpenFile(File& file, const std::string& name) {
  file.SetFileName(name);
  if (!file.ReadDirectory())
    throw std::runtime_error("Cannot read \"" + name + "\": " + file.LastError());
}

// The totals of a unit's or the summary's fee table `section` whose formula sums the children's
// `childTotal` (the children's rows carry their ids) and that hold another figure than those rows
// add up to, to the cent: typed over, as the roll-up keeps them. A table that cannot be read
// says nothing.
template <class File>
void TypedTotalsOf(const std::string& fileName, TLHFetchFee File::*section, const char* what,
                   const char* childTotal, const std::string& part,
                   std::vector<TLhImporter::TypedTotal>& out) {
  TLHFetchFeeDataList list;
  // The file is reopened here, apart from the model read. If it cannot be opened or the section
  // cannot be loaded, out is left unchanged.
  try {
    File file;
    OpenFile(file, fileName);
    LoadList(list, file.*section, what);
  } catch (const std::exception&) {
    return;
  }
  // Only child rows are summed, meaning rows that have a GUID and a price; rows holding
  // kEmptyDouble are skipped.
  double children = 0;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const FetchFeeRecord& r = list.GetItem(i)->Rec;
    if (!r.GUID.empty() && r.SumPrice != kEmptyDouble) children += r.SumPrice;
  }
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const FetchFeeRecord& r = list.GetItem(i)->Rec;
    // Only rows whose formula text equals childTotal exactly, with a mark code and a price, are
    // tested.
    if (r.CalExpresstion != childTotal || r.MarkCode.empty() || r.SumPrice == kEmptyDouble)
      continue;
    // For example, child rows of 40.00 and 60.00 sum to 100.00; a total row of 120.00 is pushed as
    // {part, code, 120}, while one of 100.004 rounds equal and is not.
    if (RoundMoney(r.SumPrice) != RoundMoney(children))
      out.push_back({part, r.MarkCode, r.SumPrice});
  }
}

// Removes the folder when the run leaves, whatever way it leaves.
struct FolderGuard {
  // An empty path skips the removal.
  std::string path;
  ~FolderGuard() {
    if (!path.empty()) RemoveOwnFolder(path);
  }
};

}  // namespace

// Any section that fails to load throws, and the unique_ptr frees the partial model, so callers
// only ever see a complete one.
std::unique_ptr<ZhengTiGongCheng> WholeFromSectionFile(const std::string& name) {
  TLHProjectFile file;
  OpenFile(file, name);
  auto w = std::make_unique<ZhengTiGongCheng>();
  FillFrom<TLHFetchFeeDataList>(file.ProjectInfo, "ProjectInfo", *w->GongChengXinXi, CopyFee);
  FillFrom<TLHFetchFeeDataList>(file.WorkPrjInfo, "WorkPrjInfo", *w->QuFei, CopyFee);
  FillFrom<TLHOrganiseMeasureDataList>(file.Security, "Security", *w->AnQuanShiGong, CopyMeasure);
  FillFrom<TLHOrganiseMeasureDataList>(file.Civilization, "Civilization", *w->WenMingHuanJing,
                                       CopyMeasure);
  FillFrom<TLHOrganiseMeasureDataList>(file.Environment, "Environment", *w->HuanJingBaoHu,
                                       CopyMeasure);
  FillFrom<TLHOrganiseMeasureDataList>(file.Temporary, "Temporary", *w->LinShiCuoShi, CopyMeasure);
  FillFrom<TLHRCJUnitDataList>(file.AllRCJ, "AllRCJ", *w->GongRi, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.AllMaterial, "AllMaterial", *w->CaiLiao, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.AllJX, "AllJX", *w->JiXie, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.AllJG, "AllJG", *w->JiaGong, CopyRcj);
  return w;
}

std::unique_ptr<DanWeiGongCheng> UnitFromSectionFile(const std::string& name) {
  TLHMonomialFile file;
  OpenFile(file, name);
  auto u = std::make_unique<DanWeiGongCheng>();
  FillFrom<TLHFetchFeeDataList>(file.MFee, "MFee", *u->QuFei, CopyFee);
  FillFrom<TLHOOUnitDataList>(file.MOther, "MOther", *u->QiTaXiangMu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MLimited, "MLimited", *u->ZanLieJinE, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MCLLimited, "MCLLimited", *u->CaiLiaoZanGu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MUnitLimited, "MUnitLimited", *u->ZhuanYeGongChengZanGuJia,
                              CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MRGLimited, "MRGLimited", *u->JiRiGong, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MServerFee, "MServerFee", *u->ZongChengBaoFuWuFei, CopyOther);
  return u;
}

std::unique_ptr<ZhuanYeGongCheng> SpecialtyFromSectionFile(const std::string& name) {
  TLHSingleFile file;
  OpenFile(file, name);
  auto s = std::make_unique<ZhuanYeGongCheng>();
  // Bill tables use their own list type because each record also carries the LongText packet of
  // sub-items. The copy must come before FillZiMu.
  auto bills = [](const TLHFile& section, const char* what, FenBuBiao& target) {
    TLHFBFXDataList list;
    LoadList(list, section, what);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const TLHFBFXData* d = list.GetItem(i);
      FenBu* row = target.Add();
      CopyBill(d->Rec, *row);
      FillZiMu(*row, d->LongText);
    }
  };
  FillFrom<TLHFetchFeeDataList>(file.QF, "QF", *s->QuFei, CopyFee);
  bills(file.Section, "Section", *s->FenBuFenXiang);
  bills(file.UnitMeasureTec, "UnitMeasureTec", *s->JiShuCuoShi);
  FillFrom<TLHOrganiseMeasureDataList>(file.UnitMeasureOrg, "UnitMeasureOrg", *s->ZuZhiCuoShi,
                                       CopyMeasure);
  FillFrom<TLHOOUnitDataList>(file.UnitOther, "UnitOther", *s->QiTaXiangMu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.UnitOdd, "UnitOdd", *s->LingXingXiangMu, CopyOther);
  FillFrom<TLHRCJUnitDataList>(file.UnitWorkerPrice, "UnitWorkerPrice", *s->GongRi, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.UnitC, "UnitC", *s->CaiLiao, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.UnitJ, "UnitJ", *s->JiXie, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.UnitJG, "UnitJG", *s->JiaGong, CopyRcj);
  FillFrom<TLHOOUnitDataList>(file.SLimited, "SLimited", *s->ZanGuJinE, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SCLLimited, "SCLLimited", *s->ZanGuCaiLiao, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SUnitLimited, "SUnitLimited", *s->ZhuanYeZanGu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SServerFee, "SServerFee", *s->ZongCBFuWuFei, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SRGLimited, "SRGLimited", *s->ZanGuRG, CopyOther);
  return s;
}

// sigs_ is held by reference, so the ZipSignatures object must outlive this importer.
TLhImporter::TLhImporter(ZipSignatures& sigs, TImportTree tree, TImportFolders folders,
                         std::string projectFolder, std::string fileName, TImportEnv env)
    : sigs_(sigs),
      tree_(std::move(tree)),
      folders_(std::move(folders)),
      projectFolder_(std::move(projectFolder)),
      fileName_(std::move(fileName)),
      env_(std::move(env)) {}

// A regular file of that id in TempDir wins; otherwise the path is WorkDir/projectFolder/id. The
// error_code makes an unreadable temp path count as absent rather than throw.
std::string TLhImporter::TargetFile(const std::string& fileId) const {
  std::string temp = JoinPath(folders_.TempDir, fileId);
  std::error_code ec;
  if (fs::is_regular_file(temp, ec)) return temp;
  return JoinPath(JoinPath(folders_.WorkDir, projectFolder_), fileId);
}

bool TLhImporter::ImportWhole(const std::string& folder) {
  // A stem refused by IsPlainFileName is never joined into a path, and the part fails.
  if (!IsPlainFileName(tree_.ProjectStem)) return false;
  const std::string source = JoinPath(folder, tree_.ProjectStem + ".ids");
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return false;
  // A damaged section file of the earlier project fails this part alone (nothing is written
  // yet); the other parts are still merged.
  std::unique_ptr<ZhengTiGongCheng> model;
  try {
    model = WholeFromSectionFile(source);
  } catch (const std::exception&) {
    return false;
  }
  // emplace does not overwrite, so when a mark code repeats, the first row's amount is the one
  // kept.
  for (size_t i = 0; i < model->QuFei->Count(); ++i) {
    const FeiYong* row = model->QuFei->At(i);
    if (!row->MarkCode.empty()) wholeSummary_.emplace(row->MarkCode, row->HeJia);
  }
  // For the whole project, part is "" and the total rows are those whose formula is
  // "Single_Total".
  TypedTotalsOf(source, &TLHProjectFile::WorkPrjInfo, "WorkPrjInfo", "Single_Total", "",
                typedTotals_);
  TImportProject importer(env_);
  importer.Name = "整体工程";
  importer.Source = MakeXMLProject(model.get());
  // The whole project is written to the project file itself, whereas units and specialties go
  // through TargetFile.
  bool ok = RunLevelImport(importer, ProjectFileOf(folders_), Ui);
  importer.Source = nullptr;
  return ok;
}

bool TLhImporter::ImportUnit(const std::string& folder, const TImportTreeUnit& node) {
  if (!IsPlainFileName(tree_.ProjectStem) || !IsPlainFileName(node.UnitId)) return false;
  // A unit's file is found at folder/stem/unitId.
  const std::string source = JoinPath(JoinPath(folder, tree_.ProjectStem), node.UnitId);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return false;
  // A damaged section file of the earlier project fails this part alone (nothing is written
  // yet); the other parts are still merged.
  std::unique_ptr<DanWeiGongCheng> model;
  try {
    model = UnitFromSectionFile(source);
  } catch (const std::exception&) {
    return false;
  }
  // A unit's own totals are the rows whose formula is "Unit_Total".
  TypedTotalsOf(source, &TLHMonomialFile::MFee, "MFee", "Unit_Total", node.UnitId, typedTotals_);
  TImportMonomial importer(env_);
  importer.Name = node.UnitId;
  importer.Caption = node.UnitName;  // what the user is told of the unit's rows
  importer.Source = MakeXMLMonomial(model.get());
  bool ok = RunLevelImport(importer, TargetFile(node.UnitId), Ui);
  importer.Source = nullptr;
  return ok;
}

bool TLhImporter::ImportSpecialty(const std::string& folder, const TImportTreeSpecialty& node) {
  if (!IsPlainFileName(tree_.ProjectStem) || !IsPlainFileName(node.FileId)) return false;
  const std::string source = JoinPath(JoinPath(folder, tree_.ProjectStem), node.FileId);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return false;
  // A damaged section file of the earlier project fails this part alone (nothing is written
  // yet); the other parts are still merged.
  std::unique_ptr<ZhuanYeGongCheng> model;
  try {
    model = SpecialtyFromSectionFile(source);
  } catch (const std::exception&) {
    return false;
  }
  // The specialty's 专业工程造价 typed by the bidder, as the packed project's mark notes it and
  // its fee table still holds it.
  const std::map<std::string, double> marks =
      ReadTypedSpecialtyTotals(JoinPath(folder, kPrjInfoFile), env_.Settings.TenderSide);
  // Only the first Unit_Total row is looked at, because of the break. It is recorded only when its
  // finite figure matches the mark's to the cent: a mark of 500.00 against a row of 500.004 is
  // recorded, against 480.00 it is not.
  if (const auto mark = marks.find(node.FileId); mark != marks.end())
    for (size_t i = 0; i < model->QuFei->Count(); ++i) {
      const FeiYong* row = model->QuFei->At(i);
      if (row->MarkCode != "Unit_Total") continue;
      if (std::isfinite(row->HeJia) && RoundMoney(row->HeJia) == RoundMoney(mark->second))
        typedTotals_.push_back({node.FileId, "Unit_Total", mark->second});
      break;
    }
  // The specialty's type selects how the single-level import treats it.
  TImportSingle importer(node.SpecialtyType, env_);
  importer.Name = node.FileId;
  importer.Caption = node.Text;
  importer.Source = MakeXMLSingle(model.get());
  bool ok = RunLevelImport(importer, TargetFile(node.FileId), Ui);
  importer.Source = nullptr;
  // What the specialty holds now: a unit left without any item has lost the basis of a total
  // typed over it.
  if (ok) {
    try {
      const std::unique_ptr<ZhuanYeGongCheng> after =
          SpecialtyFromSectionFile(TargetFile(node.FileId));
      // Every item of the bill; a technical measure only when it carries a price (the shipped
      // measures stand in every specialty, priced or not).
      auto figure = [](double v) { return v != 0 && v != -1; };
      int64_t items = 0;
      // The null check on table guards against either table pointer being missing.
      for (const FenBuBiao* table : {after->FenBuFenXiang.get(), after->JiShuCuoShi.get()})
        for (size_t i = 0; table && i < table->Count(); ++i) {
          const FenBu& row = *table->At(i);
          // Every bill row of kind 8 or 9 counts. A technical-measure row of those kinds counts
          // only if it is priced: HeJia 0 with DanJia -1 is skipped, while DanJia 12.5 counts.
          if ((row.LeiXing == 8 || row.LeiXing == 9) &&
              (table == after->FenBuFenXiang.get() || figure(row.HeJia) || figure(row.DanJia)))
            ++items;
        }
      billItemsAfter_[node.FileId] = items;
    } catch (const std::exception&) {
    }
  }
  return ok;
}

bool TLhImporter::Execute() {
  // Every level's configuration first: a refusal half-way would leave the upper levels imported.
  if (const std::string problem = ColumnConfigsProblem(env_.ProgramFolder, env_.Classes);
      !problem.empty()) {
    if (Ui.Inform) Ui.Inform(problem, "提示");
    return false;
  }
  // A folder of our own, readable only by us, so no other process can plant or read files in
  // it while the package lies unpacked.
  std::error_code ec;
  // TempParent overrides the system folder, and "/tmp" is used when the system folder cannot be
  // found.
  std::string parent = TempParent.empty() ? fs::temp_directory_path(ec).string() : TempParent;
  if (parent.empty()) parent = "/tmp";
  // These results are reset before the first failure return below, so a failed run reports its own
  // state.
  failed_.clear();
  wholeSummary_.clear();
  typedTotals_.clear();
  overCapMessage_.clear();
  writeFailure_ = {};
  unpacked_ = false;
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the folder that was actually made,
  // and errno explains any failure.
  std::string pattern = JoinPath(parent, "templh-XXXXXX");
  if (!::mkdtemp(pattern.data())) {
    // A full or read-only disk: nothing was unpacked, and the file is not to blame.
    writeFailure_ = UnpackWriteFailureAt(errno, parent);
    return false;
  }
  // The guard exists from just after the folder is made, so every return below and any exception
  // remove the folder.
  FolderGuard guard{pattern};
  lastFolder_ = pattern;

  // Member names are checked by the unpacking (no absolute paths, no ".."); a package that
  // cannot be unpacked leaves the folder empty, so every part below yields false.
  UnpackRefusal refusal;
  // unpacked_ records whether unzipping succeeded. The size refusal and any disk write failure
  // come back through refusal and writeFailure_.
  unpacked_ =
      UnzipFileCapped(sigs_, fileName_, pattern, "", {MaxUnpackedSize, ContainerKind::Project},
                      nullptr, &refusal, &writeFailure_);
  if (refusal) {
    // The message names only the package's base file name, not its full path.
    overCapMessage_ = UnpackRefusalMessage(fs::path(fileName_).filename().string(), refusal);
    return false;
  }
  if (writeFailure_) return false;  // nothing to pair the parts with

  // Records the id of a failed part and passes the result through unchanged.
  auto part = [this](bool ok, const std::string& id) {
    if (!ok) failed_.push_back(id);
    return ok;
  };
  // The whole project goes first, then each unit followed by its specialties, which gives failed_
  // its tree order. The part call sits left of the && so that it runs even after an earlier
  // failure.
  bool result = part(ImportWhole(pattern), "");
  for (const TImportTreeUnit& unit : tree_.Units) {
    result = part(ImportUnit(pattern, unit), unit.UnitId) && result;
    for (const TImportTreeSpecialty& spec : unit.Specialties)
      result = part(ImportSpecialty(pattern, spec), spec.FileId) && result;
  }
  return result;
}

}  // namespace tl
