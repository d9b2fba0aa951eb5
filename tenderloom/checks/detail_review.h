#pragma once
// The detailed-review choice: which bill items and main materials of every specialty project
// the detailed bid evaluation examines closely. TDetailReview holds the rows of the whole
// project, sorts the bill rows by their total, ticks the most expensive P percent and writes
// the marks (the records' 是否评审 byte) into the specialty section files.
//
// Rows are matched to records on saving by the record's identity (GUID text); where that GUID is
// empty or repeated inside a specialty file the record's place in its table decides instead, so
// one mark never lands on several records.
#include <cstdint>
#include <string>
#include <vector>

#include "tenderloom/checks/check_engine.h"

namespace tl {

struct TReviewBillRow {
  int32_t UnitIndex = -1, SingleIndex = -1;
  int32_t Record = -1;  // place of the record in its table
  std::string Guid;     // braced GUID text
  std::string Code, Name, Feature, Unit;
  double Amount = 0, UnitPrice = 0, SumPrice = 0;  // -1.0 (absent) shows as 0
  bool Ticked = false;
};

struct TReviewMaterialRow {
  int32_t UnitIndex = -1, SingleIndex = -1;
  int32_t Record = -1;
  std::string Guid;
  std::string Code, Name, Specs, Unit;
  double UnitPrice = 0;
  bool Ticked = false;
  bool Representative = false;  // first row of its code-name-unit key: the one that can change
};

struct TDetailReviewRequest {
  std::string WorkingFolder;  // files are read from here when present,
  std::string ProjectFolder;  // else from here
  std::string WorkFolder;     // QdpsParam.ini lives here
  TCheckProjectRecord Project;
  std::string BillStandard = "1";  // "0": kinds 8, 9; "1" or "2": kinds 10 and above; else none
};

// P of QdpsParam.ini ([QdpsParam] QdpsParam, default "30"), as text. The write refuses a place
// that is not the program's file (a link, another user's file, a file bound there): false, with
// the refusal in the user's words in `error`.
std::string ReadQdpsParam(const std::string& workFolder);
bool WriteQdpsParam(const std::string& workFolder, const std::string& value,
                    std::string* error = nullptr);
// The percentage a text gives: 0 when it is no number; clamped to 0..100.
double ParsePercent(const std::string& text);

class TDetailReview {
 public:
  // Reads every specialty's bill and material rows; the bill rows sorted by total, largest
  // first. False with a message when a file could not be read (rows read so far stay).
  bool Load(const TDetailReviewRequest& request, std::string* error = nullptr);

  std::vector<TReviewBillRow>& BillRows() { return bills_; }
  std::vector<TReviewMaterialRow>& MaterialRows() { return materials_; }

  // Unticks every bill row and ticks the first ceil(n·P/100) of the sorted list (P clamped to
  // 0..100). Returns how many were ticked.
  int32_t AutoChoose(double percent);
  int32_t TickedBills() const;
  int32_t TickedMaterials() const;

  // Writes every row's tick into its record (bill items: KeyReview, materials: Review) and saves
  // each specialty file whole through a temporary file. False with a message on the first
  // failure; files saved before it stay saved.
  bool Save(std::string* error = nullptr) const;

 private:
  TDetailReviewRequest req_;
  std::vector<TReviewBillRow> bills_;
  std::vector<TReviewMaterialRow> materials_;
  std::string PathOf(int32_t unit, int32_t single) const;
};

// The status line: "已选择 a / b 条清单", then (unless materials are hidden) two blanks and
// "c / d 条材料".
std::string DetailReviewStatus(int32_t tickedBills, int32_t bills, int32_t tickedMaterials,
                               int32_t materials, bool showMaterials);

}  // namespace tl
