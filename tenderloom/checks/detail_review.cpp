/*
 * Gathers the bill items and materials of every specialty file into TDetailReview, lets the caller
 * tick them by hand or through AutoChoose, and writes the ticks back into the files. Load must run
 * first, because it stores the request that PathOf and Save rely on and fills the row vectors. It
 * also sorts the bill rows by total, largest first, and marks the first material of each
 * code-name-unit key as representative. Save reopens only the files that own rows and matches each
 * row to a record again. It writes the changed marks into one in-memory image of the file and
 * replaces the file atomically. The free functions read and write the QdpsParam percentage and
 * build the status line.
 */
#include "tenderloom/checks/detail_review.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {

namespace {

double Shown(double v) {
  return v == kEmptyDouble || !std::isfinite(v) ? 0.0 : v;
}

// Standard "0" takes kinds 8 and 9, and "1" or "2" take kinds 10 and above except the empty byte.
// Any other standard takes nothing, so Load gathers no bill rows under it.
bool BillKind(uint8_t t, const std::string& standard) {
  if (standard == "0") return t == 8 || t == 9;
  if (standard == "1" || standard == "2") return t >= 10 && t != kEmptyByte;
  return false;
}

// GUID texts that identify exactly one record of a table.
template <class List>
std::map<std::string, int> GuidCounts(const List& list) {
  std::map<std::string, int> counts;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const TGUID& g = list.GetItem(i)->Rec.UniqueCode;
    // Null GUIDs are never counted, so a row carrying one is never found by GUID in Save and falls
    // back to matching by place.
    if (!IsNullGUID(g)) ++counts[GUIDToString(g)];
  }
  return counts;
}

}  // namespace

std::string ReadQdpsParam(const std::string& workFolder) {
  // Returns "30" when the file or key is missing. The text is passed on unparsed; ParsePercent
  // turns it into a number.
  return IniFile(workFolder + "/QdpsParam.ini").ReadString("QdpsParam", "QdpsParam", "30");
}

bool WriteQdpsParam(const std::string& workFolder, const std::string& value, std::string* error) {
  // The project file takes the work folder's QdpsParam.ini in as it stands: a link, another
  // user's file or a file bound at its place is not the program's, and is not written through.
  if (PlaceRefusal refused = JudgeOwnPlace(workFolder + "/QdpsParam.ini", workFolder)) {
    if (error) *error = refused.Text("TENDERLOOM_HOME", "保存");
    return false;
  }
  IniFile ini(workFolder + "/QdpsParam.ini");
  ini.WriteString("QdpsParam", "QdpsParam", value);
  // The ini file is only written after the place check succeeds, and its write result and message
  // are passed back to the caller.
  return ini.UpdateFile(error);
}

double ParsePercent(const std::string& text) {
  double p = 0;
  // Whitespace is trimmed first. For example, "150" gives 100, "-5" gives 0, and "abc" gives 0.
  if (!TryStrToFloat(TrimWhitespace(text), p) || !std::isfinite(p)) return 0;
  return std::clamp(p, 0.0, 100.0);
}

std::string DetailReviewStatus(int32_t tickedBills, int32_t bills, int32_t tickedMaterials,
                               int32_t materials, bool showMaterials) {
  // For example, (3, 10, 2, 7, true) gives "已选择 3 / 10 条清单  2 / 7 条材料".
  std::string s = "已选择 " + IntToStr(tickedBills) + " / " + IntToStr(bills) + " 条清单";
  if (showMaterials)
    s += "  " + IntToStr(tickedMaterials) + " / " + IntToStr(materials) + " 条材料";
  return s;
}

// Falls back to the project-folder path even when that file does not exist. Load checks that the
// file exists; Save only reaches singles that Load read rows from.
std::string TDetailReview::PathOf(int32_t unit, int32_t single) const {
  namespace fs = std::filesystem;
  const std::string& id = req_.Project.Units[size_t(unit)].Singles[size_t(single)].DataFileName;
  std::error_code ec;
  const std::string working = req_.WorkingFolder + "/" + id;
  if (!req_.WorkingFolder.empty() && fs::is_regular_file(working, ec)) return working;
  return req_.ProjectFolder + "/" + id;
}

