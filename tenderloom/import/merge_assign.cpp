// The column assigners of the import engine: which columns of a source row are carried into
// each kind of record, cut to the record's widths, and the factories that make them. The
// matchers, delete passes and table importers are in merge_rules.cpp.
#include "tenderloom/import/merge_rules.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/import/merge_rules_internal.h"
#include "tenderloom/projectfiles/text_cuts.h"

namespace tl {

namespace {

using merge_detail::As;


// An assign over table Data with row interface RowI and N configurable columns.
template <class Data, class RowI, int N>
class TColumnAssign : public IAssign {
 public:
  // Every column starts carried; visible and locked start false, so nothing is written until
  // SetColumns runs.
  TColumnAssign(const TImportSettings& s, TRowSide side) : s_(s), side_(side) {
    std::fill(std::begin(carried_), std::end(carried_), true);
  }

  // Takes the first N columns of the table in order, so column i must match case i of Write. Fewer
  // than N columns throws out_of_range; a null column throws bad_cast.
  void SetColumns(const TfoTable& table, int unitKind) override {
    if (table.Count() < N)
      throw std::out_of_range("List index out of bounds (" + std::to_string(table.Count()) + ")");
    for (int i = 0; i < N; ++i) {
      const TfoColumn* c = table.Column(i);
      if (!c) throw std::bad_cast();
      visible_[i] = c->Visible(s_.TenderSide, unitKind);
      locked_[i] = c->Lock(s_.TenderSide, unitKind);
      // The caption used in cut notes is BZ, or Name when BZ is empty.
      captions_[i] = c->BZ.empty() ? c->Name : c->BZ;
    }
  }
  // Resets the row counter, so cut notes number rows from 1 at each new place; `cuts` is not owned
  // and may be null.
  void SetPlace(std::string where, TTextCuts* cuts) override {
    where_ = std::move(where);
    cuts_ = cuts;
    row_ = 0;
  }
  int ColumnCount() const override { return N; }
  // Indexes outside 0..N-1 answer false.
  bool Visible(int i) const override { return i >= 0 && i < N && visible_[i]; }
  bool Locked(int i) const override { return i >= 0 && i < N && locked_[i]; }
  // An empty vector carries every column; a shorter vector leaves the rest uncarried. Example: N =
  // 3 with {true} gives {true, false, false}.
  void SetCarried(std::vector<bool> carried) override {
    for (int i = 0; i < N; ++i)
      carried_[i] = carried.empty() || (size_t(i) < carried.size() && carried[size_t(i)]);
  }

  // Returns false when the record or row is not of this assign's type. The write level from the
  // record's FlagLock decides what is written; a column is written when it is visible, carried,
  // unlocked or the level is All, and present in the row if the row reports presence. Returns
  // whether any column was written.
  bool Assign(TLHData& record, ISourceRow& row) override {
    auto* d = dynamic_cast<Data*>(&record);
    IPtr<RowI> r = As<RowI>(row);
    if (!d || !r) return false;
    const TWriteLevel level = WriteLevel(d->Rec.FlagLock, s_.TenderSide, side_);
    if (level == TWriteLevel::None) return false;
    // Set before the GuidOnly check, so a GuidOnly record still takes the source GUID while Assign
    // reports false.
    d->Rec.UniqueCode = r->GetGUID();
    if (level == TWriteLevel::GuidOnly) return false;
    // Counts only rows that reach the column loop; this is the row number given to cut notes.
    ++row_;
    // Rows that do not answer ISourceRowValues are treated as having every column.
    IPtr<ISourceRowValues> values = As<ISourceRowValues>(row);
    bool wrote = false;
    // Columns are written in ascending order, so a later column's Write can read what an earlier
    // one set on the record.
    for (int i = 0; i < N; ++i)
      if (visible_[i] && carried_[i] && (!locked_[i] || level == TWriteLevel::All) &&
          (!values || values->HasValue(i))) {
        Write(i, *d, *r);
        wrote = true;
      }
    return wrote;
  }

