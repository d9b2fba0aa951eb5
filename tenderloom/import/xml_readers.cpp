/*
 * Presents the standard-interface XML model to the import engine as level sources and table
 * readers. A template base holds one collection, a position and a progress callback, and each
 * table reader derives from it and is itself the current row. The TL_G macro maps each interface
 * getter to a model field, read when asked. TXMLProject, TXMLMonomial and TXMLSingle wrap one
 * level's model object and hand out a reader per table. Through CarriesSection they report whether
 * the file held each table, and Prepare totals the progress count for the section bits requested.
 * Only the Make functions at the end are visible outside.
 */
#include "tenderloom/import/xml_readers.h"

#include <stdexcept>
#include <string>

#include "tenderloom/base/guid.h"

namespace tl {
namespace {

using Str = std::string;
using CStr = const std::string&;

// g starts zeroed. Any text TryStrToGUID rejects raises std::runtime_error with the text quoted,
// which surfaces in the importer's generic exception message.
TGUID ParseUID(const std::string& uid) {
  TGUID g{};
  if (!TryStrToGUID(uid, g)) throw std::runtime_error("'" + uid + "' is not a valid GUID value");
  return g;
}

// Reader mechanics of every table: the collection (not owned), the position and the progress
// callback. The reader is the row it stands on.
template <class Coll, class... Rows>
class TXMLReader : public TInterfaced<ISourceReader, Rows...> {
 public:
  // Index starts at 0, so the reader stands on the first item as soon as it is made. MakeReader
  // only builds one over a non-empty collection.
  explicit TXMLReader(Coll* items) : Items(items) {}

  // The position advances first and progress is reported on every call, the final one included.
  // With 3 items, two calls return this reader and the third returns null, and each of the three
  // fires OnProgress.
  IPtr<ISourceReader> Next() override {
    ++Index;
    if (OnProgress) OnProgress();
    if (Index < Items->Count()) return IPtr<ISourceReader>(static_cast<ISourceReader*>(this));
    return nullptr;
  }
  // Always true for a reader that MakeReader returned.
  bool HasData() override { return Items->Count() > 0; }
  TProgressCallback GetOnProgress() override { return OnProgress; }
  void SetOnProgress(TProgressCallback callback) override { OnProgress = std::move(callback); }

 protected:
  // Every generated getter reads through here, so values always come from the item at the current
  // position. A null item there raises an error instead of dereferencing.
  auto& Cur() {
    auto* item = Items->At(Index);
    if (!item) throw std::runtime_error("The reader stands after its last row.");
    return *item;
  }

