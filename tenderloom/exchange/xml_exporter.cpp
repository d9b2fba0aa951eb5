#include "tenderloom/exchange/xml_exporter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/project_tree.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

std::string JoinPath(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / fs::path(name)).string();
}

void CopyFee(const FetchFeeRecord& r, FeiYong& f) {
  f.AnQuanWenMingShiGongFei = r.SEFee;
  f.AnZhuangRenGongFei = r.AnZhuang;
  f.BeiZhu = r.Sbz;
  f.BianHao = r.Code;
  f.CaiLiaoFei = r.CLF;
  f.DanDongBaoJia = r.Price;
  f.DongShu = r.SameCount;
  f.FeiLv = r.Fee;
  f.GUID = r.GUID;
  f.GuiFei = r.GF;
  f.HeJia = r.SumPrice;
  f.JiSuanBiaoDaShi = r.Expression;
  f.JiXieFei = r.JXF;
  f.MarkCode = r.MarkCode;
  f.MingCheng = r.Name;
  f.RenGongFei = r.RGF;
  f.UID = GUIDToString(r.UniqueCode);
  f.ZanGuJia = r.Limited;
}

void CopyMeasure(const OrganiseMeasureRecord& r, CuoShi& c) {
  c.BeiZhu = r.Sbz;
  c.BianMa = r.Code;
  c.CaiLiaoFei = r.CLF;
  c.DanJia = r.UnitPrice;
  c.DanWei = r._Unit;
  c.FeiLv = r.Fee;
  c.FengXianFei = r.Risk;
  c.GongChengLiang = r.Amount;
  c.GuanLiFei = r.GLF;
  c.HeJia = r.SumPrice;
  c.Id = r.Id;
  c.JiXieFei = r.JXF;
  c.LiRun = r.Profit;
  c.MarkCode = r.MarkCode;
  c.MingCheng = r.Name;
  c.RenGongFei = r.RGF;
  c.UID = GUIDToString(r.UniqueCode);
  // KongZhiJia is not carried by the record and stays 0.
}

void CopyRcj(const RCJUnitRecord& r, RenCaiJi& c) {
  c.BeiXuanGuiGeXingHao = r.Specs;
  c.BeiZhu = r.Sbz;
  c.BianMa = r.Code;
  c.DanJia = r.UnitPrice;
  c.DanWei = r._Unit;
  c.GuiGeXingHao = r.Spec;
  c.HeJia = r.SumPrice;
  c.Id = r.Id;
  c.LeiXing = r.iType;
  c.MingCheng = r.Name;
  c.ShuLiang = r.Amount;
  c.UID = GUIDToString(r.UniqueCode);
  // DaCai stays empty and ZanGuJia 0.
}

void CopyOther(const OOUnitRecord& r, QiTa& q) {
  q.BeiZhu = r.Sbz;
  q.BianMa = r.Code;
  q.DanJia = r.UnitPrice;
  q.DanWei = r._Unit;
  q.GongChengLiang = r.Amount;
  q.GongZuoNeiRong = r.sWorkArea;
  q.HeJia = r.SumPrice;
  q.Id = r.Id;
  q.MarkCode = r.MarkCode.empty() ? std::string(" ") : r.MarkCode;
  q.MingCheng = r.Name;
  q.UID = GUIDToString(r.UniqueCode);
}