 protected:
  // Maps column index i to one record field; widths passed to Cut are in GBK bytes.
  virtual void Write(int column, Data& d, RowI& r) = 0;
  // The text as a field of `width` GBK bytes keeps it; a cut is noted under the column.
  std::string Cut(int column, const std::string& s, size_t width) {
    // With no TTextCuts the text is cut with no note; otherwise Fit also gets the place, row
    // number and column caption.
    if (!cuts_) return CutToGbkWidth(s, width);
    return cuts_->Fit(s, width, where_, row_, captions_[column]);
  }
  std::string CutTrim(int column, const std::string& s, size_t width) {
    // Trims before cutting, so the width applies to the trimmed text.
    return Cut(column, TrimControlsAndSpaces(s), width);
  }
  // Held by reference; the settings must outlive the assign.
  const TImportSettings& s_;

 private:
  // Passed with the record's FlagLock and the tender side to WriteLevel.
  TRowSide side_;
  bool visible_[N] = {};
  bool locked_[N] = {};
  bool carried_[N] = {};
  std::string captions_[N];
  std::string where_;
  TTextCuts* cuts_ = nullptr;
  // Rows written since the last SetPlace.
  int row_ = 0;
};

// Eighteen FetchFee columns on the fee-like side.
class TFetchFeeAssign : public TColumnAssign<TLHFetchFeeData, IFetchFeeRow, 18> {
 public:
  explicit TFetchFeeAssign(const TImportSettings& s) : TColumnAssign(s, TRowSide::FeeLike) {}

 protected:
  void Write(int i, TLHFetchFeeData& d, IFetchFeeRow& r) override {
    FetchFeeRecord& x = d.Rec;
    switch (i) {
      case 0: x.AnZhuang = r.GetAnZhuang(); break;
      // Column 6 copies the GUID text into the record's GUID text field, separate from the
      // UniqueCode set in Assign.
      case 1: x.CalExpresstion = Cut(i, r.GetCalExpresstion(), 255); break;
      case 2: x.CLF = r.GetCLF(); break;
      case 3: x.Code = Cut(i, r.GetCode(), 64); break;
      case 4: x.Expression = Cut(i, r.GetExpression(), 255); break;
      case 5: x.Fee = r.GetFee(); break;
      case 6: x.GUID = Cut(i, r.GetGUIDText(), 40); break;
      case 7: x.JXF = r.GetJXF(); break;
      case 8: x.MarkCode = Cut(i, r.GetMarkCode(), 30); break;
      // Column 9 goes through a virtual so project information can treat the name column as a
      // value.
      case 9: WriteName(x, r); break;
      case 10: x.Price = r.GetPrice(); break;
      case 11: x.RGF = r.GetRGF(); break;
      case 12: x.SameCount = r.GetSameCount(); break;
      case 13: x.Sbz = Cut(i, r.GetSbz(), 255); break;
      case 14: x.SumPrice = r.GetSumPrice(); break;
      case 15: x.GF = r.GetGF(); break;
      case 16: x.Limited = r.GetLimited(); break;
      case 17: x.SEFee = r.GetSEFee(); break;
    }
  }
  // Default: the name is only cut to 255 bytes.
  virtual void WriteName(FetchFeeRecord& x, IFetchFeeRow& r) { x.Name = Cut(9, r.GetName(), 255); }
};

bool IsNumberText(const std::string& v) {
  double x;
  // True only when TryStrToFloat accepts the whole text.
  return TryStrToFloat(v, x);
}

// Project information: the bid price and term keep their value when the source offers a text
// that is no number; the bid price may be rounded to a whole number.
class TInfoAssign : public TFetchFeeAssign {
 public:
  using TFetchFeeAssign::TFetchFeeAssign;