  size_t Index = 0;
  // The collection belongs to the model; the reader only points at it.
  Coll* Items;
  TProgressCallback OnProgress;
};

// Returns null for a null or empty collection. A reader that comes back therefore always has a
// current row.
template <class Reader, class Coll>
IPtr<ISourceReader> MakeReader(Coll* items) {
  if (!items || items->Count() == 0) return nullptr;
  return IPtr<ISourceReader>(static_cast<ISourceReader*>(new Reader(items)));
}

// TL_G(double, RGF, RenGongFei) expands to a GetRGF override returning Cur().RenGongFei.
#define TL_G(T, N, P)   \
  T Get##N() override { \
    return Cur().P;     \
  }
// Every row reader that uses this parses the item's UID on each call rather than caching it.
#define TL_ROW_GUID             \
  TGUID GetGUID() override {    \
    return ParseUID(Cur().UID); \
  }

// The file has no place for a fee row's CalExpresstion (column 1 of the fee assign).
// Project information (`info`): the file writes every row of the other project's form, empty
// where that project had no value; an empty value there fills nothing in, so what the user
// typed for the row stays (the value is the Name column, 9).
class TFeiYongReader final
    : public TXMLReader<FeiYongBiao, IFetchFeeRow, ISourceColumns, ISourceRowValues> {
 public:
  // Only TXMLProject::GetInfo passes info as true. Readers made through MakeReader have the flag
  // false.
  TFeiYongReader(FeiYongBiao* items, bool info = false) : TXMLReader(items), info_(info) {}
  // Column 1 is the only column reported as not carried, so the engine leaves it untouched.
  bool Carries(int32_t column) override { return column != 1; }
  // Only in info mode is column 9 without a value when MingCheng is empty. Every other column, and
  // every column of a fee reader, counts as having a value.
  bool HasValue(int32_t column) override {
    return !info_ || column != 9 || !Cur().MingCheng.empty();
  }
  TL_ROW_GUID
  TL_G(double, AnZhuang, AnZhuangRenGongFei)
  Str GetCalExpresstion() override { return {}; }
  TL_G(double, CLF, CaiLiaoFei)
  TL_G(Str, Code, BianHao)
  TL_G(Str, Expression, JiSuanBiaoDaShi)
  TL_G(double, Fee, FeiLv)
  TL_G(Str, GUIDText, GUID)
  TL_G(double, JXF, JiXieFei)
  TL_G(Str, MarkCode, MarkCode)
  TL_G(Str, Name, MingCheng)
  TL_G(double, Price, DanDongBaoJia)
  TL_G(double, RGF, RenGongFei)
  TL_G(int32_t, SameCount, DongShu)
  TL_G(Str, Sbz, BeiZhu)
  TL_G(double, SumPrice, HeJia)
  TL_G(double, GF, GuiFei)
  TL_G(double, Limited, ZanGuJia)
  TL_G(double, SEFee, AnQuanWenMingShiGongFei)

 private:
  // Fixed at construction; selects the project-information behaviour of HasValue.
  bool info_;
};

// The sub-item reader for a bill item. It is reached through TFenBuReader::GetSubRCJ over the
// item's ZiMu collection.
class TZiMuReader final : public TXMLReader<ZiMuBiao, ISubRCJRow> {
 public:
  using TXMLReader::TXMLReader;
  TL_ROW_GUID
  TL_G(double, Amount, ShuLiang)
  TL_G(Str, Code, BianMa)
  TL_G(Str, Name, MingCheng)
  TL_G(int32_t, Id, XuHao)
  TL_G(double, SumPrice, HeJia)
  TL_G(double, UnitPrice, DanJia)
  TL_G(Str, Unit, DanWei)
  Value GetType() override { return Value(int32_t(Cur().LeiXing)); }
  TL_G(Str, Spec, GuiGeXingHao)
};

// GuiGeXingHao holds the bill item's Special; its GGXH (column 5) has no place in the file.
class TFenBuReader final : public TXMLReader<FenBuBiao, IFBFXRowEx, ISourceColumns> {
 public:
  using TXMLReader::TXMLReader;
  // Column 5 is reported as not carried, so the engine keeps its existing value.
  bool Carries(int32_t column) override { return column != 5; }
  TL_ROW_GUID
  TL_G(double, Amount, GongChengLiang)
  TL_G(double, AZF, AnZhuangFei)
  TL_G(Str, BZ, BeiZhu)
  TL_G(double, CLF, CaiLiaoFei)
  TL_G(Str, Code, BianMa)
  TL_G(Str, GGXH, GuiGeXingHao)
  TL_G(double, GLF, GuanLiFei)
  TL_G(int32_t, GuoCode, FeiGuoBiaoBianMa)
  TL_G(int32_t, Id, Id)
  uint8_t GetiType() override { return uint8_t(uint32_t(Cur().LeiXing) & 0xFFu); }
  TL_G(double, JXF, JiXieFei)
  TL_G(Str, Name, MingCheng)
  TL_G(double, Profit, LiRun)
  TL_G(double, RGF, RenGongFei)
  TL_G(double, Risk, FengXianFei)
  TL_G(Str, Special, GuiGeXingHao)
  TL_G(double, SumAZF, AnZhuangFeiHeJia)
  TL_G(double, SumCLF, CaiLiaoFeiHeJia)
  TL_G(double, SumGLF, GuanLiFeiHeJia)
  TL_G(double, SumJXF, JiXieFeiHeJia)
  TL_G(double, SumPrice, HeJia)
  TL_G(double, SumProfit, LiRunHeJia)
  TL_G(double, SumRGF, RenGongFeiHeJia)
  TL_G(double, SumRisk, FengXianFeiHeJia)
  TL_G(double, UnitPrice, DanJia)
  TL_G(Str, _Unit, DanWei)
  TL_G(double, LimitedPrice, XianJia)
  TL_G(Str, SpecialDiscription, XiangMuTeZheng)
  TL_G(double, CLLimitedPrice, CaiLiaoXianJia)
  TL_G(double, ControlPrice, KongZhiDanJia)
  TL_G(double, ControlSumPrice, KongZhiHeJia)
  TL_G(double, LimitedSumPrice, HeJiaXianJia)
  IPtr<ISourceReader> GetSubRCJ() override { return MakeReader<TZiMuReader>(Cur().ZiMu.get()); }
  // The lock flag is read from and written to the model item itself. Changes made through this
  // reader therefore stay on the model.
  int32_t GetFlagLock() override { return Cur().LockFlag; }
  void SetFlagLock(int32_t v) override { Cur().LockFlag = v; }
};

// The measure-table reader, shared by the safety, civilization, environment, temporary and
// organisation measure getters.
class TCuoShiReader final : public TXMLReader<CuoShiBiao, IOrganiseMeasureRow> {
 public:
  using TXMLReader::TXMLReader;
  TL_ROW_GUID
  TL_G(double, Amount, GongChengLiang)
  TL_G(double, CLF, CaiLiaoFei)
  TL_G(Str, Code, BianMa)
  TL_G(double, Fee, FeiLv)
  TL_G(double, GLF, GuanLiFei)
  TL_G(int32_t, Id, Id)
  TL_G(double, JXF, JiXieFei)
  TL_G(Str, MarkCode, MarkCode)
  TL_G(Str, Name, MingCheng)
  TL_G(double, Profit, LiRun)
  TL_G(double, RGF, RenGongFei)
  TL_G(double, Risk, FengXianFei)
  TL_G(Str, Sbz, BeiZhu)
  TL_G(double, SumPrice, HeJia)
  TL_G(double, UnitPrice, DanJia)
  TL_G(Str, _Unit, DanWei)
  TL_G(double, ControlPrice, KongZhiJia)
};

// The reader for other-item tables. The monomial and single levels use it for their provisional,
// day-work and service tables as well.
class TQiTaReader final : public TXMLReader<QiTaBiao, IOOUnitRow> {
 public:
  using TXMLReader::TXMLReader;
  TL_ROW_GUID
  TL_G(double, Amount, GongChengLiang)
  TL_G(Str, Code, BianMa)
  TL_G(int32_t, Id, Id)
  // The exporter writes a single space for an empty mark (an empty attribute would be left
  // out); a mark of blanks reads back as the empty mark it stands for.
  Str GetMarkCode() override {
    // " " and "   " both read as "", and so does an empty mark. " A" is returned unchanged.
    const Str& m = Cur().MarkCode;
    return m.find_first_not_of(' ') == Str::npos ? Str() : m;
  }
  TL_G(Str, Name, MingCheng)
  TL_G(Str, Sbz, BeiZhu)
  TL_G(double, SumPrice, HeJia)
  TL_G(double, UnitPrice, DanJia)
  TL_G(Str, _Unit, DanWei)
  TL_G(Str, sWorkArea, GongZuoNeiRong)
};

// A resource's JGType (column 4) and CLType (column 12) have no place in the file (DaCai is
// written empty).
class TRenCaiJiReader final : public TXMLReader<RenCaiJiBiao, IRCJUnitRow, ISourceColumns> {
 public:
  using TXMLReader::TXMLReader;
  // Two columns, 4 and 12, are reported as not carried.
  bool Carries(int32_t column) override { return column != 4 && column != 12; }
  TL_ROW_GUID
  TL_G(double, Amount, ShuLiang)
  TL_G(Str, Code, BianMa)
  TL_G(int32_t, Id, Id)
  TL_G(int32_t, iType, LeiXing)
  int32_t GetJGType() override { return -1; }
  TL_G(Str, Name, MingCheng)
  TL_G(Str, Sbz, BeiZhu)
  TL_G(Str, Spec, GuiGeXingHao)
  TL_G(double, SumPrice, HeJia)
  TL_G(double, UnitPrice, DanJia)
  TL_G(Str, _Unit, DanWei)
  TL_G(Str, Specs, BeiXuanGuiGeXingHao)
  TL_G(Str, CLType, DaCai)
  TL_G(double, LimitPrice, ZanGuJia)
  void SetSpecs(CStr v) override { Cur().BeiXuanGuiGeXingHao = v; }
  // Writes straight into the model item's DaCai, which GetCLType then reads back.
  void SetCLType(CStr v) override { Cur().DaCai = v; }
};

#undef TL_G
#undef TL_ROW_GUID

// A missing collection counts as 0 items.
template <class Coll>
int32_t CountOf(const std::unique_ptr<Coll>& c) {
  return c ? int32_t(c->Count()) : 0;
}

// The progress total: item counts of the collections whose section bit is set.
template <class Word, size_t N>
int32_t SumFlagged(Word sections, const int32_t (&counts)[N]) {
  // For example, sections 0b101 with counts {3, 4, 5} gives 3 + 5 = 8. Bits at or past N are
  // ignored.
  int32_t total = 0;
  for (size_t bit = 0; bit < N; ++bit)
    if (sections & (Word(1) << bit)) total += counts[bit];
  return total;
}

// Whether the file held the container of section bit `bit` of `owner`: `names` gives each bit's
// container (null: the format has no place for that table). Without `held` every container the
// format has a place for counts as held.
template <size_t N>
bool Held(const TXMLHeldTables* held, const TObject& owner, int32_t bit,
          const char* const (&names)[N]) {
  // Bits outside the names table answer true.
  if (bit < 0 || size_t(bit) >= N) return true;  // a bit the level does not read
  // A null name means the format has no place for the table, so it is never carried.
  if (!names[bit]) return false;
  // With no held record every named table counts as carried. Otherwise it counts only when the
  // file had that container for this exact owner object.
  return !held || held->Holds(owner, names[bit]);
}

// The whole project's technical and organisation measures, other and sporadic items (bits 2, 3,
// 8, 9) have no place in the file: they are left as they are, as is a table whose element the
// file lacks.
class TXMLProject final : public TInterfaced<IDataProject, ISourceSections> {
 public:
  // Neither pointer is owned. Both must outlive this source.
  TXMLProject(ZhengTiGongCheng* m, const TXMLHeldTables* held) : m_(m), held_(held) {}
  // The array index is the section bit. Bits 2, 3, 8 and 9 are null, which matches the getters
  // below that return null.
  bool CarriesSection(int32_t bit) override {
    static const char* const kNames[] = {
        "GongChengXinXi",  "QuFei",         nullptr,        nullptr,  "AnQuanShiGong",
        "WenMingHuanJing", "HuanJingBaoHu", "LinShiCuoShi", nullptr,  nullptr,
        "GongRi",          "CaiLiao",       "JiXie",        "JiaGong"};
    return Held(held_, *m_, bit, kNames);
  }
  // Built directly rather than through MakeReader so the project-information flag can be set. The
  // null-or-empty check is repeated here for the same reason.
  IPtr<ISourceReader> GetInfo() override {
    FeiYongBiao* items = m_->GongChengXinXi.get();
    if (!items || items->Count() == 0) return nullptr;
    return IPtr<ISourceReader>(static_cast<ISourceReader*>(new TFeiYongReader(items, true)));
  }
  IPtr<ISourceReader> GetFetchFee() override { return MakeFeiYongReader(m_->QuFei.get()); }
  // The technical and organisation measures, other items and sporadic items have no place at this
  // level.
  IPtr<ISourceReader> GetTec() override { return nullptr; }
  IPtr<ISourceReader> GetOrganiseMeasure() override { return nullptr; }
  IPtr<ISourceReader> GetSafetyMeasure() override {
    return MakeCuoShiReader(m_->AnQuanShiGong.get());
  }
  IPtr<ISourceReader> GetCivilizedMeasure() override {
    return MakeCuoShiReader(m_->WenMingHuanJing.get());
  }
  IPtr<ISourceReader> GetEnvironmentMeasure() override {
    return MakeCuoShiReader(m_->HuanJingBaoHu.get());
  }
  IPtr<ISourceReader> GetTemporaryMeasure() override {
    return MakeCuoShiReader(m_->LinShiCuoShi.get());
  }
  IPtr<ISourceReader> GetOther() override { return nullptr; }
  IPtr<ISourceReader> GetOdd() override { return nullptr; }
  // The owner-material getter and its custom variant both read JiaGong.
  IPtr<ISourceReader> GetLabour() override { return MakeRenCaiJiReader(m_->GongRi.get()); }
  IPtr<ISourceReader> GetMachine() override { return MakeRenCaiJiReader(m_->JiXie.get()); }
  IPtr<ISourceReader> GetMaterial() override { return MakeRenCaiJiReader(m_->CaiLiao.get()); }
  IPtr<ISourceReader> GetOwnerMaterial() override { return MakeRenCaiJiReader(m_->JiaGong.get()); }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override {
    return MakeRenCaiJiReader(m_->JiaGong.get());
  }
  // The counts are indexed by the same bits as kNames, with zeros where the format has no place.
  // For example, sections 0b11 totals the GongChengXinXi and QuFei item counts.
  int32_t Prepare(uint16_t sections) override {
    const int32_t counts[] = {CountOf(m_->GongChengXinXi),
                              CountOf(m_->QuFei),
                              0,
                              0,
                              CountOf(m_->AnQuanShiGong),
                              CountOf(m_->WenMingHuanJing),
                              CountOf(m_->HuanJingBaoHu),
                              CountOf(m_->LinShiCuoShi),
                              0,
                              0,
                              CountOf(m_->GongRi),
                              CountOf(m_->CaiLiao),
                              CountOf(m_->JiXie),
                              CountOf(m_->JiaGong)};
    return SumFlagged(sections, counts);
  }
  // Reads CaiLiao, the same table as GetMaterial.
  IPtr<ISourceReader> GetMaterialAlt() override { return MakeRenCaiJiReader(m_->CaiLiao.get()); }

