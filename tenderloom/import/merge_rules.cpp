// The import engine's matchers (which record a source row updates), delete passes and table
// importers, and the level of writing each lock flag allows. The column assigners are in
// merge_assign.cpp.
#include "tenderloom/import/merge_rules.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/import/merge_rules_internal.h"

namespace tl {

TWriteLevel WriteLevel(int f, bool tender, TRowSide kind) {
  if (f == 1) return tender ? TWriteLevel::Unlocked : TWriteLevel::None;
  if (f == 2) return tender ? TWriteLevel::GuidOnly : TWriteLevel::Unlocked;
  if (f == 3 || f == 255) return TWriteLevel::Unlocked;
  if (f >= 6 && f <= 20) {
    const bool low = f <= 10;
    // Fee-like tables: 6..10 belong to the bid side, 11..20 to the tender side.
    const bool lockedSideTender = (kind == TRowSide::FeeLike) ? !low : low;
    return lockedSideTender == tender ? TWriteLevel::All : TWriteLevel::Unlocked;
  }
  return TWriteLevel::None;  // 0, 4, 5, 21..254 and anything outside a byte
}

namespace {

using merge_detail::As;

uint8_t FlagOf(TLHData& d) {
  if (auto* p = dynamic_cast<TLHFBFXData*>(&d)) return p->Rec.FlagLock;
  if (auto* p = dynamic_cast<TLHFetchFeeData*>(&d)) return p->Rec.FlagLock;
  if (auto* p = dynamic_cast<TLHOOUnitData*>(&d)) return p->Rec.FlagLock;
  if (auto* p = dynamic_cast<TLHOrganiseMeasureData*>(&d)) return p->Rec.FlagLock;
  if (auto* p = dynamic_cast<TLHRCJUnitData*>(&d)) return p->Rec.FlagLock;
  if (auto* p = dynamic_cast<TLHFeeCalData*>(&d)) return p->Rec.FlagLock;
  return 0;
}

// ---- matchers ----

template <class Data, class RowI>
class TUIDMatch : public IMatch {
 public:
  bool Match(TLHData& record, ISourceRow& row) override {
    auto* d = dynamic_cast<Data*>(&record);
    IPtr<RowI> r = As<RowI>(row);
    return d && r && r->GetGUID() == d->Rec.UniqueCode;
  }
};

template <class Data, class RowI, bool Trimmed>
class TMarkCodeMatch : public IMatch {
 public:
  bool Match(TLHData& record, ISourceRow& row) override {
    auto* d = dynamic_cast<Data*>(&record);
    IPtr<RowI> r = As<RowI>(row);
    if (!d || !r) return false;
    std::string mark = r->GetMarkCode();
    std::string target = d->Rec.MarkCode;
    if (Trimmed) {
      mark = TrimControlsAndSpaces(mark);
      target = TrimControlsAndSpaces(target);
    }
    return !mark.empty() && SameText(mark, target);
  }
};

// Other items on the tender side: the mark code names the row where it has one, the GUID where
// it has none (a row the user added, or a source that carries no marks but the target's GUIDs).
class TOOMarkCodeOrUID : public IMatch {
 public:
  bool Match(TLHData& record, ISourceRow& row) override {
    return mark_.Match(record, row) || (uid_.Match(record, row) && !IsZeroGuid(record));
  }