 protected:
  // Reads x.MarkCode, which column 8 has already written on this pass; if that column was skipped,
  // the record's earlier MarkCode decides. Example: MarkCode "Prj_BidderPrice" with text "abc"
  // keeps the old name; with "12.5" and Totaltoint set, the name becomes TotalToIntText("12.5").
  void WriteName(FetchFeeRecord& x, IFetchFeeRow& r) override {
    const std::string v = r.GetName();
    const bool price = x.MarkCode == "Prj_BidderPrice";
    if (price && !v.empty() && !IsNumberText(v)) return;
    // The term is guarded only when TermDigit is set; otherwise any text is copied.
    if (x.MarkCode == "Prj_BidderTerm" && s_.TermDigit && !v.empty() && !IsNumberText(v)) return;
    // An empty bid price is copied as it is rather than failing the whole table.
    if (s_.Totaltoint && price && !v.empty()) {
      x.Name = Cut(9, TotalToIntText(v), 255);
      return;
    }
    x.Name = Cut(9, v, 255);
  }
};

// A field index below 0 (absent from the layout) is skipped; -1, the row structs' default, is
// stored as null.
void SetDetailNumber(MemTable& t, size_t row, int field, double v) {
  if (field < 0) return;
  t.Set(row, field, v == -1.0 ? Value::Null() : Value(v));
}

// Thirty-three FBFX columns on the bill-like side; column 32 writes the detail text, not a record
// field.
class TFBFXAssign : public TColumnAssign<TLHFBFXData, IFBFXRow, 33> {
 public:
  TFBFXAssign(const TImportSettings& s, const MemTable& tmpl)
      : TColumnAssign(s, TRowSide::BillLike) {
    // The detail layout is copied from the template; when the template has no fields the default
    // layout is built.
    for (const FieldDef& f : tmpl.Fields()) detail_.AddField(f.name, f.type, f.size);
    if (detail_.FieldCount() == 0) CreateDetailFields(detail_);
  }

 protected:
  void Write(int i, TLHFBFXData& d, IFBFXRow& r) override {
    FBFXRecord& x = d.Rec;
    switch (i) {
      case 0: x.Amount = r.GetAmount(); break;
      case 1: x.AZF = r.GetAZF(); break;
      case 2: x.BZ = Cut(i, r.GetBZ(), 100); break;
      case 3: x.CLF = r.GetCLF(); break;
      case 4: x.Code = CutTrim(i, r.GetCode(), 20); break;
      case 5: x.GGXH = Cut(i, r.GetGGXH(), 100); break;
      case 6: x.GLF = r.GetGLF(); break;
      case 7: x.GuoCode = r.GetGuoCode(); break;
      case 8: x.Id = r.GetId(); break;
      case 9: x.iType = r.GetiType(); break;
      case 10: x.JXF = r.GetJXF(); break;
      case 11: x.Name = CutTrim(i, r.GetName(), 2047); break;
      case 12: x.Profit = r.GetProfit(); break;
      case 13: x.RGF = r.GetRGF(); break;
      case 14: x.Risk = r.GetRisk(); break;
      case 15: x.Special = CutTrim(i, r.GetSpecial(), 10); break;
      case 16: x.SumAZF = r.GetSumAZF(); break;
      case 17: x.SumCLF = r.GetSumCLF(); break;
      case 18: x.SumGLF = r.GetSumGLF(); break;
      case 19: x.SumJXF = r.GetSumJXF(); break;
      case 20: x.SumPrice = r.GetSumPrice(); break;
      case 21: x.SumProfit = r.GetSumProfit(); break;
      case 22: x.SumRGF = r.GetSumRGF(); break;
      case 23: x.SumRisk = r.GetSumRisk(); break;
      case 24: x.UnitPrice = r.GetUnitPrice(); break;
      case 25: x._Unit = CutTrim(i, r.Get_Unit(), 20); break;
      case 26: x.CLLimitedPrice = r.GetCLLimitedPrice(); break;
      case 27: x.LimitedPrice = r.GetLimitedPrice(); break;
      case 28: x.SpecialDiscription = Cut(i, r.GetSpecialDiscription(), 2047); break;
      case 29: x.LimitedSumPrice = r.GetLimitedSumPrice(); break;
      case 30: x.ControlPrice = r.GetControlPrice(); break;
      case 31: x.ControlSumPrice = r.GetControlSumPrice(); break;
      // Writes the record's LongText from the sub-resource rows rather than a field of Rec.
      case 32: d.LongText = DetailImage(r); break;
    }
  }

