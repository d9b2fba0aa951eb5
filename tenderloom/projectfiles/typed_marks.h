#pragma once
// A specialty's 专业工程造价 typed by hand (free editing, on its 取费 table or on its unit's
// M取费表) is a figure like any other in the section files: the calculation would make it its fee
// table's sum again without a trace of what the user did, for the figures its table is made of
// (the rows by 序号 and their rates) do not follow a row typed over. So the figure typed is noted
// beside the project's files, in the work folder's PrjInfo.ini, a member of the project file:
// one key per specialty (its file id), the figure as value, in a section of the side that typed
// it ([TenderTypedTotals], [BidTypedTotals]). Every file made of the project carries that file, so
// the bid project opened from a tender file holds the tender's marks: the bidder's side reads its
// own only, and the tender's figure is the bidder's to compute. Older versions and peers pass over
// a section they do not know; nothing else of that file is touched.
//
// A mark holds while the specialty's total is the figure it notes, to the cent: a total made
// anew since (修正, a road that could not keep it) leaves the mark standing for nothing.
#include <map>
#include <optional>
#include <string>

#include "tenderloom/base/own_place.h"

namespace tl {

inline constexpr const char* kPrjInfoFile = "PrjInfo.ini";

// The marks of the side (`tenderSide`) in the PrjInfo.ini at `path` by specialty file id; none for
// a missing file. A value that is no number marks nothing.
std::map<std::string, double> ReadTypedSpecialtyTotals(const std::string& path, bool tenderSide);

// The side's mark of the specialty `fileId` in the PrjInfo.ini at `path` (below the program's
// folder `root`) set to `figure`, or taken away (none); the file is removed when the mark was all
// it held. False with the system's reason when the disk did not take it, and, `refused` naming it,
// when what stands at the file's place is not the program's file: neither read, written through
// nor removed then.
bool WriteTypedSpecialtyTotal(const std::string& path, const std::string& root, bool tenderSide,
                              const std::string& fileId, std::optional<double> figure,
                              std::string* error = nullptr, PlaceRefusal* refused = nullptr);

}  // namespace tl