 private:
  static bool IsZeroGuid(TLHData& record) {
    auto* d = dynamic_cast<TLHOOUnitData*>(&record);
    return !d || d->Rec.UniqueCode == TGUID{};
  }
  TMarkCodeMatch<TLHOOUnitData, IOOUnitRow, true> mark_;
  TUIDMatch<TLHOOUnitData, IOOUnitRow> uid_;
};

class TFetchFeeUIDAndMarkCode : public IMatch {
 public:
  bool Match(TLHData& record, ISourceRow& row) override {
    auto* d = dynamic_cast<TLHFetchFeeData*>(&record);
    IPtr<IFetchFeeRow> r = As<IFetchFeeRow>(row);
    if (!d || !r) return false;
    if (r->GetGUID() == d->Rec.UniqueCode) return true;
    return !d->Rec.GUID.empty() && d->Rec.GUID == r->GetMarkCode();
  }
};

class TFBFXCode : public IMatch {
 public:
  bool Match(TLHData& record, ISourceRow& row) override {
    auto* d = dynamic_cast<TLHFBFXData*>(&record);
    IPtr<IFBFXRow> r = As<IFBFXRow>(row);
    return d && r && SameText(r->GetCode(), d->Rec.Code);
  }
};

// ---- delete passes ----

class TPerpare : public IPerpare {
 public:
  explicit TPerpare(const TImportSettings& s) : s_(s) {}
  bool Prepare(TfoTableList& list) override {
    auto& items = list.DataList().Items;
    for (size_t i = items.size(); i-- > 0;)
      if (Deletes(*items[i])) list.Delete(int32_t(i));
    return Next ? Next->Prepare(list) : true;
  }
  bool Removes(TLHData& record) override {
    return Deletes(record) || (Next && Next->Removes(record));
  }

 protected:
  virtual bool Deletes(TLHData&) { return false; }
  const TImportSettings& s_;
};

class TPerpareForSideDelete : public TPerpare {
 public:
  using TPerpare::TPerpare;

 protected:
  bool Deletes(TLHData& d) override { return FlagOf(d) >= (s_.TenderSide ? 6 : 11); }
};

class TPerpareForFBFXDelete : public TPerpare {
 public:
  using TPerpare::TPerpare;

 protected:
  bool Deletes(TLHData& data) override {
    auto* d = dynamic_cast<TLHFBFXData*>(&data);
    if (!d) return false;
    const int f = d->Rec.FlagLock, t = d->Rec.iType;
    if (s_.TenderSide) return f > 5;
    const bool national = s_.National();
    if (f > 11) return true;
    if (f == 11) return national ? (t != 8 && t != 9) : t < 10;
    return national && t >= 10;
  }
};

// ---- table importers ----

template <class RowI>
[[noreturn]] void RethrowWithCodeAndName(ISourceRow& row) {
  std::string code, name;
  try {
    if (IPtr<RowI> r = As<RowI>(row)) {
      code = r->GetCode();
      name = r->GetName();
    }
  } catch (...) {
    // The row cannot even say what it is: report it without code and name.
  }
  throw std::runtime_error("编码:" + code + ";" + "名称:" + name);
}

// Walks the reader, handing each row to `handle`; failures of a row are wrapped when RowI is
// given (void: passed on unchanged). `handle` returns false to stop the whole table.
template <class RowI, class F>
void Walk(IPtr<ISourceReader> reader, F&& handle) {
  for (IPtr<ISourceReader> cur = std::move(reader); cur; cur = cur->Next()) {
    IPtr<ISourceRow> row = cur.Query<ISourceRow>();
    if (!row) continue;
    if constexpr (std::is_void_v<RowI>) {
      if (!handle(*row)) return;
    } else {
      bool go = true;
      try {
        go = handle(*row);
      } catch (...) {
        RethrowWithCodeAndName<RowI>(*row);
      }
      if (!go) return;
    }
  }
}

class TUpdateImport : public TImport {
 public:
  TUpdateImport(TfoTableList& l, const TImportSettings& s, bool append, bool wrap)
      : TImport(l, s), append_(append), wrap_(wrap) {}
  int32_t Import(IPtr<ISourceReader> reader, bool) override {
    if (!RunPerpare()) return 0;
    int32_t n = 0;
    auto handle = [&](ISourceRow& row) {
      int32_t i = Find(row);
      if (i < 0 && append_) i = Append();
      if (i >= 0) {
        AssignTo(i, row);
        ++n;
      }
      return true;
    };
    if (!wrap_) {
      Walk<void>(std::move(reader), handle);
    } else if (list_.Table() == RecordTable::RCJUnit) {
      Walk<IRCJUnitRow>(std::move(reader), handle);
    } else {
      Walk<IOOUnitRow>(std::move(reader), handle);
    }
    FinishPerpare();
    return n;
  }