void CopyBill(const FBFXRecord& r, FenBu& f) {
  f.AnZhuangFei = r.AZF;
  f.AnZhuangFeiHeJia = r.SumAZF;
  f.BeiZhu = r.BZ;
  f.BianMa = r.Code;
  f.CaiLiaoFei = r.CLF;
  f.CaiLiaoFeiHeJia = r.SumCLF;
  f.CaiLiaoXianJia = r.CLLimitedPrice;
  f.DanJia = r.UnitPrice;
  f.DanWei = r._Unit;
  f.FeiGuoBiaoBianMa = r.GuoCode;
  f.FengXianFei = r.Risk;
  f.FengXianFeiHeJia = r.SumRisk;
  f.GongChengLiang = r.Amount;
  f.GuanLiFei = r.GLF;
  f.GuanLiFeiHeJia = r.SumGLF;
  f.GuiGeXingHao = r.Special;
  f.HeJia = r.SumPrice;
  f.HeJiaXianJia = r.LimitedSumPrice;
  f.Id = r.Id;
  f.JiXieFei = r.JXF;
  f.JiXieFeiHeJia = r.SumJXF;
  f.KongZhiDanJia = r.ControlPrice;
  f.KongZhiHeJia = r.ControlSumPrice;
  f.LeiXing = int32_t(r.iType);  // an empty type (255) is written as 255
  f.LiRun = r.Profit;
  f.LiRunHeJia = r.SumProfit;
  f.MingCheng = r.Name;
  f.RenGongFei = r.RGF;
  f.RenGongFeiHeJia = r.SumRGF;
  f.UID = GUIDToString(r.UniqueCode);
  f.XiangMuTeZheng = r.SpecialDiscription;
  f.XianJia = r.LimitedPrice;
}

// A detail cell read as an integer: null gives `nullValue`; text must be a whole number.
int32_t CellInteger(const Value& v, int32_t nullValue, const char* field) {
  if (v.IsEmptyOrNull()) return nullValue;
  int64_t n = 0;
  if (v.IsText()) {
    if (!TryStrToInt(v.AsText(), n))
      throw EXmlExportError("'" + v.AsText() + "' is not a valid integer value (detail field " +
                            field + ")");
  } else if (v.IsNumeric()) {
    double d = v.AsDouble();
    if (d != std::floor(d))
      throw EXmlExportError("'" + v.AsText() + "' is not a valid integer value (detail field " +
                            field + ")");
    n = int64_t(d);
  } else {
    n = v.AsInt64();
  }
  if (n < INT32_MIN || n > INT32_MAX)
    throw EXmlExportError("'" + v.AsText() + "' is out of range (detail field " + field + ")");
  return int32_t(n);
}

// A detail cell read as a number: null gives -1 (no attribute).
double CellNumber(const Value& v, const char* field) {
  if (v.IsEmptyOrNull()) return -1.0;
  double d = 0;
  if (!v.TryAsDouble(d))
    throw EXmlExportError("'" + v.AsText() +
                          "' is not a valid floating point value (detail field " + field + ")");
  return d;
}

// Frees what a written specialty holds (the file has it now).
void ReleaseSpecialty(ZhuanYeGongCheng& s) {
  for (TCollection* c : std::initializer_list<TCollection*>{
           s.CaiLiao.get(), s.GongRi.get(), s.JiaGong.get(), s.JiXie.get(), s.FenBuFenXiang.get(),
           s.JiShuCuoShi.get(), s.LingXingXiangMu.get(), s.QiTaXiangMu.get(), s.ZanGuCaiLiao.get(),
           s.ZanGuJinE.get(), s.ZanGuRG.get(), s.ZhuanYeZanGu.get(), s.ZongCBFuWuFei.get(),
           s.QuFei.get(), s.Tax.get(), s.ZuZhiCuoShi.get()})
    if (c) c->Clear();
}

}  // namespace