bool TDetailReview::Load(const TDetailReviewRequest& request, std::string* error) {
  namespace fs = std::filesystem;
  // Keeps a copy of the request for later PathOf and Save calls, and clears the rows so that a
  // second Load replaces them instead of appending.
  req_ = request;
  bills_.clear();
  materials_.clear();
  bool ok = true;
  // Records only the first failure's message and lets the loop continue, so rows from readable
  // files are kept.
  auto fail = [&](const std::string& why) {
    if (ok && error) *error = why;
    ok = false;
  };
  for (int32_t u = 0; u < int32_t(req_.Project.Units.size()); ++u) {
    for (int32_t s = 0; s < int32_t(req_.Project.Units[size_t(u)].Singles.size()); ++s) {
      const std::string path = PathOf(u, s);
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) continue;
      TLHSingleFile file;
      file.SetFileName(path);
      if (!file.ReadDirectory()) {
        fail(file.LastError());
        continue;
      }
      TLHFBFXDataList bills(path, file.Section.Offset, file.Section.Size, file.Section.Version);
      // A failed bill list does not stop the material list of the same file from being read.
      if (!bills.LoadRecords(false, true)) {
        fail(bills.LastError());
      } else {
        for (int32_t i = 0; i < bills.GetCount(); ++i) {
          const FBFXRecord& r = bills.GetItem(i)->Rec;
          if (!BillKind(r.iType, req_.BillStandard)) continue;
          TReviewBillRow row;
          row.UnitIndex = u;
          row.SingleIndex = s;
          // The record's index in its table; Save falls back on it when the GUID alone cannot pick
          // a single record.
          row.Record = i;
          row.Guid = GUIDToString(r.UniqueCode);
          row.Code = r.Code;
          row.Name = r.Name;
          row.Feature = r.SpecialDiscription;
          row.Unit = r._Unit;
          row.Amount = Shown(r.Amount);
          row.UnitPrice = Shown(r.UnitPrice);
          row.SumPrice = Shown(r.SumPrice);
          // Each row starts from the mark already stored in its record.
          row.Ticked = r.KeyReview;
          bills_.push_back(std::move(row));
        }
      }
      TLHRCJUnitDataList mats(path, file.UnitC.Offset, file.UnitC.Size, file.UnitC.Version);
      if (!mats.LoadRecords(true)) {
        fail(mats.LastError());
        continue;
      }
      for (int32_t i = 0; i < mats.GetCount(); ++i) {
        const RCJUnitRecord& r = mats.GetItem(i)->Rec;
        TReviewMaterialRow row;
        row.UnitIndex = u;
        row.SingleIndex = s;
        row.Record = i;
        row.Guid = GUIDToString(r.UniqueCode);
        row.Code = r.Code;
        row.Name = r.Name;
        row.Specs = r.Specs;
        row.Unit = r._Unit;
        row.UnitPrice = Shown(r.UnitPrice);
        row.Ticked = r.Review;
        materials_.push_back(std::move(row));
      }
    }
  }
  // Largest total first; rows of equal total keep the order they were read in.
  std::stable_sort(
      bills_.begin(), bills_.end(),
      [](const TReviewBillRow& a, const TReviewBillRow& b) { return a.SumPrice > b.SumPrice; });
  // Keys are built from trimmed texts across all specialties in read order. If two files both hold
  // the same code, name and unit, only the first row read is representative.
  std::map<std::string, bool> seen;
  for (TReviewMaterialRow& m : materials_) {
    const std::string key =
        TrimWhitespace(m.Code) + "-" + TrimWhitespace(m.Name) + "-" + TrimWhitespace(m.Unit);
    m.Representative = seen.emplace(key, true).second;
  }
  return ok;
}

int32_t TDetailReview::AutoChoose(double percent) {
  const double p = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
  // Rounded to a millionth first, so that 10 × 30 / 100 is 3 and not a hair above it.
  const double exact = std::round(double(bills_.size()) * p / 100.0 * 1e6) / 1e6;
  // The count is rounded up and capped at the row count. For example, 7 rows at 30% gives 2.1, so
  // 3 rows are ticked.
  const int32_t n = int32_t(std::min<double>(std::ceil(exact), double(bills_.size())));
  // Ticks a prefix of the sorted rows and unticks the rest; this relies on the order set by Load.
  for (size_t i = 0; i < bills_.size(); ++i) bills_[i].Ticked = int32_t(i) < n;
  return n;
}