 private:
  bool append_, wrap_;
};

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Removes every "BEGIN" (letter case ignored) from the mark.
std::string WithoutBegin(const std::string& mark) {
  std::string out;
  const std::string up = UpperAscii(mark);
  for (size_t i = 0; i < mark.size();) {
    if (up.compare(i, 5, "BEGIN") == 0) {
      i += 5;
    } else {
      out += mark[i++];
    }
  }
  return out;
}

class TimOOUnit : public TImport {
 public:
  using TImport::TImport;
  int32_t Insert(int32_t Index) override { return TImport::Insert(Index); }

  int32_t Import(IPtr<ISourceReader> reader, bool Mode) override {
    if (!RunPerpare()) return 0;
    const int32_t n = Mode ? InsertAll(std::move(reader)) : Grouped(std::move(reader));
    FinishPerpare();
    return n;
  }

 private:
  // Matched rows are laid out at the top in source order, the others appended. A row whose
  // match is still in the list moves that record up and updates it, rather than becoming a
  // second copy of it beside the first.
  int32_t InsertAll(IPtr<ISourceReader> reader) {
    int32_t k = 0, top = 0;
    std::unordered_set<const TLHData*> placed;
    Walk<IOOUnitRow>(std::move(reader), [&](ISourceRow& row) {
      const int32_t m = Find(row);
      int32_t i;
      if (m >= 0 && !placed.count(&Rec(m))) {
        Move(m, top);
        i = top++;
      } else if (m >= 0) {
        i = Insert(top++);  // a second row for a record already placed
      } else {
        i = Append();
      }
      placed.insert(&Rec(i));
      AssignTo(i, row);
      ++k;
      return true;
    });
    return k;
  }

  OOUnitRecord& OORec(int32_t j) { return static_cast<TLHOOUnitData&>(Rec(j)).Rec; }
  void Need(int32_t j) {
    if (j >= list_.Count())
      throw std::out_of_range("List index out of bounds (" + std::to_string(j) + ")");
  }

  bool Matches(int32_t j, ISourceRow& row) { return Matcher && Matcher->Match(Rec(j), row); }

  // The records the delete pass took count as absent: the walk passes over those the row does
  // not match (they go at the end), and a row that matches one updates it in place.
  int32_t Grouped(IPtr<ISourceReader> reader) {
    int32_t j = 0, k = 0;
    std::string group;
    bool ended = false;  // the list ran out: this row and the rest have no place
    auto drop = [&](ISourceRow& row) {
      if (Dropped) Dropped(row);
    };
    Walk<IOOUnitRow>(std::move(reader), [&](ISourceRow& row) {
      IPtr<IOOUnitRow> r = As<IOOUnitRow>(row);
      if (!r) return true;
      if (ended) {
        drop(row);
        return true;
      }
      const std::string mark = r->GetMarkCode();
      if (UpperAscii(mark).find("BEGIN") != std::string::npos) {
        group = WithoutBegin(mark);
        ++j;
        return true;
      }
      while (j < list_.Count() && Doomed(j) && !Matches(j, row)) ++j;
      if (!group.empty()) {
        Need(j);
        if (SameText(OORec(j).MarkCode, group + "Total")) {
          if (Matcher && Matcher->Match(Rec(j), row)) {
            AssignTo(j, row);
            group.clear();
            ++k;
          } else {
            AssignTo(Insert(j), row);
            ++k;
          }
          ++j;
        } else if (OORec(j).MarkCode.empty()) {
          AssignTo(j, row);
          ++j;
          ++k;
        } else {
          drop(row);  // another mark while a group is open: the row is dropped
        }
        return true;
      }
      if (j >= list_.Count()) {
        // The design stops the import here; the rows left are named instead of passed over.
        ended = true;
        drop(row);
        return true;
      }
      if (Matcher && Matcher->Match(Rec(j), row)) {
        AssignTo(j, row);
        ++j;
        ++k;
      } else {
        drop(row);
      }
      return true;
    });
    return k;
  }
};

// Bill items and technical measures: the row filter of the Extend switches and the merges.
class TimFBFX : public TImport {
 public:
  TimFBFX(TfoTableList& l, const TImportSettings& s, bool tec) : TImport(l, s), tec_(tec) {}

