/*
 * Recomputes the comprehensive unit price of each bill item and technical measure, and reports
 * items whose filled price differs from it by more than the request's tolerance. RunComparePrice
 * walks every unit and single of the project and opens each single's section file, preferring the
 * working folder over the project folder. It loads the file's Section list and then its
 * UnitMeasureTec list, and keeps only records whose kind fits the bill standard. For each kept
 * record, ComputedUnitPrice decodes the record's detail packet into a MemTable, sums the rounded
 * row amounts and adds the fees. A read failure clears Ok and keeps the first message, but the
 * scan goes on with the remaining lists and files.
 */
#include "tenderloom/checks/compare_price.h"

#include <cmath>
#include <filesystem>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records.h"

namespace tl {

namespace {

// The sentinel and any NaN or infinity both count as missing, so a damaged figure reads as 0 and
// never enters a sum.
bool Absent(double v) {
  return v == kEmptyDouble || !std::isfinite(v);
}
double Num(double v) {
  return Absent(v) ? 0.0 : v;
}

// A field that is not in the table (index below 0), an empty or null cell, and text that does not
// parse as a number all give 0. Text cells are parsed, so a column stored as text still counts.
double CellNumber(const MemTable& t, size_t row, int field) {
  if (field < 0) return 0.0;
  const Value& v = t.Get(row, field);
  if (v.IsEmptyOrNull()) return 0.0;
  double d = 0;
  if (v.IsText()) return TryStrToFloat(v.AsText(), d) ? d : 0.0;
  return v.AsDouble();
}

std::string NumberText(double v) {
  return Absent(v) ? std::string() : FloatToStr(v);
}

// Under standard "0" a kind of 9 is taken. Under any other standard that kind is skipped, and
// kinds 10 through 999 are taken. The empty byte arrives here as -1 and is taken under neither
// standard.
bool Taken(int t, const std::string& standard) {
  if (standard == "0") return t == 8 || t == 9;
  return t >= 10 && t <= 999;
}

}  // namespace

// Scales by 10^digits, rounds with nearbyint in the current rounding mode (ties to even by
// default), then scales back. For example, 2.5 with 0 digits gives 2.
double RoundPriceTo(double x, int digits) {
  const double f = std::pow(10.0, digits);
  return std::nearbyint(x * f) / f;
}

// Each row's product is rounded to 3 decimals before it is added, so the sum matches the rounded
// line amounts. For example, amount 2 × price 1.2345 adds 2.469.
double ComputedUnitPrice(const std::string& detailPacket, double manageFee, double profit,
                         double risk) {
  double sum = 0;
  MemTable t;
  // A text that is no packet holds no detail rows.
  if (!detailPacket.empty() && DecodeDetailPacket(detailPacket, t)) {
    // When a column is missing, its index is negative, CellNumber yields 0, and that row adds
    // nothing.
    const int amount = t.FieldIndex("Amount");
    const int price = t.FieldIndex("unitPrice");
    for (size_t r = 0; r < t.RowCount(); ++r)
      sum += RoundPriceTo(CellNumber(t, r, amount) * CellNumber(t, r, price), 3);
  }
  return sum + Num(manageFee) + Num(profit) + Num(risk);
}

TComparePriceResult RunComparePrice(const TComparePriceRequest& req) {
  namespace fs = std::filesystem;
  TComparePriceResult result;
  for (int32_t u = 0; u < int32_t(req.Project.Units.size()); ++u) {
    const TCheckUnitRecord& unit = req.Project.Units[size_t(u)];
    for (int32_t s = 0; s < int32_t(unit.Singles.size()); ++s) {
      const std::string& id = unit.Singles[size_t(s)].DataFileName;
      std::error_code ec;
      std::string path = req.WorkingFolder + "/" + id;
      if (req.WorkingFolder.empty() || !fs::is_regular_file(path, ec))
        path = req.ProjectFolder + "/" + id;
      if (!fs::is_regular_file(path, ec)) continue;  // a node without data yet
      TLHSingleFile file;
      file.SetFileName(path);
      if (!file.ReadDirectory()) {
        if (result.Ok) result.Message = file.LastError();
        result.Ok = false;
        continue;
      }
      for (const bool measure : {false, true}) {
        const TLHFile& sec = measure ? static_cast<const TLHFile&>(file.UnitMeasureTec)
                                     : static_cast<const TLHFile&>(file.Section);
        TLHFBFXDataList list(path, sec.Offset, sec.Size, sec.Version);
        if (!list.LoadRecords(true, true)) {
          if (result.Ok) result.Message = list.LastError();
          result.Ok = false;
          continue;
        }
        for (int32_t i = 0; i < list.GetCount(); ++i) {
          const TLHFBFXData& d = *list.GetItem(i);
          const FBFXRecord& r = d.Rec;
          const int t = r.iType == kEmptyByte ? -1 : int(r.iType);
          if (!Taken(t, req.BillStandard)) continue;
          const double computed = ComputedUnitPrice(d.LongText, r.GLF, r.Profit, r.Risk);
          const double filled = Num(r.UnitPrice);
          // For example, with a filled price of 100 and a computed price of 99.4996, the
          // difference is 0.5004, which rounds to 0.5. That is not above the default CalError of
          // 0.5, so the item is skipped. The negated test also skips a NaN difference.
          const double diff = RoundPriceTo(filled - computed, 3);
          if (!(std::fabs(diff) > req.CalError)) continue;
          TComparePriceRow row;
          row.Measure = measure;
          row.UnitIndex = u;
          row.SingleIndex = s;
          row.Code = r.Code;
          // Under standard "0" the Name column holds the record's name. Otherwise it holds GuoCode
          // as text, or empty text when GuoCode is absent.
          row.Name = req.BillStandard == "0"
                         ? r.Name
                         : (r.GuoCode == kEmptyInt ? std::string() : IntToStr(r.GuoCode));
          row.Unit = r._Unit;
          row.Quantity = NumberText(r.Amount);
          row.Filled = NumberText(r.UnitPrice);
          row.ComputedValue = computed;
          row.DifferenceValue = diff;
          // The deviation is a percentage rounded to 2 decimals; for example, a difference of 1
          // against a computed price of 50 gives 2. A computed price of 0 yields -10000 instead of
          // dividing.
          row.DeviationValue = computed != 0 ? RoundPriceTo(diff / computed * 100, 2) : -10000;
          row.Computed = FloatToStr(computed);
          row.Difference = FloatToStr(diff);
          row.Deviation = FloatToStr(row.DeviationValue);
          result.Rows.push_back(std::move(row));
        }
      }
    }
  }
  return result;
}

}  // namespace tl