int32_t TDetailReview::TickedBills() const {
  return int32_t(std::count_if(bills_.begin(), bills_.end(), [](auto& r) { return r.Ticked; }));
}

int32_t TDetailReview::TickedMaterials() const {
  return int32_t(
      std::count_if(materials_.begin(), materials_.end(), [](auto& r) { return r.Ticked; }));
}

bool TDetailReview::Save(std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  for (int32_t u = 0; u < int32_t(req_.Project.Units.size()); ++u) {
    for (int32_t s = 0; s < int32_t(req_.Project.Units[size_t(u)].Singles.size()); ++s) {
      auto mine = [&](const auto& row) { return row.UnitIndex == u && row.SingleIndex == s; };
      // A single that owns no rows is skipped without opening its file.
      if (std::none_of(bills_.begin(), bills_.end(), mine) &&
          std::none_of(materials_.begin(), materials_.end(), mine))
        continue;
      const std::string path = PathOf(u, s);
      TLHSingleFile file;
      file.SetFileName(path);
      if (!file.ReadDirectory()) return fail(file.LastError());
      // Marks are written back in place, which needs the newest record layout.
      if (!file.UpgradeLayouts()) return fail(file.LastError());
      TLHFBFXDataList bills(path, file.Section.Offset, file.Section.Size, file.Section.Version);
      TLHRCJUnitDataList mats(path, file.UnitC.Offset, file.UnitC.Size, file.UnitC.Version);
      if (!bills.LoadRecords(false, false)) return fail(bills.LastError());
      if (!mats.LoadRecords(false)) return fail(mats.LastError());
      // Each row finds its record by GUID where that GUID names one record, else by place.
      std::string why;
      // 1 changed, 0 unchanged, -1 failed (why says it).
      auto apply = [&](auto& list, const auto& rows, auto field) -> int {
        // Counts and positions are rebuilt from the file as it is now, so records added or removed
        // since Load are taken into account.
        const auto counts = GuidCounts(list);
        std::map<std::string, int32_t> byGuid;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
          const std::string g = GUIDToString(list.GetItem(i)->Rec.UniqueCode);
          auto c = counts.find(g);
          if (c != counts.end() && c->second == 1) byGuid[g] = i;
        }
        bool changed = false;
        for (const auto& row : rows) {
          if (!mine(row)) continue;
          int32_t at = -1;
          auto c = counts.find(row.Guid);
          // A GUID that names exactly one record wins. Otherwise the stored place is used, but
          // only when the record there still carries the same GUID text; for example, with two
          // records sharing a GUID, only the one at the row's own index is marked.
          if (c != counts.end() && c->second == 1) {
            at = byGuid[row.Guid];
          } else if (row.Record >= 0 && row.Record < list.GetCount() &&
                     GUIDToString(list.GetItem(row.Record)->Rec.UniqueCode) == row.Guid) {
            at = row.Record;
          }
          if (at < 0) continue;  // the record is gone: nothing to mark
          auto* d = list.GetItem(at);
          // A record whose mark already matches is not written, so a file whose marks all match
          // counts as unchanged.
          if ((d->Rec.*field) == row.Ticked) continue;
          d->Rec.*field = row.Ticked;
          if (!d->WriteBack(&why)) return -1;
          changed = true;
        }
        return changed ? 1 : 0;
      };
      const int billsChanged = apply(bills, bills_, &FBFXRecord::KeyReview);
      if (billsChanged < 0) return fail(why);
      const int matsChanged = apply(mats, materials_, &RCJUnitRecord::Review);
      if (matsChanged < 0) return fail(why);
      // When no mark changed, the file on disk is left untouched.
      if (billsChanged == 0 && matsChanged == 0) continue;
      SectionFileImage image;
      // Both lists save into one image of the whole file, and the image is written once at the
      // end. The file therefore changes only after both lists have saved successfully.
      if (!ReadWholeFile(path, image.bytes, &why)) return fail(why);
      for (TLHFile* list : {static_cast<TLHFile*>(&bills), static_cast<TLHFile*>(&mats)}) {
        list->PendingImage = &image;
        const bool saved = list->Save();
        // The image pointer is cleared before the result is checked, so a list never keeps a
        // pointer to this local image.
        list->PendingImage = nullptr;
        if (!saved) return fail(list->LastError());
      }
      if (!WriteFileAtomic(path, image.bytes, &why)) return fail(why);
    }
  }
  return true;
}

}  // namespace tl