  int32_t Append() override { return Fresh(TImport::Append()); }
  int32_t Insert(int32_t Index) override { return Fresh(TImport::Insert(Index)); }

  int32_t Import(IPtr<ISourceReader> reader, bool Mode) override {
    const int32_t n = Merge(std::move(reader), Mode);
    PlaceInOutline(list_, fresh_);
    if (Unclaimed)
      for (int32_t i = 0; i < list_.Count(); ++i) {
        const FBFXRecord& r = FRec(i);
        if ((r.iType == 8 || r.iType == 9) && !fresh_.count(&Rec(i)) && !claimed_.count(&Rec(i)))
          Unclaimed(r);
      }
    return n;
  }

 private:
  int32_t Fresh(int32_t i) {
    fresh_.insert(&Rec(i));
    return i;
  }
  // A bill item that wrote into a record the table had before this import: a price matched.
  void Assigned(int32_t index, bool wrote) override {
    claimed_.insert(&Rec(index));
    if (wrote && BillItems && (kind_ == 8 || kind_ == 9)) ++*BillItems;
    if (wrote && MatchedBillItems && (kind_ == 8 || kind_ == 9) && !fresh_.count(&Rec(index)))
      ++*MatchedBillItems;
  }

  int32_t Merge(IPtr<ISourceReader> reader, bool) {
    if (!RunPerpare()) return 0;
    struct Finish {
      TimFBFX* self;
      ~Finish() { self->FinishPerpare(); }
    } finish{this};
    const int32_t e = Extend;
    const bool t = s_.TenderSide;
    const bool a = e % (t ? 2 : 7) == 0, b = e % (t ? 3 : 11) == 0, c = e % (t ? 5 : 13) == 0;
    int32_t p = -1, n = 0;
    const bool byGuid = t && dynamic_cast<TUIDMatch<TLHFBFXData, IFBFXRow>*>(Matcher.get());
    if (byGuid) IndexUnplaced();
    Walk<IFBFXRow>(std::move(reader), [&](ISourceRow& row) {
      IPtr<IFBFXRow> r = As<IFBFXRow>(row);
      if (!r) return true;
      const int k = r->GetiType();
      const bool taken = (k >= 1 && k <= 5 && a) || ((k == 8 || k == 9) && b) || (k >= 10 && c);
      if (!taken) return true;
      ++n;
      kind_ = k;
      if (byGuid) {
        TenderRowByGuid(row, *r);
      } else if (t) {
        TenderRow(row);
      } else if (tec_) {
        TecBid(row, *r, k, p);
      } else {
        BillBid(row, *r, k, p);
      }
      return true;
    });
    if (byGuid) LayOutPlaced();
    return n;
  }

  // The tender side lays every row out at the end, in source order. A row the list already
  // holds (same GUID) is that record moved there and updated, not a second record beside it:
  // so a record keeps what the row does not carry (the prices a file without the bidder's data
  // leaves out) and its place in the outline.
  void TenderRow(ISourceRow& row) {
    int32_t i = Find(row);
    if (i >= 0 && !placed_.count(&Rec(i))) {
      Move(i, list_.Count() - 1);
      i = list_.Count() - 1;
    } else {
      i = Append();
    }
    placed_.insert(&Rec(i));
    AssignTo(i, row);
  }