// Reads sections for the export a block at a time into buffers kept for the whole export: a
// fresh buffer for every section (as a record list loads one) costs more in page faults than
// the reading itself. What it reads, and the messages it fails with, are those of the record
// lists (LoadSectionRecords).
class TXMlExporter::SectionRecords {
 public:
  // Hands each record of `section` in order to visit(record, longText); for bill items
  // `longText` is the record's long text as UTF-8 (else empty). Raises EXmlExportError.
  template <class R, class Visit>
  void Read(const TLHFile& section, const char* what, Visit visit) {
    constexpr bool kBills = std::is_same_v<R, FBFXRecord>;
    TLHFile sec;
    sec.CreateAt(section.FileName, section.Offset, section.Size, section.Version);
    auto fail = [&](const std::string& why) {
      throw EXmlExportError("Cannot read the section " + std::string(what) + " of \"" +
                            section.FileName + "\": " + why);
    };
    const std::string readError = "Cannot read section file \"" + sec.FileName + "\" at offset " +
                                  std::to_string(sec.Offset) + ".";
    SectionFileHandle file;
    if (!sec.OpenSection(file)) {
      if (sec.FileMissing()) return;  // no container file: no rows
      fail(sec.LastError().empty() ? "the section could not be read" : sec.LastError());
    }
    char head[kSectionHeadSize] = {};
    const size_t headLen = size_t(std::min<int64_t>(file.Size(), int64_t(kSectionHeadSize)));
    if (headLen > 0 && !file.Read(0, headLen, head)) fail(readError);
    SectionReader reader;
    std::string error;
    if (!reader.OpenHead(R::kTable, sec.Version, std::string_view(head, headLen), file.Size(),
                         &error))
      fail(error);
    if (reader.Count() <= 0) return;
    std::string_view area;
    if constexpr (kBills) {
      const int64_t at = reader.TextAreaPosition();
      area_.resize(size_t(reader.Limit() - at));
      if (!area_.empty() && !file.Read(at, area_.size(), area_.data())) fail(readError);
      area = area_;
    }
    const size_t stored = reader.StoredRecordSize();
    const size_t perBlock = std::max<size_t>(1, kBlockBytes / stored);
    if (block_.size() < perBlock * stored) block_.resize(perBlock * stored);
    const size_t newest = NewestRecordSize(R::kTable);
    if (newest_.size() < newest) newest_.resize(newest);
    for (int32_t i = 0; i < reader.Count();) {
      const size_t n = std::min<size_t>(perBlock, size_t(reader.Count() - i));
      if (!file.Read(reader.RecordPosition(i), n * stored, block_.data())) fail(readError);
      for (size_t k = 0; k < n; ++k, ++i) {
        reader.ConvertStored(block_.data() + k * stored, newest_.data());
        R rec;  // a fresh record each, as a record list makes them
        DecodeRecord(std::string_view(newest_.data(), newest), rec);
        text_.clear();
        if constexpr (kBills) {
          // The entry's bounds as SectionReader::ReadLongText checks them.
          const int64_t size = int64_t(area.size());
          const int32_t at = rec.TextOffset;
          if (at < 0 || int64_t(at) + 4 > size) fail("LoadStreamError");
          const int32_t len = ReadRecordI32(area.data(), size_t(at));
          if (len < 0 || int64_t(len) > size - at - 4) fail("LoadStreamError");
          AppendGbkAsUtf8(area.substr(size_t(at) + 4, size_t(len)), text_);
        }
        visit(static_cast<const R&>(rec), text_);
      }
    }
  }

 private:
  static constexpr size_t kBlockBytes = size_t(256) << 10;
  std::vector<char> block_;
  std::vector<char> newest_;
  std::string area_;
  std::string text_;
};

// What filling one node needs besides the node: one per thread that fills nodes.
struct TXMlExporter::Workspace {
  SectionRecords sections;
  MemTable scratch;                  // the detail rows of one bill item
  std::vector<std::string> details;  // the long texts of one bill section
};

TXMlExporter::~TXMlExporter() = default;

namespace {

template <class R, class Section, class Container, class Copy>
void FillFrom(Section& sections, const TLHFile& section, const char* what, Container& target,
              Copy copy) {
  sections.template Read<R>(section, what,
                            [&](const R& rec, const std::string&) { copy(rec, *target.Add()); });
}

}  // namespace

// Uses only the tree's inline accessors and public node records, so the exchange library does
// not link the shell library.
XmlExportTree XmlExportTreeFrom(const TProjectTree& tree) {
  XmlExportTree out;
  const TProjectTree::Node* root = tree.Root();
  if (!root) return out;
  if (root->project) {
    out.ProjectName = root->project->ProjectName;
    out.ProjectId = root->project->ProjectId;
    out.Fingerprint = root->project->Fingerprint;
  }
  for (const auto& unitNode : root->children) {
    XmlExportUnit unit;
    if (unitNode->unit) {
      unit.UnitName = unitNode->unit->UnitName;
      unit.UnitId = unitNode->unit->UnitId;
    }
    for (const auto& specNode : unitNode->children) {
      XmlExportSpecialty spec;
      if (specNode->specialty) {
        spec.SpecialtyName = specNode->specialty->SpecialtyName;
        spec.FileId = specNode->specialty->FileId;
      }
      unit.Specialties.push_back(std::move(spec));
    }
    out.Units.push_back(std::move(unit));
  }
  return out;
}

