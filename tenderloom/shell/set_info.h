#pragma once
// The edition record: which side the installation serves and the status of the open project.
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

// Document status values held in TsetInfo::FileState.
inline constexpr uint8_t kFileStateTenderProject = 0;  // tender project, being prepared
inline constexpr uint8_t kFileStateTenderFile = 1;     // tender file generated or opened
// 2..253: supplement file; the supplement number is the value - 1.
inline constexpr uint8_t kFileStateBidProject = 254;  // bid project, being prepared
inline constexpr uint8_t kFileStateBidFile = 255;     // bid file generated: final, editing locked

// True for the file state of a supplement file (2..253).
inline constexpr bool IsSupplementFileState(int state) {
  return state > kFileStateTenderFile && state < kFileStateBidProject;
}

struct TsetInfo {
  // True: tender edition (prepares tender files); false: bid edition.
  bool TenderSide = false;
  // Bill standard code: "0" is the national standard (国标), anything else non-national.
  std::string BillStandard;
  // Edition title; becomes the application title when not empty.
  std::string Title;
  // Region text. Region-specific behaviour looks for region names in it; "$" marks a line
  // break in the About box.
  std::string Region;
  // Document status of the open project (see the kFileState... values).
  uint8_t FileState = 0;
};

// True when `Region` names one of the regional editions that give tender, supplement and bid
// files Chinese extensions.
bool IsRegionalEdition(const TsetInfo& info);

// True for the national bill standard ("0").
bool IsNationalBillStandard(const TsetInfo& info);

// Reads the edition file unpacked from the settings archive: [setting] makside ("1" is the
// tender side; missing or anything else the bid side), Other_1 (title), Other_3 (region).
// FileState and BillStandard are left alone. A missing file gives the bid side, no title.
void ReadSetInfoIni(const std::string& path, TsetInfo& info);
// The same from the file's bytes, as the settings archive holds them.
void ReadSetInfoBytes(std::string_view bytes, TsetInfo& info);

}  // namespace tl
