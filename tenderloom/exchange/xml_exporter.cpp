#include "tenderloom/exchange/xml_exporter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <vector>
#include <filesystem>
#include <sstream>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

std::string JoinPath(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / fs::path(name)).string();
}

template <class List>
void LoadList(List& list, const TLHFile& section, const char* what) {
  std::string error;
  if (!LoadSectionRecords(list, section, what, error)) throw EXmlExportError(error);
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

template <class List, class Container, class Copy>
void FillFrom(const TLHFile& section, const char* what, Container& target, Copy copy) {
  List list;
  LoadList(list, section, what);
  for (int32_t i = 0; i < list.GetCount(); ++i) copy(list.GetItem(i)->Rec, *target.Add());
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
      fileName_(std::move(fileName)) {}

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
  FillWhole(*project->GongCheng);
  for (const auto& unitNode : tree_.Units) {
    DanWeiGongCheng* unit = project->GongCheng->DanWeiGongChengs->Add();
    FillUnit(*unit, unitNode);
    for (const auto& specNode : unitNode.Specialties) {
      FillSpecialty(*unit->ZhuanYeGongChengs->Add(), specNode);
      if (Progress) Progress->Step();
    }
  }
  return project;
}

void TXMlExporter::FillWhole(ZhengTiGongCheng& w) {
  TLHProjectFile file;
  const std::string name = JoinPath(folders_.TempDir, "Temp.ids");
  std::error_code ec;
  if (!fs::is_regular_file(name, ec))
    throw EXmlExportError("The project file \"" + name + "\" does not exist.");
  file.SetFileName(name);
  if (!file.ReadDirectory())
    throw EXmlExportError("Cannot read \"" + name + "\": " + file.LastError());
  FillFrom<TLHFetchFeeDataList>(file.ProjectInfo, "ProjectInfo", *w.GongChengXinXi, CopyFee);
  FillFrom<TLHFetchFeeDataList>(file.WorkPrjInfo, "WorkPrjInfo", *w.QuFei, CopyFee);
  FillFrom<TLHOrganiseMeasureDataList>(file.Security, "Security", *w.AnQuanShiGong, CopyMeasure);
  FillFrom<TLHOrganiseMeasureDataList>(file.Civilization, "Civilization", *w.WenMingHuanJing,
                                       CopyMeasure);
  FillFrom<TLHOrganiseMeasureDataList>(file.Environment, "Environment", *w.HuanJingBaoHu,
                                       CopyMeasure);
  FillFrom<TLHOrganiseMeasureDataList>(file.Temporary, "Temporary", *w.LinShiCuoShi, CopyMeasure);
  FillFrom<TLHRCJUnitDataList>(file.AllRCJ, "AllRCJ", *w.GongRi, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.AllMaterial, "AllMaterial", *w.CaiLiao, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.AllJX, "AllJX", *w.JiXie, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.AllJG, "AllJG", *w.JiaGong, CopyRcj);
}

void TXMlExporter::FillUnit(DanWeiGongCheng& u, const XmlExportUnit& node) {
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
  FillFrom<TLHFetchFeeDataList>(file.MFee, "MFee", *u.QuFei, CopyFee);
  FillFrom<TLHOOUnitDataList>(file.MOther, "MOther", *u.QiTaXiangMu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MLimited, "MLimited", *u.ZanLieJinE, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MCLLimited, "MCLLimited", *u.CaiLiaoZanGu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MUnitLimited, "MUnitLimited", *u.ZhuanYeGongChengZanGuJia,
                              CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MRGLimited, "MRGLimited", *u.JiRiGong, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.MServerFee, "MServerFee", *u.ZongChengBaoFuWuFei, CopyOther);
}

void TXMlExporter::FillSpecialty(ZhuanYeGongCheng& s, const XmlExportSpecialty& node) {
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

  auto bills = [this](const TLHFile& section, const char* what, FenBuBiao& target) {
    TLHFBFXDataList list;
    LoadList(list, section, what);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const TLHFBFXData* d = list.GetItem(i);
      FenBu* row = target.Add();
      CopyBill(d->Rec, *row);
      FillZiMu(*row, d->LongText);
    }
  };

  FillFrom<TLHFetchFeeDataList>(file.QF, "QF", *s.QuFei, CopyFee);
  bills(file.Section, "Section", *s.FenBuFenXiang);
  bills(file.UnitMeasureTec, "UnitMeasureTec", *s.JiShuCuoShi);
  FillFrom<TLHOrganiseMeasureDataList>(file.UnitMeasureOrg, "UnitMeasureOrg", *s.ZuZhiCuoShi,
                                       CopyMeasure);
  FillFrom<TLHOOUnitDataList>(file.UnitOther, "UnitOther", *s.QiTaXiangMu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.UnitOdd, "UnitOdd", *s.LingXingXiangMu, CopyOther);
  FillFrom<TLHRCJUnitDataList>(file.UnitWorkerPrice, "UnitWorkerPrice", *s.GongRi, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.UnitC, "UnitC", *s.CaiLiao, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.UnitJ, "UnitJ", *s.JiXie, CopyRcj);
  FillFrom<TLHRCJUnitDataList>(file.UnitJG, "UnitJG", *s.JiaGong, CopyRcj);
  FillFrom<TLHOOUnitDataList>(file.SLimited, "SLimited", *s.ZanGuJinE, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SCLLimited, "SCLLimited", *s.ZanGuCaiLiao, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SUnitLimited, "SUnitLimited", *s.ZhuanYeZanGu, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SRGLimited, "SRGLimited", *s.ZanGuRG, CopyOther);
  FillFrom<TLHOOUnitDataList>(file.SServerFee, "SServerFee", *s.ZongCBFuWuFei, CopyOther);
  FillFrom<TLHFetchFeeDataList>(file.Tax, "Tax", *s.Tax, CopyFee);
}