TXMlExporter::TXMlExporter(const SerializerRegistry& registry, XmlExportTree tree,
                           XmlExportFolders folders, std::string projectFolder,
                           std::string fileName)
    : registry_(registry),
      tree_(std::move(tree)),
      folders_(std::move(folders)),
      projectFolder_(std::move(projectFolder)),
      fileName_(std::move(fileName)),
      own_(std::make_unique<Workspace>()) {}

std::string TXMlExporter::NodeFileName(const std::string& fileId) const {
  // The identifier comes from the project's index file: it must name a file in the folder, not
  // a path that leads elsewhere.
  if (fileId.empty() || fileId == "." || fileId == ".." ||
      fileId.find_first_of("/\\") != std::string::npos || fileId.find('\0') != std::string::npos)
    throw EXmlExportError("The data-file identifier \"" + fileId + "\" is not a plain file name.");
  std::string temp = JoinPath(folders_.TempDir, fileId);
  std::error_code ec;
  if (fs::is_regular_file(temp, ec)) return temp;
  return JoinPath(JoinPath(folders_.WorkDir, projectFolder_), fileId);
}

std::unique_ptr<DianZiPingBiaoProject> TXMlExporter::BuildProject() {
  auto project = std::make_unique<DianZiPingBiaoProject>();
  project->BanBenHao = kStdXmlVersion;
  project->GongChengMingCheng = tree_.ProjectName;
  project->YingJianXinXi = tree_.Fingerprint;
  project->GongCheng->GUID = tree_.ProjectId;
  FillWhole(*project->GongCheng, *own_);
  for (const auto& unitNode : tree_.Units) {
    DanWeiGongCheng* unit = project->GongCheng->DanWeiGongChengs->Add();
    FillUnit(*unit, unitNode, *own_);
    for (const auto& specNode : unitNode.Specialties) {
      FillSpecialty(*unit->ZhuanYeGongChengs->Add(), specNode, *own_);
      if (Progress) Progress->Step();
    }
  }
  return project;
}

void TXMlExporter::FillWhole(ZhengTiGongCheng& w, Workspace& ws) const {
  TLHProjectFile file;
  const std::string name = JoinPath(folders_.TempDir, "Temp.ids");
  std::error_code ec;
  if (!fs::is_regular_file(name, ec))
    throw EXmlExportError("The project file \"" + name + "\" does not exist.");
  file.SetFileName(name);
  if (!file.ReadDirectory())
    throw EXmlExportError("Cannot read \"" + name + "\": " + file.LastError());
  FillFrom<FetchFeeRecord>(ws.sections, file.ProjectInfo, "ProjectInfo", *w.GongChengXinXi,
                           CopyFee);
  FillFrom<FetchFeeRecord>(ws.sections, file.WorkPrjInfo, "WorkPrjInfo", *w.QuFei, CopyFee);
  FillFrom<OrganiseMeasureRecord>(ws.sections, file.Security, "Security", *w.AnQuanShiGong,
                                  CopyMeasure);
  FillFrom<OrganiseMeasureRecord>(ws.sections, file.Civilization, "Civilization",
                                  *w.WenMingHuanJing, CopyMeasure);
  FillFrom<OrganiseMeasureRecord>(ws.sections, file.Environment, "Environment", *w.HuanJingBaoHu,
                                  CopyMeasure);
  FillFrom<OrganiseMeasureRecord>(ws.sections, file.Temporary, "Temporary", *w.LinShiCuoShi,
                                  CopyMeasure);
  FillFrom<RCJUnitRecord>(ws.sections, file.AllRCJ, "AllRCJ", *w.GongRi, CopyRcj);
  FillFrom<RCJUnitRecord>(ws.sections, file.AllMaterial, "AllMaterial", *w.CaiLiao, CopyRcj);
  FillFrom<RCJUnitRecord>(ws.sections, file.AllJX, "AllJX", *w.JiXie, CopyRcj);
  FillFrom<RCJUnitRecord>(ws.sections, file.AllJG, "AllJG", *w.JiaGong, CopyRcj);
}