 private:
  // Not owned; the caller keeps the model alive while the source is in use.
  ZhengTiGongCheng* m_;
  const TXMLHeldTables* held_;
};

// The unit-level source has seven section bits, which fit the uint8_t mask of Prepare.
class TXMLMonomial final : public TInterfaced<IDataMonomial, ISourceSections> {
 public:
  TXMLMonomial(DanWeiGongCheng* m, const TXMLHeldTables* held) : m_(m), held_(held) {}
  // Bits 0 to 6 name the fee table and the six other-item tables in the order Prepare counts them.
  bool CarriesSection(int32_t bit) override {
    static const char* const kNames[] = {"QuFei",
                                         "QiTaXiangMu",
                                         "CaiLiaoZanGu",
                                         "ZanLieJinE",
                                         "JiRiGong",
                                         "ZongChengBaoFuWuFei",
                                         "ZhuanYeGongChengZanGuJia"};
    return Held(held_, *m_, bit, kNames);
  }
  IPtr<ISourceReader> GetFetchFee() override { return MakeFeiYongReader(m_->QuFei.get()); }
  // Same bit order as CarriesSection. For example, sections 0b1 counts only QuFei.
  int32_t Prepare(uint8_t sections) override {
    const int32_t counts[] = {CountOf(m_->QuFei),
                              CountOf(m_->QiTaXiangMu),
                              CountOf(m_->CaiLiaoZanGu),
                              CountOf(m_->ZanLieJinE),
                              CountOf(m_->JiRiGong),
                              CountOf(m_->ZongChengBaoFuWuFei),
                              CountOf(m_->ZhuanYeGongChengZanGuJia)};
    return SumFlagged(sections, counts);
  }
  IPtr<ISourceReader> GetOther() override { return MakeQiTaReader(m_->QiTaXiangMu.get()); }
  IPtr<ISourceReader> GetProvisionalMaterial() override {
    return MakeQiTaReader(m_->CaiLiaoZanGu.get());
  }
  IPtr<ISourceReader> GetProvisionalSum() override { return MakeQiTaReader(m_->ZanLieJinE.get()); }
  IPtr<ISourceReader> GetDayWork() override { return MakeQiTaReader(m_->JiRiGong.get()); }
  IPtr<ISourceReader> GetContractService() override {
    return MakeQiTaReader(m_->ZongChengBaoFuWuFei.get());
  }
  IPtr<ISourceReader> GetProvisionalWork() override {
    return MakeQiTaReader(m_->ZhuanYeGongChengZanGuJia.get());
  }