  // TenderRow for records matched by GUID, without moving records or scanning the list for
  // each row (both grow with the square of a large bill): the first record in list order that
  // matches a row is the first unplaced record with its GUID, as unplaced records stay in their
  // order ahead of the placed ones; rows go into records where they lie, and the records are
  // laid out once when the rows are done (LayOutPlaced), unplaced ones first, then the placed
  // ones in the order of their rows, as moving each to the end would have left them.
  struct GuidHash {
    size_t operator()(const TGUID& g) const {
      uint64_t h = 1469598103934665603ull;
      auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
      mix(g.D1);
      mix(uint64_t(g.D2) << 16 | g.D3);
      for (uint8_t b : g.D4) mix(b);
      return size_t(h);
    }
  };
  void IndexUnplaced() {
    unplaced_.clear();
    where_.clear();
    order_.clear();
    for (int32_t i = 0; i < list_.Count(); ++i) {
      unplaced_[FRec(i).UniqueCode].push_back(&Rec(i));
      where_[&Rec(i)] = i;
    }
    for (auto& [guid, records] : unplaced_) std::reverse(records.begin(), records.end());
  }
  void TenderRowByGuid(ISourceRow& row, IFBFXRow& r) {
    int32_t i = -1;
    auto it = unplaced_.find(r.GetGUID());
    if (it != unplaced_.end() && !it->second.empty()) {
      i = where_.at(it->second.back());  // records keep their places until LayOutPlaced
      it->second.pop_back();
    } else {
      i = Append();
    }
    placed_.insert(&Rec(i));
    order_.push_back(&Rec(i));
    AssignTo(i, row);
  }
  void LayOutPlaced() {
    auto& items = list_.DataList().Items;
    std::unordered_map<const TLHData*, size_t> at;
    at.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) at[items[i].get()] = i;
    std::vector<std::unique_ptr<TLHData>> laid;
    laid.reserve(items.size());
    for (auto& item : items)
      if (!placed_.count(item.get())) laid.push_back(std::move(item));
    for (const TLHData* d : order_) laid.push_back(std::move(items[at.at(d)]));
    items = std::move(laid);
    unplaced_.clear();
    where_.clear();
    order_.clear();
  }

  FBFXRecord& FRec(int32_t i) { return static_cast<TLHFBFXData&>(Rec(i)).Rec; }
  // Just past record i and the detail records (kind 10 or more) that follow it.
  int32_t PastDetails(int32_t i) {
    int32_t q = i + 1;
    while (q < list_.Count() && FRec(q).iType >= 10) ++q;
    return q;
  }
  int32_t InsertAt(int32_t& p) {
    const int32_t i = p >= list_.Count() ? Append() : Insert(p);
    p = i + 1;
    return i;
  }

  // A bill item (kind 8 or 9) of the file that the bid side's bill lacks: its price does not
  // come in, and the caller is told which (Dropped) rather than the row passed over unseen.
  void BillLacks(ISourceRow& row) {
    if (Dropped && (kind_ == 8 || kind_ == 9)) Dropped(row);
  }

  void BillBid(ISourceRow& row, IFBFXRow& r, int k, int32_t& p) {
    if (!s_.National()) {
      if (int32_t i = Find(row); i >= 0)
        AssignTo(i, row);
      else
        BillLacks(row);
      return;
    }
    if (k < 6) {
      p = -1;
      if (int32_t i = Find(row); i >= 0) AssignTo(i, row);
    } else if (k <= 9) {
      if (int32_t i = Find(row); i >= 0) {
        AssignTo(i, row);
        p = PastDetails(i);
        return;
      }
      auto byCode = MakeMatch(TMatchKind::FBFXCode);
      for (int32_t i = 0; i < list_.Count(); ++i) {
        if (byCode->Match(Rec(i), row)) {
          if (FRec(i).FlagLock > 10) {
            AssignTo(i, row);
            p = i + 1;
            return;
          }
        }
      }
      BillLacks(row);
      p = -1;
    } else if (k <= 99) {
      if (int32_t i = Find(row); i >= 0) {
        AssignTo(i, row);
      } else if (p != -1) {
        AssignTo(InsertAt(p), row);
      }
    } else {
      p = -1;
    }
    (void)r;
  }

