#pragma once
// How a number cell reads as text, by its number format: as a number in the program's general
// format, or, for a format that shows a date or a time, as 2024-01-31, 08:30:00 or
// 2024-01-31 08:30:00. Shared by the .xls and the .xlsx reader so both give the same text.
#include <string>
#include <string_view>

namespace tl::excel {

enum class NumberKind { Number, Date, Time, DateTime };

// The kind a number format shows: by its format code when the workbook gives one, else by the
// built-in format number (the dates and times of Excel's built-in formats, among them the
// Chinese ones 27-36 and 50-58).
NumberKind KindOfFormat(int builtinId, std::string_view code, bool hasCode);

// The cell text of a number. Dates count days from 1899-12-30 (from 1904-01-01 in a workbook
// using the 1904 date system); a date outside the years 1900-9999 reads as a number.
std::string NumberText(double value, NumberKind kind, bool date1904);

}  // namespace tl::excel