void TXMlExporter::FillUnit(DanWeiGongCheng& u, const XmlExportUnit& node, Workspace& ws) const {
  u.GUID = node.UnitId;
  u.GongChengMingCheng = node.UnitName;
  const std::string name = NodeFileName(node.UnitId);
  std::error_code ec;
  if (!fs::is_regular_file(name, ec))
    throw EXmlExportError("The unit project file \"" + name + "\" does not exist.");
  TLHMonomialFile file;
  file.SetFileName(name);
  if (!file.ReadDirectory())
    throw EXmlExportError("Cannot read \"" + name + "\": " + file.LastError());
  FillFrom<FetchFeeRecord>(ws.sections, file.MFee, "MFee", *u.QuFei, CopyFee);
  FillFrom<OOUnitRecord>(ws.sections, file.MOther, "MOther", *u.QiTaXiangMu, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.MLimited, "MLimited", *u.ZanLieJinE, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.MCLLimited, "MCLLimited", *u.CaiLiaoZanGu, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.MUnitLimited, "MUnitLimited",
                         *u.ZhuanYeGongChengZanGuJia, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.MRGLimited, "MRGLimited", *u.JiRiGong, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.MServerFee, "MServerFee", *u.ZongChengBaoFuWuFei,
                         CopyOther);
}

void TXMlExporter::FillSpecialty(ZhuanYeGongCheng& s, const XmlExportSpecialty& node,
                                 Workspace& ws) const {
  s.GUID = node.FileId;
  s.GongChengMingCheng = node.SpecialtyName;
  const std::string name = NodeFileName(node.FileId);
  std::error_code ec;
  if (!fs::is_regular_file(name, ec))
    throw EXmlExportError("The specialty project file \"" + name + "\" does not exist.");
  TLHSingleFile file;
  file.SetFileName(name);
  if (!file.ReadDirectory())
    throw EXmlExportError("Cannot read \"" + name + "\": " + file.LastError());

  // A section's detail rows are read once all its records are: a damaged long-text entry is
  // reported before a damaged detail packet, as when the section was loaded whole.
  auto bills = [&ws](const TLHFile& section, const char* what, FenBuBiao& target) {
    const size_t first = target.Count();
    size_t n = 0;
    ws.sections.Read<FBFXRecord>(section, what,
                                 [&](const FBFXRecord& rec, const std::string& text) {
                                   CopyBill(rec, *target.Add());
                                   if (ws.details.size() <= n) ws.details.resize(n + 1);
                                   ws.details[n++].assign(text);
                                 });
    for (size_t i = 0; i < n; ++i) FillZiMu(*target.At(first + i), ws.details[i], ws.scratch);
  };

  FillFrom<FetchFeeRecord>(ws.sections, file.QF, "QF", *s.QuFei, CopyFee);
  bills(file.Section, "Section", *s.FenBuFenXiang);
  bills(file.UnitMeasureTec, "UnitMeasureTec", *s.JiShuCuoShi);
  FillFrom<OrganiseMeasureRecord>(ws.sections, file.UnitMeasureOrg, "UnitMeasureOrg",
                                  *s.ZuZhiCuoShi, CopyMeasure);
  FillFrom<OOUnitRecord>(ws.sections, file.UnitOther, "UnitOther", *s.QiTaXiangMu, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.UnitOdd, "UnitOdd", *s.LingXingXiangMu, CopyOther);
  FillFrom<RCJUnitRecord>(ws.sections, file.UnitWorkerPrice, "UnitWorkerPrice", *s.GongRi, CopyRcj);
  FillFrom<RCJUnitRecord>(ws.sections, file.UnitC, "UnitC", *s.CaiLiao, CopyRcj);
  FillFrom<RCJUnitRecord>(ws.sections, file.UnitJ, "UnitJ", *s.JiXie, CopyRcj);
  FillFrom<RCJUnitRecord>(ws.sections, file.UnitJG, "UnitJG", *s.JiaGong, CopyRcj);
  FillFrom<OOUnitRecord>(ws.sections, file.SLimited, "SLimited", *s.ZanGuJinE, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.SCLLimited, "SCLLimited", *s.ZanGuCaiLiao, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.SUnitLimited, "SUnitLimited", *s.ZhuanYeZanGu,
                         CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.SRGLimited, "SRGLimited", *s.ZanGuRG, CopyOther);
  FillFrom<OOUnitRecord>(ws.sections, file.SServerFee, "SServerFee", *s.ZongCBFuWuFei, CopyOther);
  FillFrom<FetchFeeRecord>(ws.sections, file.Tax, "Tax", *s.Tax, CopyFee);
}