 private:
  DanWeiGongCheng* m_;
  const TXMLHeldTables* held_;
};

// The specialty-level source has sixteen section bits, carried in a uint32_t mask.
class TXMLSingle final : public TInterfaced<IDataSingle, ISourceSections> {
 public:
  TXMLSingle(ZhuanYeGongCheng* m, const TXMLHeldTables* held) : m_(m), held_(held) {}
  // Bit 10 has no name, so that section is never carried; every other bit from 0 to 15 names a
  // container.
  bool CarriesSection(int32_t bit) override {
    static const char* const kNames[] = {
        "QuFei",        "FenBuFenXiang",   "JiShuCuoShi", "ZuZhiCuoShi",
        "QiTaXiangMu",  "LingXingXiangMu", "GongRi",      "CaiLiao",
        "JiXie",        "JiaGong",         nullptr,       "ZanGuJinE",
        "ZanGuCaiLiao", "ZhuanYeZanGu",    "ZanGuRG",     "ZongCBFuWuFei"};
    return Held(held_, *m_, bit, kNames);
  }
  IPtr<ISourceReader> GetFetchFee() override { return MakeFeiYongReader(m_->QuFei.get()); }
  IPtr<ISourceReader> GetFBFX() override { return MakeFenBuReader(m_->FenBuFenXiang.get()); }
  IPtr<ISourceReader> GetTec() override { return MakeFenBuReader(m_->JiShuCuoShi.get()); }
  IPtr<ISourceReader> GetOrganiseMeasure() override {
    return MakeCuoShiReader(m_->ZuZhiCuoShi.get());
  }
  IPtr<ISourceReader> GetOther() override { return MakeQiTaReader(m_->QiTaXiangMu.get()); }
  IPtr<ISourceReader> GetOdd() override { return MakeQiTaReader(m_->LingXingXiangMu.get()); }
  IPtr<ISourceReader> GetLabour() override { return MakeRenCaiJiReader(m_->GongRi.get()); }
  IPtr<ISourceReader> GetMachine() override { return MakeRenCaiJiReader(m_->JiXie.get()); }
  IPtr<ISourceReader> GetMaterial() override { return MakeRenCaiJiReader(m_->CaiLiao.get()); }
  IPtr<ISourceReader> GetOwnerMaterial() override { return MakeRenCaiJiReader(m_->JiaGong.get()); }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override {
    return MakeRenCaiJiReader(m_->JiaGong.get());
  }
  // Bits 9 and 10 both count JiaGong, just as both owner-material getters read it.
  int32_t Prepare(uint32_t sections) override {
    const int32_t counts[] = {
        CountOf(m_->QuFei),        CountOf(m_->FenBuFenXiang), CountOf(m_->JiShuCuoShi),
        CountOf(m_->ZuZhiCuoShi),  CountOf(m_->QiTaXiangMu),   CountOf(m_->LingXingXiangMu),
        CountOf(m_->GongRi),       CountOf(m_->CaiLiao),       CountOf(m_->JiXie),
        CountOf(m_->JiaGong),      CountOf(m_->JiaGong),       CountOf(m_->ZanGuJinE),
        CountOf(m_->ZanGuCaiLiao), CountOf(m_->ZhuanYeZanGu),  CountOf(m_->ZanGuRG),
        CountOf(m_->ZongCBFuWuFei)};
    return SumFlagged(sections, counts);
  }
  IPtr<ISourceReader> GetMaterialAlt() override { return MakeRenCaiJiReader(m_->CaiLiao.get()); }
  // No fee-rate table is read at this level.
  IPtr<ISourceReader> GetFeeRate() override { return nullptr; }
  IPtr<ISourceReader> GetProvisionalSum() override { return MakeQiTaReader(m_->ZanGuJinE.get()); }
  IPtr<ISourceReader> GetProvisionalMaterial() override {
    return MakeQiTaReader(m_->ZanGuCaiLiao.get());
  }
  IPtr<ISourceReader> GetProvisionalWork() override {
    return MakeQiTaReader(m_->ZhuanYeZanGu.get());
  }
  IPtr<ISourceReader> GetDayWork() override { return MakeQiTaReader(m_->ZanGuRG.get()); }
  IPtr<ISourceReader> GetContractService() override {
    return MakeQiTaReader(m_->ZongCBFuWuFei.get());
  }
  // The tax rows are read with the fee-row reader over the Tax collection.
  IPtr<ISourceReader> GetTax() override { return MakeFeiYongReader(m_->Tax.get()); }
  // These four getters always return null.
  IPtr<ISourceReader> GetProvisionalMaterialRCJ() override { return nullptr; }
  IPtr<ISourceReader> GetCustomOther() override { return nullptr; }
  IPtr<ISourceReader> GetCustomRCJ() override { return nullptr; }
  IPtr<ISourceReader> GetOwnerMaterialAll() override { return nullptr; }

