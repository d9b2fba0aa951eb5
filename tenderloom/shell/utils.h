#pragma once
// Small routines shared by the whole program: message boxes, GUIDs, rounding, amounts in
// Chinese capital numerals, GBK-aware text checks, searches in tree-list grids, dataset
// images and guarded folder clean-up.
//
// Also in use from base (not repeated here): TryStrToGUID and GUIDToString (guid.h),
// TrimDanglingLeadByte (text_codec.h: it works on GBK bytes).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/base/value.h"

namespace tl {

class AppContext;
class MHDat;
class MemTable;
class TreeList;
class TreeListNode;

// ---- Message boxes (modal; the caption is "提示" unless a caller names another) ----
void ShowInfo(IUserIO& io, const std::string& text, const std::string& caption = "提示");
Answer AskOkCancel(IUserIO& io, const std::string& text,
                   const std::string& caption = "提示");  // Ok / Cancel
Answer AskYesNoCancel(IUserIO& io, const std::string& text,
                      const std::string& caption = "提示");  // Yes / No / Cancel
Answer AskYesNo(IUserIO& io, const std::string& text,
                const std::string& caption = "提示");  // Yes / No
// Whether a command may write `path`: true when it is no file yet, or when the user answers OK
// to "文件已存在，是否覆盖 [path] 文件？". A save dialog asks nothing itself (the name it returns
// may still get its extension): the command asks once, with the name it will write.
bool ReplaceConfirmed(IUserIO& io, const std::string& path);

// ---- GUIDs ----
// Makes a new GUID into `out`; 0 (S_OK) on success, 0x80004005 (E_FAIL) when the OS random
// source cannot be read (then `out` is the null GUID).
int32_t NewGUID(TGUID& out);
// True when the 16 bytes are equal.
bool SameGUID(const TGUID& a, const TGUID& b);

// ---- Numbers ----
// `value` rounded to 10^digit with ties to even: digit -2 means two decimals, -3 three,
// 0 whole numbers, 2 hundreds. Computed in extended precision so that decimal inputs like
// 2.675 (stored a little below) round down as written.
double RoundTo(double value, int digit);
// RoundTo of value + 0.0000001 (value >= 0) or value - 0.0000001 (value < 0): exact halves
// round away from zero. RoundEps(2.675, -2) = 2.68 where RoundTo gives 2.67.
double RoundEps(double value, int digit);
// RoundTo with the decimals of the unit-of-measure table: 吨 t -> 3; 公斤 kg 米 m 平方米 平米 m2
// 立方米 立米 m3 -> 2; 个 项 台 处 套 条 块 根 株 丛 扇 樘 件 座 -> 0. Names match exactly (letter
// case counts: "T" is not "t"); any other name returns the value unchanged.
double RoundByUnitName(std::string_view unitName, double value);
// 0 when the value is the absent-value sentinel -1, else the value.
double MinusOneToZero(double value);
// Null when the value is numeric and equals -1, else a copy of it.
Value MinusOneToNull(const Value& value);
// The amount in Chinese capital numerals: 1001 -> "壹仟零壹元整", 10.05 -> "壹拾元伍分",
// -5 -> "负伍元整", 0 -> "零". The cents are those the forms show beside it (RoundedDecimalText
// of number_text.h: 1.005 -> "壹元壹分", 0.005 -> "壹分"), and "整" ends an amount without 分.
// Four-digit groups beyond 兆 are dropped; a value that is not finite gives "".
std::string MoneyToChinese(double amount);

// ---- Texts ----
// Every "'" doubled.
std::string EscapeQuotes(std::string_view text);
// `list` := the pieces between the delimiter bytes of the text's GBK form; the last piece is
// always added, also when empty (an empty text gives one empty item). A delimiter byte that is
// the trail byte of a double-byte character splits it (its lead byte alone reads as '?').
void SplitText(std::string_view text, char delimiter, std::vector<std::string>& list);
// Kind 39 (Code 39): true when every byte of the text's GBK form, upper-cased, is one of
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.$/+%" or a byte of the GBK full stop "。" (the space
// is not allowed). Any other kind, and the empty text: true.
bool IsBarcodeText(int kind, std::string_view text);

// ---- Tree-list grids ----
// Nodes are visited in tree order (pre-order from the first top-level node). Texts compare
// with ASCII letters folded to lower case and every other byte exact.
// The first node whose cell in `column` equals `text`; null when none.
TreeListNode* FindNodeByText(const TreeList& grid, size_t column, std::string_view text);
// The first node whose cell in columnA equals textA or whose cell in columnB equals textB;
// when none and `add`, a new top-level node appended at the end; else null.
TreeListNode* FindNodeByTexts(TreeList& grid, size_t columnA, size_t columnB,
                              std::string_view textA, std::string_view textB, bool add);
// The first node whose cells in all `columns` match `values` pairwise (a missing value counts
// as ""): with `exact`, equal as above; otherwise both texts fall into the same MH.dat group
// of `mh` (-1, no group, never matches). With no columns the first node matches. When none
// matches and `add`, a new top-level node appended at the end; else null.
TreeListNode* FindNodeByColumns(TreeList& grid, const std::vector<size_t>& columns,
                                const std::vector<std::string>& values, bool exact, bool add,
                                MHDat& mh);
// The MH.dat group of a name (see MHDat::GroupOf).
int MHGroupOf(MHDat& mh, std::string_view name);
// A new grid with as many plain columns as `source`; mode 3 also copies each column's
// caption and visibility. No rows.
std::unique_ptr<TreeList> CopyTreeListColumns(const TreeList& source, int mode);

// Tree-line and grid-line colour := lineColor; group-node colour := groupColor; tree lines
// dotted when lineStyle is 1, else solid; Outlook paint style when paintStyle is 1, else
// standard; highlight colour := highlightColor. Colours are 0x00BBGGRR. Views are notified.
void ApplyTreeListStyle(TreeList& grid, uint32_t lineColor, uint32_t groupColor,
                        uint32_t highlightColor, int lineStyle, int paintStyle);

// ---- Dataset images (detail packets, see docs/formats.md) ----
// Empties `table`; when `image` is not empty, loads it from the packet (field definitions
// included). False with a message when the image is not a valid packet (table left empty).
bool LoadDataSetImage(std::string_view image, MemTable& table, std::string* error = nullptr);
// The same, but always loads: an empty image is an error too.
bool StrToClientDataSet(std::string_view image, MemTable& table, std::string* error = nullptr);

// ---- Folders ----
// Deletes every file and sub-folder inside `folder` and keeps the folder. Only folders inside
// the context's program folder or cache root are touched; anything else (and a missing
// folder) gives false with a message. Never changes the process's current folder.
// `failure` (when given) names the first entry that stayed (see tl::ClearFolder).
bool ClearFolder(const AppContext& ctx, const std::string& folder, std::string* error = nullptr,
                 WalkFailure* failure = nullptr);
// Deletes `folder` with everything in it, read-only entries included. Same guard as
// ClearFolder; a folder that holds the running executable is refused as a whole.
bool DeleteFolderTree(const AppContext& ctx, const std::string& folder,
                      std::string* error = nullptr);

}  // namespace tl