void TXMlExporter::FillZiMu(FenBu& row, const std::string& detailPacket, MemTable& scratch) {
  if (detailPacket.empty()) return;
  std::string error;
  MemTable table;
  if (!DecodeDetailPacket(detailPacket, table, &error))
    throw EXmlExportError("The detail rows of bill item " + row.BianMa +
                          " cannot be loaded: " + error);
  scratch = std::move(table);
  if (scratch.FieldCount() < 11)
    throw EXmlExportError("The detail rows of bill item " + row.BianMa + " have " +
                          std::to_string(scratch.FieldCount()) + " fields; 11 or more expected");
  for (size_t r = 0; r < scratch.RowCount(); ++r) {
    ZiMu* z = row.ZiMu->Add();
    z->XuHao = CellInteger(scratch.Get(r, 0), 0, "Code");
    z->MingCheng = scratch.Get(r, 1).AsText();
    z->BianMa = scratch.Get(r, 2).AsText();
    z->DanWei = scratch.Get(r, 4).AsText();
    z->DanJia = CellNumber(scratch.Get(r, 5), "unitprice");
    z->ShuLiang = CellNumber(scratch.Get(r, 6), "Amount");
    z->HeJia = CellNumber(scratch.Get(r, 7), "SumPrice");
    z->LeiXing = CellInteger(scratch.Get(r, 10), -1, "Type");
  }
}

// Fills the nodes of the model (the whole project, each unit, each specialty) on a few worker
// threads, in tree order and a few nodes ahead, while the calling thread writes the nodes already
// filled. Writing a node waits for its filling; a node nobody has started on yet when it is
// waited for is filled on the waiting thread, so the export also goes on without workers.
class TXMlExporter::Pipeline {
 public:
  Pipeline(const TXMlExporter& exporter, DianZiPingBiaoProject& project) : exporter_(exporter) {
    jobs_.push_back(Job{Kind::Whole, project.GongCheng.get(), nullptr, nullptr, State::Queued, {}});
    for (const XmlExportUnit& unitNode : exporter.tree_.Units) {
      DanWeiGongCheng* unit = project.GongCheng->DanWeiGongChengs->Add();
      jobs_.push_back(Job{Kind::Unit, unit, &unitNode, nullptr, State::Queued, {}});
      for (const auto& specNode : unitNode.Specialties)
        jobs_.push_back(Job{Kind::Specialty,
                            unit->ZhuanYeGongChengs->Add(),
                            nullptr,
                            &specNode,
                            State::Queued,
                            {}});
    }
    for (size_t i = 0; i < jobs_.size(); ++i) index_.emplace(jobs_[i].node, i);
  }

  ~Pipeline() { Stop(); }

  // Called every 50 ms while the calling thread waits for a node.
  std::function<void()> WhileWaiting;

  void Start(size_t workers) {
    workers = std::min(workers, jobs_.size());
    try {
      for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer workers (or none): the waiting thread fills what they do not.
    }
  }

