#pragma once
// The in-memory tables the interchange import copies the library's tables into: their field
// lists (the library fills them by field name, letter case ignored, and every field must be a
// column of the library's table), the routine that gives a table its fields, and the check that
// reports texts the import would have to cut.
#include <cstdint>
#include <span>
#include <string>

#include "tenderloom/base/mem_table.h"

namespace tl {

struct TTextWidthReport;

struct TExteriorField {
  const char* name;
  FieldType type;
  int size = 0;    // declared width of a text field
  int target = 0;  // GBK bytes of the record field it is imported into (0: not a text we keep)
};

using TExteriorTableDef = std::span<const TExteriorField>;

// Field lists, by the library table they are filled from.
namespace exterior_tables {
extern const TExteriorTableDef Single_FetchFee;
extern const TExteriorTableDef Single_Fbfx;
extern const TExteriorTableDef Single_Jscs;
extern const TExteriorTableDef Single_Zlje;
extern const TExteriorTableDef Single_Clzg;
extern const TExteriorTableDef Single_Gczg;
extern const TExteriorTableDef Single_Qtxm;
extern const TExteriorTableDef Single_Jrg;
extern const TExteriorTableDef Single_Gr;
extern const TExteriorTableDef Single_Cl;
extern const TExteriorTableDef Single_Jx;
extern const TExteriorTableDef Single_Zcb;
extern const TExteriorTableDef Single_Zzcs;
extern const TExteriorTableDef ProjectInfo;
extern const TExteriorTableDef Project_AWHL;
extern const TExteriorTableDef SubItems;      // Single_Fbfx_Zmrcj, Single_Jscs_Zmrcj
extern const TExteriorTableDef MonomialList;  // Monomial
extern const TExteriorTableDef SingleList;    // Single
}  // namespace exterior_tables

// Removes the table's fields and rows and gives it the fields of `def` in order. Returns the
// number of fields made.
int32_t CreateFieldsFromDefs(MemTable& table, TExteriorTableDef def);

// Adds a line to `report` for every text of the table longer than the record field it is
// imported into (the import engine cuts it there). `table` names the table in the lines.
void ReportLongTexts(const MemTable& data, TExteriorTableDef def, const std::string& table,
                     TTextWidthReport& report);

}  // namespace tl