 private:
  ZhuanYeGongCheng* m_;
  const TXMLHeldTables* held_;
};

}  // namespace

// Each of these returns null for a null or empty collection, through MakeReader.
IPtr<ISourceReader> MakeFeiYongReader(FeiYongBiao* items) {
  return MakeReader<TFeiYongReader>(items);
}
IPtr<ISourceReader> MakeFenBuReader(FenBuBiao* items) {
  return MakeReader<TFenBuReader>(items);
}
IPtr<ISourceReader> MakeZiMuReader(ZiMuBiao* items) {
  return MakeReader<TZiMuReader>(items);
}
IPtr<ISourceReader> MakeCuoShiReader(CuoShiBiao* items) {
  return MakeReader<TCuoShiReader>(items);
}
IPtr<ISourceReader> MakeQiTaReader(QiTaBiao* items) {
  return MakeReader<TQiTaReader>(items);
}
IPtr<ISourceReader> MakeRenCaiJiReader(RenCaiJiBiao* items) {
  return MakeReader<TRenCaiJiReader>(items);
}

// `held` may be null, in which case every table the format has a place for is carried.
IPtr<IDataProject> MakeXMLProject(ZhengTiGongCheng* model, const TXMLHeldTables* held) {
  return IPtr<IDataProject>(new TXMLProject(model, held));
}
IPtr<IDataMonomial> MakeXMLMonomial(DanWeiGongCheng* model, const TXMLHeldTables* held) {
  return IPtr<IDataMonomial>(new TXMLMonomial(model, held));
}
IPtr<IDataSingle> MakeXMLSingle(ZhuanYeGongCheng* model, const TXMLHeldTables* held) {
  return IPtr<IDataSingle>(new TXMLSingle(model, held));
}

}  // namespace tl