  // The item's resource rows as the stored detail text: rows numbered 1, 2, ...; placeholder
  // rows (type "-1") left out; no rows give the empty text, as the grid stores it.
  std::string DetailImage(IFBFXRow& r) {
    // A fresh table per call with the stored layout; any field lookup below may give -1 when the
    // layout lacks it, and that field is then skipped.
    MemTable t;
    for (const FieldDef& f : detail_.Fields()) t.AddField(f.name, f.type, f.size);
    const int code = t.FieldIndex("Code"), name = t.FieldIndex("Name"),
              acode = t.FieldIndex("aCode"), unit = t.FieldIndex("unit"),
              price = t.FieldIndex("unitprice"), amount = t.FieldIndex("Amount"),
              sum = t.FieldIndex("SumPrice"), type = t.FieldIndex("Type");
    int32_t n = 0;
    // Walks the sub-resource chain by Next; rows that do not answer ISubRCJRow are skipped.
    for (IPtr<ISourceReader> cur = r.GetSubRCJ(); cur; cur = cur->Next()) {
      IPtr<ISubRCJRow> sub = cur.Query<ISubRCJRow>();
      if (!sub) continue;
      Value typeValue = sub->GetType();
      // Placeholder rows are dropped only when the layout has a Type field; without one, "-1" rows
      // are kept.
      if (type >= 0 && !typeValue.IsEmptyOrNull() && typeValue.AsText() == "-1") continue;
      const size_t row = t.Append();
      // Numbers count kept rows only. Example: types A, "-1", B give codes 1 and 2.
      if (code >= 0) t.Set(row, code, Value(++n));
      if (name >= 0) t.Set(row, name, Value(TrimControlsAndSpaces(sub->GetName())));
      if (acode >= 0) t.Set(row, acode, Value(TrimControlsAndSpaces(sub->GetCode())));
      if (unit >= 0) t.Set(row, unit, Value(TrimControlsAndSpaces(sub->GetUnit())));
      SetDetailNumber(t, row, price, sub->GetUnitPrice());
      SetDetailNumber(t, row, amount, sub->GetAmount());
      SetDetailNumber(t, row, sum, sub->GetSumPrice());
      if (type >= 0) t.Set(row, type, typeValue);
    }
    // No kept rows give the empty text instead of an encoded empty table.
    return t.RowCount() > 0 ? EncodeDetailPacket(t) : std::string();
  }

 private:
  // Holds only the field layout; rows are built per call in DetailImage.
  MemTable detail_;
};

// Sixteen measure columns on the fee-like side.
class TOrganiseMeasureAssign
    : public TColumnAssign<TLHOrganiseMeasureData, IOrganiseMeasureRow, 16> {
 public:
  explicit TOrganiseMeasureAssign(const TImportSettings& s)
      : TColumnAssign(s, TRowSide::FeeLike) {}

 protected:
  void Write(int i, TLHOrganiseMeasureData& d, IOrganiseMeasureRow& r) override {
    OrganiseMeasureRecord& x = d.Rec;
    switch (i) {
      case 0: x.Amount = r.GetAmount(); break;
      case 1: x.CLF = r.GetCLF(); break;
      case 2: x.Code = Cut(i, r.GetCode(), 64); break;
      case 3: x.Fee = r.GetFee(); break;
      case 4: x.GLF = r.GetGLF(); break;
      case 5: x.Id = r.GetId(); break;
      case 6: x.JXF = r.GetJXF(); break;
      case 7: x.MarkCode = Cut(i, r.GetMarkCode(), 30); break;
      case 8: x.Name = Cut(i, r.GetName(), 255); break;
      case 9: x.Profit = r.GetProfit(); break;
      case 10: x.RGF = r.GetRGF(); break;
      case 11: x.Risk = r.GetRisk(); break;
      case 12: x.Sbz = Cut(i, r.GetSbz(), 100); break;
      case 13: x.SumPrice = r.GetSumPrice(); break;
      case 14: x.UnitPrice = r.GetUnitPrice(); break;
      case 15: x._Unit = Cut(i, r.Get_Unit(), 20); break;
    }
  }
};

// Ten columns for the other/odd-style tables on the fee-like side.
class TOOUnitAssign : public TColumnAssign<TLHOOUnitData, IOOUnitRow, 10> {
 public:
  explicit TOOUnitAssign(const TImportSettings& s) : TColumnAssign(s, TRowSide::FeeLike) {}