  void TecBid(ISourceRow& row, IFBFXRow& r, int k, int32_t& p) {
    if (s_.National()) {
      if (k < 6) {
        p = -1;
      } else if (k <= 9) {
        if (int32_t i = Find(row); i >= 0) {
          AssignTo(i, row);
          p = PastDetails(i);
          return;
        }
        IPtr<IFBFXRowEx> ex = As<IFBFXRowEx>(row);
        if (ex) {
          const int32_t f = ex->GetFlagLock();
          if (f >= 0 && f <= 10) {
            BillLacks(row);  // the tender's own item, which this bill does not hold
            p = -1;
            return;
          }
        }
        const int32_t i = Append();
        AssignTo(i, row);
        p = i + 1;
      } else if (k <= 99) {
        if (p != -1) AssignTo(InsertAt(p), row);
      } else {
        p = -1;
      }
      return;
    }
    if (p == -1 && (k >= 6 || TrimControlsAndSpaces(r.GetCode()).empty())) {
      int32_t i = Find(row);
      if (i < 0) i = Append();
      AssignTo(i, row);
    } else if (k < 6) {
      p = -1;
      const std::string code = r.GetCode();
      for (int32_t i = 0; i < list_.Count(); ++i) {
        if (FRec(i).Code == code) {
          AssignTo(i, row);
          p = PastDetails(i);
          break;
        }
      }
    } else if (k <= 99) {
      AssignTo(InsertAt(p), row);
    } else {
      p = -1;
    }
  }

  bool tec_;
  int kind_ = 0;                               // the row kind of the row being merged
  std::unordered_set<const TLHData*> fresh_;   // the records this import made
  std::unordered_set<const TLHData*> claimed_;  // the records rows went into
  std::unordered_set<const TLHData*> placed_;  // the records rows went into (tender side)
  // TenderRowByGuid: the unplaced records by GUID (the first in list order last), the
  // records' places during the rows, and the placed records in the order of their rows.
  std::unordered_map<TGUID, std::vector<TLHData*>, GuidHash> unplaced_;
  std::unordered_map<const TLHData*, int32_t> where_;
  std::vector<const TLHData*> order_;
};

}  // namespace

int OutlineRank(int iType) {
  if (iType >= 1 && iType <= 5) return iType - 1;
  if (iType == 8 || iType == 9) return 5;
  if (iType >= 10 && iType <= 254) return 6;
  return -1;
}

void PlaceInOutline(TfoTableList& list, const std::unordered_set<const TLHData*>& fresh) {
  if (fresh.empty()) return;
  constexpr int kRanks = 7;
  int32_t lastPos[kRanks], lastDepth[kRanks];
  std::fill(std::begin(lastPos), std::end(lastPos), -1);
  std::fill(std::begin(lastDepth), std::end(lastDepth), 0);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TLHData* data = list.DataList().Items[size_t(i)].get();
    FBFXRecord& r = static_cast<TLHFBFXData&>(*data).Rec;
    const int rank = OutlineRank(r.iType);
    if (fresh.count(data)) {
      // The parent: the nearest record above of a lower rank.
      int parent = -1;
      for (int k = 0; k < rank; ++k)
        if (lastPos[k] >= 0 && (parent < 0 || lastPos[k] > lastPos[parent])) parent = k;
      r.NodeLevel = parent < 0 ? 0 : lastDepth[parent] + 1;
    }
    if (rank >= 0) {
      lastPos[rank] = i;
      lastDepth[rank] = r.NodeLevel;
    }
  }
}

std::string TotalToIntText(const std::string& value) {
  double x;
  if (!TryStrToFloat(value, x)) throw std::invalid_argument("'" + value + "' is not a valid floating point value");
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(x);
  std::fesetround(saved);
  if (std::fabs(r) < 9.0e18) return IntToStr(int64_t(r));
  return FloatToStr(r);
}

