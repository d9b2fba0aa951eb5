#pragma once
// The table readers of the interchange import: each walks one in-memory table that an exterior
// source (exterior_source.h) filled from the library's reader, and answers the import engine's
// row interface of that table from the table's columns.
//
// Promises:
//  - A reader stands on the first row when made; `Next` moves one row on (never past the end),
//    then calls the progress callback, then hands back itself or null after the last row.
//  - Getters read the column of the current row by name (letter case ignored). A null value
//    answers the absent value: -1 for numbers, the empty text, False. A column the table does
//    not have also answers the absent value: the readers never ask a table for a column it
//    lacks (the labour, day-work and service-fee tables have no remark column, the measure
//    table no control prices).
//  - A text in a number column that does not parse answers -1.
//  - `GetGUID` parses the "uid" column as a braced GUID; a missing or malformed one gives a new
//    GUID at every call.
//  - The bill-item code read as a non-national-standard number (`GetGuoCode`) is -1 when the
//    code is not all digits or its number does not fit 32 bits (twelve-digit national codes are
//    common), instead of failing the table.
//  - Setters do nothing.
//  - A reader shares its table: it stays valid after its source is gone. The sub-item reader of
//    a bill item or measure has a table of its own, so asking the next row's sub-items does not
//    change a sub-item reader handed out before.
#include <memory>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/import/source_intf.h"
#include "xchgio/xchgio_api.h"

namespace tl {

enum class TExteriorReaderKind {
  ProjectInfo,        // TProjectInfoReader, IFetchFeeRow
  Project_A,          // TProject_AReader, IOrganiseMeasureRow
  Single_FetchFee,    // TSingle_FetchFeeReader, IFetchFeeRow
  Single_FBFX,        // TSingle_FBFXReader, IFBFXRowEx (needs the library's reader)
  Single_JSCS,        // TSingle_JSCSReader, IFBFXRowEx (needs the library's reader)
  Single_Qtxm,        // TSingle_QtxmReader, IOOUnitRow
  Single_Zlje,        // TSingle_ZljeReader, IOOUnitRow
  Single_Clzg,        // TSingle_ClzgReader, IOOUnitRow
  Single_Gczg,        // TSingle_GczgReader, IOOUnitRow
  Single_Jrg,         // TSingle_JrgReader, IOOUnitRow
  Single_Zcb,         // TSingle_ZcbReader, IOOUnitRow
  Single_Gr,          // TSingle_GrReader, IRCJUnitRow
  Single_Cl,          // TSingle_ClReader, IRCJUnitRow
  Single_Jx,          // TSingle_JxReader, IRCJUnitRow
  Single_Fbfx_zmrcj,  // TSingle_Fbfx_zmrcjReader, ISubRCJRow
  Single_Jscs_zmrcj,  // TSingle_Jscs_zmrcjReader, ISubRCJRow
  Single_Zzcs,        // TSingle_ZzcsReader, IOrganiseMeasureRow
};

// A reader of `kind` over `table`, standing on its first row; null when the table is empty.
// `singleHandle` is kept (no operation uses it); `exterior` is needed by the bill-item and
// measure readers for their sub-items (a library failure there throws std::runtime_error with
// the library's text).
// `withoutBidder`: the file was written without the bidder's data, so the prices, rates and
// amounts such a file leaves out are absent rather than empty. Every reader answers
// ISourceColumns: the columns of its table's assign the rows have no value for (a column the
// table does not have, or one the file left out) keep what the project holds.
IPtr<ISourceReader> MakeExteriorReader(TExteriorReaderKind kind, std::shared_ptr<MemTable> table,
                                       int32_t singleHandle = 0,
                                       IPtr<I_Exterior_1_0> exterior = nullptr,
                                       bool withoutBidder = false);

// The library's text for its last failed operation (empty when it gives none).
std::string ExteriorErrorText(I_Exterior_1_0& exterior);

}  // namespace tl