void TXMlExporter::FillZiMu(FenBu& row, const std::string& detailPacket) {
  if (detailPacket.empty()) return;
  std::string error;
  MemTable table;
  if (!DecodeDetailPacket(detailPacket, table, &error))
    throw EXmlExportError("The detail rows of bill item " + row.BianMa +
                          " cannot be loaded: " + error);
  scratch_ = std::move(table);
  if (scratch_.FieldCount() < 11)
    throw EXmlExportError("The detail rows of bill item " + row.BianMa + " have " +
                          std::to_string(scratch_.FieldCount()) + " fields; 11 or more expected");
  for (size_t r = 0; r < scratch_.RowCount(); ++r) {
    ZiMu* z = row.ZiMu->Add();
    z->XuHao = CellInteger(scratch_.Get(r, 0), 0, "Code");
    z->MingCheng = scratch_.Get(r, 1).AsText();
    z->BianMa = scratch_.Get(r, 2).AsText();
    z->DanWei = scratch_.Get(r, 4).AsText();
    z->DanJia = CellNumber(scratch_.Get(r, 5), "unitprice");
    z->ShuLiang = CellNumber(scratch_.Get(r, 6), "Amount");
    z->HeJia = CellNumber(scratch_.Get(r, 7), "SumPrice");
    z->LeiXing = CellInteger(scratch_.Get(r, 10), -1, "Type");
  }
}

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
  std::unique_ptr<DianZiPingBiaoProject> project = BuildProject();

  auto* table = new TShiftCode(registry_, JoinPath(folders_.AppPath, "ShiftCode.xml"));
  IPtr<IShiftCode> shiftCode(table);
  std::string error;
  AtomicFileWriter file;
  if (!file.Open(fileName_, &error))
    throw EXmlExportError("Cannot create file \"" + fileName_ + "\". " + error);
  AtomicFileBuf buf(file);
  {
    std::ostream out(&buf);
    try {
      auto serializer = MakeStdXmlSerializer(registry_, shiftCode);
      if (Progress)
        serializer->OnObjectWritten = [this, spec = &ZhuanYeGongCheng::StaticClassInfo()](
                                          const TObject& obj) {
          if (&obj.ClassType() == spec) Progress->Step();
        };
      serializer->Serialize(out, project.get());
    } catch (const EXmlWriteError&) {
      // A failed file write shows as a failed stream: name the file's reason.
      if (buf.Failed())
        throw EXmlExportError("Cannot create file \"" + fileName_ + "\". " + buf.Error());
      throw;
    }
    out.flush();
  }
  project.reset();
  if (buf.Failed() || !file.Commit(&error))
    throw EXmlExportError("Cannot create file \"" + fileName_ + "\". " +
                          (buf.Failed() ? buf.Error() : error));
  if (Progress) Progress->Step();
  if (!table->SaveIfChanged(&error))
    throw EXmlExportError("Cannot write \"" + table->FileName() + "\". " + error);
  return true;
}

}  // namespace tl