 protected:
  void Write(int i, TLHOOUnitData& d, IOOUnitRow& r) override {
    OOUnitRecord& x = d.Rec;
    switch (i) {
      case 0: x.Amount = r.GetAmount(); break;
      case 1: x.Code = Cut(i, r.GetCode(), 64); break;
      case 2: x.Id = r.GetId(); break;
      case 3: x.MarkCode = Cut(i, r.GetMarkCode(), 30); break;
      case 4: x.Name = CutTrim(i, r.GetName(), 255); break;
      case 5: x.Sbz = Cut(i, r.GetSbz(), 100); break;
      case 6: x.SumPrice = r.GetSumPrice(); break;
      case 7: x.UnitPrice = r.GetUnitPrice(); break;
      case 8: x._Unit = CutTrim(i, r.Get_Unit(), 20); break;
      case 9: x.sWorkArea = CutTrim(i, r.GetsWorkArea(), 255); break;
    }
  }
};

// Thirteen resource columns on the bill-like side.
class TRCJUnitAssign : public TColumnAssign<TLHRCJUnitData, IRCJUnitRow, 13> {
 public:
  explicit TRCJUnitAssign(const TImportSettings& s) : TColumnAssign(s, TRowSide::BillLike) {}

 protected:
  void Write(int i, TLHRCJUnitData& d, IRCJUnitRow& r) override {
    RCJUnitRecord& x = d.Rec;
    switch (i) {
      case 0: x.Amount = r.GetAmount(); break;
      case 1: x.Code = CutTrim(i, r.GetCode(), 64); break;
      case 2: x.Id = r.GetId(); break;
      case 3: x.iType = r.GetiType(); break;
      case 4: x.JGType = r.GetJGType(); break;
      case 5: x.Name = CutTrim(i, r.GetName(), 255); break;
      case 6: x.Sbz = Cut(i, r.GetSbz(), 100); break;
      case 7: x.Spec = CutTrim(i, r.GetSpec(), 100); break;
      case 8: x.Specs = Cut(i, r.GetSpecs(), 255); break;
      case 9: x.SumPrice = r.GetSumPrice(); break;
      case 10: x.UnitPrice = r.GetUnitPrice(); break;
      case 11: x._Unit = CutTrim(i, r.Get_Unit(), 10); break;
      case 12: x.CLType = Cut(i, r.GetCLType(), 10); break;
    }
  }
};

}  // namespace

// Each factory call gives a new assign with its own column state; the settings are held by
// reference.
std::unique_ptr<IAssign> MakeFetchFeeAssign(const TImportSettings& s) {
  return std::make_unique<TFetchFeeAssign>(s);
}
std::unique_ptr<IAssign> MakeInfoAssign(const TImportSettings& s) {
  return std::make_unique<TInfoAssign>(s);
}
// The template only supplies the detail layout and is read once, in the constructor.
std::unique_ptr<IAssign> MakeFBFXAssign(const TImportSettings& s, const MemTable& tmpl) {
  return std::make_unique<TFBFXAssign>(s, tmpl);
}
std::unique_ptr<IAssign> MakeOrganiseMeasureAssign(const TImportSettings& s) {
  return std::make_unique<TOrganiseMeasureAssign>(s);
}
std::unique_ptr<IAssign> MakeOOUnitAssign(const TImportSettings& s) {
  return std::make_unique<TOOUnitAssign>(s);
}
std::unique_ptr<IAssign> MakeRCJUnitAssign(const TImportSettings& s) {
  return std::make_unique<TRCJUnitAssign>(s);
}

}  // namespace tl