std::unique_ptr<IMatch> MakeMatch(TMatchKind kind) {
  switch (kind) {
    case TMatchKind::FetchFeeMatchMarkCode:
      return std::make_unique<TMarkCodeMatch<TLHFetchFeeData, IFetchFeeRow, false>>();
    case TMatchKind::FetchFeeUIDMatch:
      return std::make_unique<TUIDMatch<TLHFetchFeeData, IFetchFeeRow>>();
    case TMatchKind::FetchFeeUIDAndMarkCode:
      return std::make_unique<TFetchFeeUIDAndMarkCode>();
    case TMatchKind::FBFXUIDMatch:
      return std::make_unique<TUIDMatch<TLHFBFXData, IFBFXRow>>();
    case TMatchKind::FBFXCode:
      return std::make_unique<TFBFXCode>();
    case TMatchKind::OrganiseMeasureMarkCode:
      return std::make_unique<
          TMarkCodeMatch<TLHOrganiseMeasureData, IOrganiseMeasureRow, false>>();
    case TMatchKind::OrganiseMeasureUIDMatch:
      return std::make_unique<TUIDMatch<TLHOrganiseMeasureData, IOrganiseMeasureRow>>();
    case TMatchKind::OOUnitMarkCode:
      return std::make_unique<TMarkCodeMatch<TLHOOUnitData, IOOUnitRow, true>>();
    case TMatchKind::OOUIDMatch:
      return std::make_unique<TUIDMatch<TLHOOUnitData, IOOUnitRow>>();
    case TMatchKind::OOUnitMarkCodeOrUID:
      return std::make_unique<TOOMarkCodeOrUID>();
    case TMatchKind::RCJUnitUIDMatch:
      return std::make_unique<TUIDMatch<TLHRCJUnitData, IRCJUnitRow>>();
  }
  return nullptr;
}

std::unique_ptr<IPerpare> MakePerpare(TPerpareKind kind, const TImportSettings& s) {
  if (kind == TPerpareKind::FBFXDelete) return std::make_unique<TPerpareForFBFXDelete>(s);
  return std::make_unique<TPerpareForSideDelete>(s);
}

void SetNewRecordDefaults(TLHData& record, bool appended, int32_t position, bool tender) {
  const uint8_t flag = NewRowFlag(tender);
  constexpr double E = -1.0;
  if (auto* d = dynamic_cast<TLHFetchFeeData*>(&record)) {
    FetchFeeRecord& x = d->Rec;
    x.Fee = x.Price = x.SumPrice = x.RGF = x.CLF = x.JXF = x.AnZhuang = x.CalcResult = E;
    x.SameCount = -1;
    x.FlagLock = flag;
    if (appended) x.SEFee = x.GF = x.Limited = E;
  } else if (auto* b = dynamic_cast<TLHFBFXData*>(&record)) {
    FBFXRecord& x = b->Rec;
    x.Id = -1;
    x.iType = 255;
    x.GuoCode = -1;
    x.Amount = x.UnitPrice = x.SumPrice = x.RGF = x.CLF = x.JXF = x.GLF = x.Profit = x.Risk = E;
    x.SumRGF = x.SumCLF = x.SumJXF = x.SumGLF = x.SumProfit = x.SumRisk = E;
    x.LimitedPrice = x.CLLimitedPrice = x.LimitedSumPrice = x.ControlPrice = x.ControlSumPrice = E;
    x.UnitPriceULimit = x.UnitPriceLLimit = E;
    x.Reserved1 = x.Reserved2 = x.Reserved3 = E;  // the Doubles at 4408, 4416 and 4432
    x.FlagLock = flag;
  } else if (auto* m = dynamic_cast<TLHOrganiseMeasureData*>(&record)) {
    OrganiseMeasureRecord& x = m->Rec;
    x.Id = -1;
    x.Fee = x.Amount = x.UnitPrice = x.SumPrice = x.RGF = x.CLF = x.JXF = x.GLF = E;
    x.Profit = x.Risk = x.ControlPrice = x.ExtraValue = E;
    x.FlagLock = flag;
  } else if (auto* o = dynamic_cast<TLHOOUnitData*>(&record)) {
    OOUnitRecord& x = o->Rec;
    x.Id = -1;
    x.Amount = x.UnitPrice = x.SumPrice = x.ExtraValue = E;
    if (appended) {
      x.FlagLock = flag;
      x.Code = std::to_string(position + 1);
    } else {
      x.FlagLock = kImportFlagInserted;
      x.Code.clear();
    }
  } else if (auto* r = dynamic_cast<TLHRCJUnitData*>(&record)) {
    RCJUnitRecord& x = r->Rec;
    x.Id = x.iType = x.JGType = -1;
    x.Amount = x.UnitPrice = x.SumPrice = x.LimitPrice = x.ExtraValue = E;
    x.FlagLock = flag;
  }
}

