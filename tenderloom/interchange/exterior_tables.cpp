/*
 * Declares, for each library table, the columns its in-memory copy gets: a name, a type, the
 * declared width of texts and the width of the record field the import keeps the text in. The
 * exterior_tables spans view these arrays. A source gives a table its columns with
 * CreateFieldsFromDefs, lets the library fill it, then passes the same span to ReportLongTexts.
 * That routine checks each text of a column with a positive target against that target; columns
 * with target 0 are never reported.
 */
#include "tenderloom/interchange/exterior_tables.h"

#include "tenderloom/interchange/data_publish.h"

namespace tl {

namespace {

// One-letter type aliases keep the field rows short; within this file they are used only inside
// these arrays.
constexpr FieldType I = FieldType::Integer;
constexpr FieldType S = FieldType::String;
constexpr FieldType F = FieldType::Float;
constexpr FieldType B = FieldType::Boolean;

// Record widths the import engine cuts texts to (GBK bytes). The tables' own widths are those of
// the library's temporary database, which carry every text a project's fields hold.
constexpr int kCode64 = 64, kName255 = 255, kMark30 = 30, kUnit20 = 20, kRem100 = 100;

// Text fields without a fourth value, such as Uid, have target 0 and are never checked. Numeric
// fields get size 0, which CreateFieldsFromDefs would not pass on anyway.
const TExteriorField kFetchFee[] = {{"Handle", I},
                                    {"Uid", S, 38},
                                    {"xh", S, 64, kCode64},
                                    {"mc", S, 255, kName255},
                                    {"dm", S, 30, kMark30},
                                    {"jsjs", S, 255, 255},
                                    {"fl", F},
                                    {"je", F},
                                    {"bz", S, 255, 255}};

// Djsx and Djxx must stay the last two entries, because Single_Jscs drops exactly the last two
// fields of this array. Xmmc and xmtz are declared 2047 wide but are checked against 2048.
const TExteriorField kFbfx[] = {{"Handle", I},
                                {"UID", S, 38},
                                {"Xh", S, 64},
                                {"Tx", S, 30, 10},
                                {"bj", B},
                                {"Lx", I},
                                {"Xmbm", S, 30, 20},
                                {"Xmmc", S, 2047, 2048},
                                {"xmtz", S, 2047, 2048},
                                {"dw", S, 20, kUnit20},
                                {"gcl", F},
                                {"dj", F},
                                {"Hj", F},
                                {"zdj", F},
                                {"Dj_rgf", F},
                                {"Dj_clf", F},
                                {"Dj_jxf", F},
                                {"Dj_glf", F},
                                {"Dj_lr", F},
                                {"Dj_fxf", F},
                                {"rgf", F},
                                {"jxf", F},
                                {"bz", S, 255, kRem100},
                                {"Djsx", F},
                                {"Djxx", F}};

const TExteriorField kZlje[] = {
    {"Handle", I},          {"uid", S, 38}, {"xh", S, 64, kCode64}, {"xmmc", S, 255, kName255},
    {"dw", S, 20, kUnit20}, {"je", F},      {"bz", S, 255, kRem100}};

// ggxx carries no target here, so its texts are not reported for this table.
const TExteriorField kClzg[] = {{"Handle", I},
                                {"uid", S, 38},
                                {"xh", S, 64, kCode64},
                                {"mc", S, 255, kName255},
                                {"ggxx", S, 100},
                                {"dw", S, 20, kUnit20},
                                {"dj", F},
                                {"bz", S, 255, kRem100}};

const TExteriorField kGczg[] = {
    {"Handle", I},       {"uid", S, 38}, {"xh", S, 64, kCode64}, {"mc", S, 255, kName255},
    {"nr", S, 255, 255}, {"dj", F},      {"bz", S, 255, kRem100}};

const TExteriorField kQtxm[] = {{"Handle", I},
                                {"uid", S, 38},
                                {"xh", S, 64, kCode64},
                                {"fydm", S, 30, kMark30},
                                {"xmmc", S, 255, kName255},
                                {"dw", S, 20, kUnit20},
                                {"je", F},
                                {"bz", S, 255, kRem100}};

const TExteriorField kJrg[] = {{"Handle", I},
                               {"uid", S, 38},
                               {"xh", S, 64, kCode64},
                               {"lx", S, 30, kMark30},
                               {"mc", S, 255, kName255},
                               {"dw", S, 20, kUnit20},
                               {"sl", F},
                               {"dj", F},
                               {"hj", F}};

// The lower-case handle is matched by the library without regard to case. Here the code column bm,
// not xh, is checked against kCode64, and dw is checked against 10 rather than kUnit20.
const TExteriorField kGr[] = {{"handle", I},
                              {"uid", S, 38},
                              {"xh", S, 64},
                              {"bm", S, 64, kCode64},
                              {"mc", S, 255, kName255},
                              {"dw", S, 20, 10},
                              {"sl", F},
                              {"dj", F},
                              {"hj", F}};

// bj is a text column here, checked against 10, while kFbfx declares a column of the same name as
// Boolean.
const TExteriorField kCl[] = {{"Handle", I},
                              {"uid", S, 38},
                              {"xh", S, 64},
                              {"bj", S, 30, 10},
                              {"bm", S, 64, kCode64},
                              {"mc", S, 255, kName255},
                              {"ggxx", S, 100, 100},
                              {"dw", S, 20, 10},
                              {"sl", F},
                              {"dj", F},
                              {"hj", F},
                              {"bz", S, 255, kRem100}};

const TExteriorField kJx[] = {{"Handle", I},
                              {"uid", S, 38},
                              {"xh", S, 64},
                              {"bm", S, 64, kCode64},
                              {"mc", S, 255, kName255},
                              {"dw", S, 20, 10},
                              {"sl", F},
                              {"dj", F},
                              {"hj", F}};

const TExteriorField kZcb[] = {{"Handle", I},
                               {"uid", S, 38},
                               {"xh", S, 64, kCode64},
                               {"mc", S, 255, kName255},
                               {"xmjz", F},
                               {"fwnr", S, 255, 255},
                               {"fl", F},
                               {"je", F},
                               {"dm", S, 30, kMark30}};

// No column of this table has a target, so ReportLongTexts adds nothing for Single_Zzcs.
const TExteriorField kZzcs[] = {{"Handle", I},    {"uid", S, 38},   {"xh", S, 64}, {"lx", S, 30},
                                {"xmmc", S, 255}, {"jsjs", S, 100}, {"fl", F},     {"je", F}};

// MC is declared 255 wide but checked against the code width 64; Nr is checked against the name
// width 255.
const TExteriorField kProjectInfo[] = {{"Handle", I},           {"UID", S, 38},
                                       {"MC", S, 255, kCode64}, {"Nr", S, 255, kName255},
                                       {"Dm", S, 30, kMark30},  {"bz", S, 255, 255}};

const TExteriorField kAwhl[] = {{"Handle", I},
                                {"UID", S, 38},
                                {"Xh", S, 64, kCode64},
                                {"MC", S, 255, kName255},
                                {"Dw", S, 20, kUnit20},
                                {"Dm", S, 30, kMark30},
                                {"SL", F},
                                {"Dj", F},
                                {"Hj", F},
                                {"bz", S, 255, kRem100}};

// The three lists from here on have no targets. import_exterior.cpp fills them directly and reads
// their Handle column, and from SingleList also the integer lx column.
const TExteriorField kSubItems[] = {{"Handle", I},   {"Uid", S, 38},    {"xh", S, 64}, {"lx", I},
                                    {"xmbm", S, 255}, {"xmmc", S, 2047}, {"dw", S, 50}, {"gcl", F},
                                    {"dj", F},       {"hj", F},         {"bz", S, 255}};

const TExteriorField kMonomialList[] = {
    {"Handle", I}, {"uid", S, 38}, {"MC", S, 255}, {"JE", F}, {"bz", S, 255}};

const TExteriorField kSingleList[] = {{"Handle", I},  {"Uid", S, 38}, {"lx", I},
                                      {"mc", S, 255}, {"je", F},      {"bz", S, 255}};

}  // namespace

namespace exterior_tables {
// Each def is a span over one of the arrays above. exterior_source.cpp keeps their addresses, not
// copies, and dereferences them only when Prepare runs.
const TExteriorTableDef Single_FetchFee{kFetchFee};
const TExteriorTableDef Single_Fbfx{kFbfx};
// The technical-measure table has the bill items' fields without the two control prices.
const TExteriorTableDef Single_Jscs{kFbfx, std::size(kFbfx) - 2};
const TExteriorTableDef Single_Zlje{kZlje};
const TExteriorTableDef Single_Clzg{kClzg};
const TExteriorTableDef Single_Gczg{kGczg};
const TExteriorTableDef Single_Qtxm{kQtxm};
const TExteriorTableDef Single_Jrg{kJrg};
const TExteriorTableDef Single_Gr{kGr};
const TExteriorTableDef Single_Cl{kCl};
const TExteriorTableDef Single_Jx{kJx};
const TExteriorTableDef Single_Zcb{kZcb};
const TExteriorTableDef Single_Zzcs{kZzcs};
const TExteriorTableDef ProjectInfo{kProjectInfo};
const TExteriorTableDef Project_AWHL{kAwhl};
const TExteriorTableDef SubItems{kSubItems};
const TExteriorTableDef MonomialList{kMonomialList};
const TExteriorTableDef SingleList{kSingleList};
}  // namespace exterior_tables

// The size argument is passed only for String fields and is 0 otherwise. The result always equals
// def.size(); an empty def leaves the table with no fields and returns 0.
int32_t CreateFieldsFromDefs(MemTable& table, TExteriorTableDef def) {
  table.ClearFields();
  int32_t count = 0;
  for (const TExteriorField& f : def) {
    table.AddField(f.name, f.type, f.type == FieldType::String ? f.size : 0);
    ++count;
  }
  return count;
}

// Each column with a positive target is looked up by name in the filled table and skipped if
// absent. Then every row's value is checked, but only text values reach the report.
void ReportLongTexts(const MemTable& data, TExteriorTableDef def, const std::string& table,
                     TTextWidthReport& report) {
  for (const TExteriorField& f : def) {
    if (f.target <= 0) continue;
    const int i = data.FieldIndex(f.name);
    if (i < 0) continue;
    // The outer loop runs per field, so a table's lines come grouped by column first and then by
    // row.
    for (size_t row = 0; row < data.RowCount(); ++row) {
      const Value& v = data.Get(row, i);
      // Rows are passed 1-based, so the first row appears as 1. Whether the text is too long is
      // decided by report.Check against f.target.
      if (v.IsText()) report.Check(table, int(row + 1), f.name, v.AsText(), f.target);
    }
  }
}

}  // namespace tl