  // Whether `node` is filled by a job (the whole project, a unit or a specialty).
  bool Fills(const TObject& node) const {
    const ClassInfo& c = node.ClassType();
    return (&c == &ZhuanYeGongCheng::StaticClassInfo() ||
            &c == &DanWeiGongCheng::StaticClassInfo() ||
            &c == &ZhengTiGongCheng::StaticClassInfo()) &&
           index_.count(&node) != 0;
  }

  // Frees what a written specialty holds: the file has it now.
  void Release(const TObject& node) {
    auto it = index_.find(&node);
    if (it != index_.end() && jobs_[it->second].kind == Kind::Specialty)
      ReleaseSpecialty(static_cast<ZhuanYeGongCheng&>(*jobs_[it->second].node));
  }

  // Waits until `node` is filled (filling it here when nobody has started on it yet) and raises
  // what filling it raised.
  void WaitFor(const TObject& node) {
    const size_t i = index_.at(&node);
    std::unique_lock lock(mutex_);
    if (jobs_[i].state == State::Queued) {
      jobs_[i].state = State::Running;
      lock.unlock();
      Run(jobs_[i], *exporter_.own_);
      lock.lock();
      jobs_[i].state = State::Done;
    } else {
      // A large node can take a while: the waiting (user-interface) thread looks up meanwhile.
      while (!done_.wait_for(lock, std::chrono::milliseconds(50),
                             [&] { return jobs_[i].state == State::Done; })) {
        if (!WhileWaiting) continue;
        lock.unlock();
        WhileWaiting();
        lock.lock();
      }
    }
    written_ = std::max(written_, i + 1);
    changed_.notify_all();
    if (jobs_[i].error) std::rethrow_exception(jobs_[i].error);
  }

  // After a failure anywhere: lets every node be filled, then raises the first failure of a
  // node in tree order, if any. (A model built whole before writing reported that one.)
  void RethrowFirstFailure() {
    {
      std::lock_guard lock(mutex_);
      written_ = jobs_.size();  // no more holding back
    }
    changed_.notify_all();
    for (Job& job : jobs_) WaitFor(*job.node);
  }

 private:
  enum class Kind { Whole, Unit, Specialty };
  enum class State { Queued, Running, Done };
  struct Job {
    Kind kind;
    TObject* node;
    const XmlExportUnit* unit;
    const XmlExportSpecialty* specialty;
    State state = State::Queued;
    std::exception_ptr error;
  };
  // Nodes filled ahead of the one being written; it bounds the memory of an export.
  static constexpr size_t kAhead = 8;

  void Run(Job& job, Workspace& ws) {
    try {
      switch (job.kind) {
        case Kind::Whole:
          exporter_.FillWhole(static_cast<ZhengTiGongCheng&>(*job.node), ws);
          break;
        case Kind::Unit:
          exporter_.FillUnit(static_cast<DanWeiGongCheng&>(*job.node), *job.unit, ws);
          break;
        case Kind::Specialty:
          exporter_.FillSpecialty(static_cast<ZhuanYeGongCheng&>(*job.node), *job.specialty, ws);
          break;
      }
    } catch (...) {
      job.error = std::current_exception();
    }
  }