int32_t TImport::Append() {
  const int32_t i = list_.Append();
  SetNewRecordDefaults(Rec(i), true, i, s_.TenderSide);
  return i;
}

int32_t TImport::Insert(int32_t Index) {
  const int32_t i = list_.Insert(Index);
  SetNewRecordDefaults(Rec(i), false, i, s_.TenderSide);
  return i;
}

int32_t TImport::Find(ISourceRow& row) {
  if (!Matcher) return -1;
  for (int32_t i = 0; i < list_.Count(); ++i)
    if (Matcher->Match(Rec(i), row)) return i;
  return -1;
}

int32_t TImport::Import(IPtr<ISourceReader> reader, bool) {
  if (!RunPerpare()) return 0;
  int32_t n = 0;
  Walk<void>(std::move(reader), [&](ISourceRow& row) {
    if (int32_t i = Find(row); i >= 0) {
      AssignTo(i, row);
      ++n;
    }
    return true;
  });
  FinishPerpare();
  return n;
}

bool TImport::RunPerpare() {
  doomed_.clear();
  if (!Perpare) return true;
  for (int32_t i = 0; i < list_.Count(); ++i)
    if (Perpare->Removes(Rec(i))) doomed_.insert(&Rec(i));
  return true;
}

void TImport::FinishPerpare() {
  if (doomed_.empty()) return;
  int64_t deleted = 0;
  for (int32_t i = list_.Count(); i-- > 0;)
    if (doomed_.count(&Rec(i))) {
      if (Removing) Removing(Rec(i));
      list_.Delete(i);
      ++deleted;
    }
  doomed_.clear();
  if (Removed) *Removed += deleted;
}

void TImport::Move(int32_t from, int32_t to) {
  auto& items = list_.DataList().Items;
  if (from == to || from < 0 || to < 0 || size_t(from) >= items.size() || size_t(to) >= items.size())
    return;
  if (from > to)
    std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
  else
    std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
}

std::unique_ptr<TImport> MakeTableImport(TImporterKind kind, TfoTableList& list,
                                         const TImportSettings& s) {
  switch (kind) {
    case TImporterKind::FetchFee:
    case TImporterKind::Info:
    case TImporterKind::OrganiseMeasure:
      return std::make_unique<TImport>(list, s);
    case TImporterKind::ImOther:
      return std::make_unique<TUpdateImport>(list, s, false, true);
    case TImporterKind::OOUnitAdd:
    case TImporterKind::ZSImOther:
    case TImporterKind::RCJUnit:
      return std::make_unique<TUpdateImport>(list, s, true, true);
    case TImporterKind::OOUnit:
      return std::make_unique<TimOOUnit>(list, s);
    case TImporterKind::FBFX:
      return std::make_unique<TimFBFX>(list, s, false);
    case TImporterKind::Tec:
      return std::make_unique<TimFBFX>(list, s, true);
  }
  return nullptr;
}

}  // namespace tl