  void Work() {
    Workspace ws;
    std::unique_lock lock(mutex_);
    for (;;) {
      size_t i = next_;
      changed_.wait(lock, [&] {
        while (next_ < jobs_.size() && jobs_[next_].state != State::Queued) ++next_;
        i = next_;
        return stop_ || i >= jobs_.size() || i < written_ + kAhead;
      });
      if (stop_ || i >= jobs_.size()) return;
      jobs_[i].state = State::Running;
      lock.unlock();
      Run(jobs_[i], ws);
      lock.lock();
      jobs_[i].state = State::Done;
      done_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  const TXMlExporter& exporter_;
  std::vector<Job> jobs_;
  std::unordered_map<const TObject*, size_t> index_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a job may start (written_ moved on, or stop)
  std::condition_variable done_;     // a job finished
  size_t next_ = 0;                  // no job before it is queued
  size_t written_ = 0;               // the jobs before it are being or have been written
  bool stop_ = false;
};

namespace {

// An output stream's buffer that hands full blocks to an atomic file write, so a large export
// goes to the file as it is written instead of growing a whole copy in memory first.
class AtomicFileBuf : public std::streambuf {
 public:
  explicit AtomicFileBuf(AtomicFileWriter& file) : file_(file), buf_(1 << 20) {
    setp(buf_.data(), buf_.data() + buf_.size());
  }
  const std::string& Error() const { return error_; }
  bool Failed() const { return failed_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      if (pptr() == epptr() && !Drain()) return done;
      const std::streamsize room = epptr() - pptr();
      const std::streamsize take = std::min(room, n - done);
      std::memcpy(pptr(), s + done, size_t(take));
      pbump(int(take));
      done += take;
    }
    return done;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    if (failed_) return false;
    const size_t n = size_t(pptr() - pbase());
    if (n > 0 && !file_.Write(std::string_view(pbase(), n), &error_)) failed_ = true;
    setp(buf_.data(), buf_.data() + buf_.size());
    return !failed_;
  }

  AtomicFileWriter& file_;
  std::vector<char> buf_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace

bool TXMlExporter::Execute() {
  if (Progress) {
    int specialties = 0;
    for (const auto& unit : tree_.Units) specialties += int(unit.Specialties.size());
    Progress->SetTotal(2 * specialties + 1);
  }
  // The model's frame: the project, its units and specialties, in tree order; the nodes are
  // filled from their files while the file is written.
  auto project = std::make_unique<DianZiPingBiaoProject>();
  project->BanBenHao = kStdXmlVersion;
  project->GongChengMingCheng = tree_.ProjectName;
  project->YingJianXinXi = tree_.Fingerprint;
  project->GongCheng->GUID = tree_.ProjectId;
  Pipeline pipeline(*this, *project);
  if (Progress) pipeline.WhileWaiting = [this] { Progress->Step(0); };  // keeps the form painting
  const unsigned cores = std::thread::hardware_concurrency();
  pipeline.Start(std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, 4));

  try {
    auto* table = new TShiftCode(registry_, JoinPath(folders_.AppPath, "ShiftCode.xml"));
    IPtr<IShiftCode> shiftCode(table);
    std::string error;
    AtomicFileWriter file;
    if (!file.Open(fileName_, &error))
      throw EXmlExportError("Cannot create file \"" + fileName_ + "\". " + error,
                            file.ErrorNumber());
    AtomicFileBuf buf(file);
    {
      std::ostream out(&buf);
      try {
        auto serializer = MakeStdXmlSerializer(registry_, shiftCode);
        const ClassInfo* spec = &ZhuanYeGongCheng::StaticClassInfo();
        serializer->OnObjectWriting = [&](const TObject& obj) {
          if (!pipeline.Fills(obj)) return;
          pipeline.WaitFor(obj);
          if (Progress && &obj.ClassType() == spec) Progress->Step();
        };
        serializer->OnObjectWritten = [&](const TObject& obj) {
          if (&obj.ClassType() != spec) return;
          pipeline.Release(obj);
          if (Progress) Progress->Step();
        };
        serializer->Serialize(out, project.get());
      } catch (const EXmlWriteError&) {
        // A failed file write shows as a failed stream: name the file's reason.
        if (buf.Failed())
          throw EXmlExportError("Cannot create file \"" + fileName_ + "\". " + buf.Error(),
                                file.ErrorNumber());
        throw;
      }
      out.flush();
    }
    if (buf.Failed() || !file.Commit(&error))
      throw EXmlExportError(
          "Cannot create file \"" + fileName_ + "\". " + (buf.Failed() ? buf.Error() : error),
          file.ErrorNumber());
    if (Progress) Progress->Step();
    if (!table->SaveIfChanged(&error))
      throw EXmlExportError("Cannot write \"" + table->FileName() + "\". " + error);
  } catch (...) {
    // A node that cannot be read is the reason given, whatever else failed meanwhile.
    pipeline.RethrowFirstFailure();
    throw;
  }
  return true;
}

}  // namespace tl
