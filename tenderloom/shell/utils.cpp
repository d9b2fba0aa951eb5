/*
 * Small shared routines that wrap the user-IO interface, GUID creation, rounding, capital-numeral
 * amounts, GBK-aware text splitting and checks, tree-list searches, dataset-image loading and
 * guarded folder deletion. Most are self-contained. The folder routines first resolve which
 * managed root (program folder or cache root) holds the target and pass that root on to the
 * files.h routines of the same name as their bound.
 */
#include "tenderloom/shell/utils.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/interface.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/mh_dat.h"

namespace tl {

// ---- Message boxes ----

void ShowInfo(IUserIO& io, const std::string& text, const std::string& caption) {
  io.Inform(text, caption, MsgKind::Info);
}

Answer AskOkCancel(IUserIO& io, const std::string& text, const std::string& caption) {
  return io.AskOkCancel(text, caption) ? Answer::Ok : Answer::Cancel;
}

bool ReplaceConfirmed(IUserIO& io, const std::string& path) {
  std::error_code ec;
  // exists reports false when it cannot check the path either, so an unreadable path is treated as
  // new and no question is asked.
  return !std::filesystem::exists(path, ec) ||
         io.AskOkCancel("文件已存在，是否覆盖 [" + path + "] 文件？", "提示");
}

Answer AskYesNoCancel(IUserIO& io, const std::string& text, const std::string& caption) {
  return io.AskYesNoCancel(text, caption);
}

Answer AskYesNo(IUserIO& io, const std::string& text, const std::string& caption) {
  return io.AskYesNo(text, caption) ? Answer::Yes : Answer::No;
}

// ---- GUIDs ----

int32_t NewGUID(TGUID& out) {
  try {
    out = NewGUID();
    return 0;
  } catch (const std::exception&) {
    // The throwing overload's failure becomes the null GUID plus an error code, so callers never
    // see the exception.
    out = TGUID{};
    return int32_t(0x80004005);
  }
}

bool SameGUID(const TGUID& a, const TGUID& b) {
  return a == b;
}

// ---- Numbers ----

double RoundTo(double value, int digit) {
  if (!std::isfinite(value)) return value;
  // Extended precision keeps 2.675 * 100 below 267.5, as the decimal input intends.
  long double v = value;
  long double factor = 1.0L;
  // factor is 10^|digit|, built by repeated multiplication: digit -2 and digit 2 both give 100.
  for (int i = 0; i < std::abs(digit); ++i) factor *= 10.0L;
  long double r;
  // Negative digits scale up, round and scale back: RoundTo(2.675, -2) makes about 267.4999,
  // rounds to 267 and gives 2.67. Positive digits scale down: RoundTo(1250, 2) makes 12.5, which
  // ties to even as 12, giving 1200.
  if (digit < 0)
    r = std::nearbyint(v * factor) / factor;  // ties to even (default rounding mode)
  else
    r = std::nearbyint(v / factor) * factor;
  return double(r);
}

double RoundEps(double value, int digit) {
  // The nudge breaks exact ties away from zero: RoundEps(-2.5, 0) rounds -2.5000001 to -3, where
  // RoundTo(-2.5, 0) gives -2.
  return RoundTo(value >= 0 ? value + 0.0000001 : value - 0.0000001, digit);
}

double RoundByUnitName(std::string_view unitName, double value) {
  struct Row {
    const char* unit;
    int digit;
  };
  static constexpr Row kTable[] = {
      {"吨", -3},   {"t", -3},  {"公斤", -2},   {"kg", -2},   {"米", -2}, {"m", -2}, {"平方米", -2},
      {"平米", -2}, {"m2", -2}, {"立方米", -2}, {"立米", -2}, {"m3", -2}, {"个", 0}, {"项", 0},
      {"台", 0},    {"处", 0},  {"套", 0},      {"条", 0},    {"块", 0},  {"根", 0}, {"株", 0},
      {"丛", 0},    {"扇", 0},  {"樘", 0},      {"件", 0},    {"座", 0},
  };
  // First exact match wins; the comparison is byte for byte, with no trimming or case folding.
  for (const Row& row : kTable)
    if (unitName == row.unit) return RoundTo(value, row.digit);
  return value;
}

double MinusOneToZero(double value) {
  return value == -1.0 ? 0.0 : value;
}

Value MinusOneToNull(const Value& value) {
  double d = 0;
  // Only a numeric value that converts to exactly -1 becomes null; text "-1" or -1.0001 is
  // returned as is.
  if (value.IsNumeric() && value.TryAsDouble(d) && d == -1.0) return Value::Null();
  return value;
}

std::string MoneyToChinese(double amount) {
  static const char* const kNum[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  static const char* const kPos[] = {"", "拾", "佰", "仟"};
  static const char* const kGroup[] = {"", "万", "亿", "兆"};
  static const char* const kDec[] = {"角", "分", "厘"};
  if (!std::isfinite(amount)) return "";

  // The cents every form shows for this amount (1.005 -> "1.01"): the words never name other
  // cents than the figures beside them.
  std::string s = RoundedDecimalText(amount, 2);
  // Zero after rounding, e.g. 0.004, gives the bare "零" with no 元 or 整.
  if (s == "0.00") return "零";
  const bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  const size_t dot = s.find('.');
  const std::string intPart = s.substr(0, dot);
  const std::string decPart = dot == std::string::npos ? "" : s.substr(dot + 1);

  std::string result;
  // Starting true means zeros at the low end (the units of 1000) add no 零, and a run of zeros adds
  // a single 零 only when a non-zero digit lies to its right.
  bool lastZero = true;  // carries over from group to group
  // Number of four-digit groups, counted from the right: "123456" gives 2.
  const size_t groups = (intPart.size() + 3) / 4;
  for (size_t j = 0; j < groups; ++j) {
    std::string group;
    // Digits go right to left inside a group; k is the digit's position 1 to 4, picking the 拾/佰/仟
    // suffix. For 1001 the group builds 壹, 零壹, then 壹仟零壹.
    for (size_t k = 1; k <= 4; ++k) {
      const size_t digitsFromRight = j * 4 + k;
      if (digitsFromRight > intPart.size()) break;
      const int d = intPart[intPart.size() - digitsFromRight] - '0';
      if (d == 0) {
        // A zero in the group's lowest position never adds 零, since the group's suffix (万, 亿) or 元
        // follows it directly.
        if (!lastZero && k != 1) group = "零" + group;
        lastZero = true;
      } else {
        group = std::string(kNum[d]) + kPos[k - 1] + group;
        lastZero = false;
      }
    }
    if (group.empty()) {
      // An all-zero group between non-zero ones adds at most one 零: 100000001 keeps "零壹" from the
      // low group and becomes "壹亿零壹".
      if (!result.empty() && result.rfind("零", 0) != 0) result = "零" + result;
    } else if (j < 4) {
      result = group + kGroup[j] + result;
    }
  }
  // 元 is written only when the integer part produced words; 0.05 goes straight to the cents.
  if (!result.empty()) result += "元";
  for (size_t i = 0; i < decPart.size() && i < 3; ++i) {
    // Each shown decimal digit adds a numeral and its unit, zeros included; those 零角 / 零分 pieces
    // are cut below.
    result += kNum[decPart[i] - '0'];
    result += kDec[i];
  }
  if (result.empty()) result = "零";
  if (result.rfind("点", 0) == 0) result = "零" + result;
  if (negative) result = "负" + result;
  // Trace for 1001: 壹仟零壹元零角零分, then 整 since the last decimal is 0, then the cuts leave 壹仟零壹元整. For
  // 0.05: 零角伍分 without 整, then 伍分.
  if (decPart.back() == '0') result += "整";  // no 分 among the cents shown
  // Each cut removes only the first occurrence of its text.
  for (const char* cut : {"零分", "零角"}) {
    size_t p = result.find(cut);
    if (p != std::string::npos) result.erase(p, std::strlen(cut));
  }
  return result;
}

// ---- Texts ----

std::string EscapeQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // Each single quote is written twice, so "it's" becomes "it''s".
    if (c == '\'') out += '\'';
  }
  return out;
}

void SplitText(std::string_view text, char delimiter, std::vector<std::string>& list) {
  list.clear();
  auto split = [&](std::string_view bytes, bool gbk) {
    size_t start = 0;
    for (;;) {
      const size_t p = bytes.find(delimiter, start);
      const std::string_view piece =
          bytes.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
      list.push_back(gbk ? GbkToUtf8(piece) : std::string(piece));
      if (p == std::string_view::npos) return;
      start = p + 1;
    }
  };
  // The split is by the bytes of the (GBK) text, so a delimiter byte that is the
  // trail byte of a double-byte character (| is the trail of 亅, 81 7C) splits that character
  // too, leaving half of it, which reads as '?'. When no double-byte character holds the
  // delimiter byte, the pieces are those of the UTF-8 text itself (characters GBK lacks then
  // survive the split).
  const std::string gbk = Utf8ToGbk(text);
  const unsigned char d = static_cast<unsigned char>(delimiter);
  // A delimiter byte of 0x80 or more could be part of any double-byte character, so such a
  // delimiter always splits the GBK form.
  bool inside = d >= 0x80;
  for (size_t i = 0; i < gbk.size() && !inside;) {
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    // A lead byte in the last position has no trail byte and is stepped over as a single byte.
    if (IsGbkLeadByte(c) && i + 1 < gbk.size()) {
      inside = c == d || static_cast<unsigned char>(gbk[i + 1]) == d;
      i += 2;
    } else {
      ++i;
    }
  }
  // In the GBK route each piece is converted back to UTF-8; in the other route pieces are slices
  // of the input, so "a|b|" gives "a", "b" and "".
  if (inside)
    split(gbk, true);
  else
    split(text, false);
}

bool IsBarcodeText(int kind, std::string_view text) {
  // Only kind 39 is checked; every other kind accepts any text.
  if (kind != 39) return true;
  // The Code 39 set, plus the two bytes of the GBK full stop.
  static const std::string kSet =
      std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.$/+%") + "\xA1\xA3";
  const std::string gbk = AsciiUpper(Utf8ToGbk(text));
  // Bytes are checked one at a time against the set, not as characters. An empty text has no bytes
  // and passes.
  for (char c : gbk)
    if (kSet.find(c) == std::string::npos) return false;
  return true;
}

// ---- Tree-list grids ----

TreeListNode* FindNodeByText(const TreeList& grid, size_t column, std::string_view text) {
  // Pre-order means a matching child is found before a matching later sibling of its parent.
  for (TreeListNode* node : grid.PreOrder())
    if (SameText(node->Text(column), text)) return node;
  return nullptr;
}

TreeListNode* FindNodeByTexts(TreeList& grid, size_t columnA, size_t columnB,
                              std::string_view textA, std::string_view textB, bool add) {
  for (TreeListNode* node : grid.PreOrder())
    if (SameText(node->Text(columnA), textA) || SameText(node->Text(columnB), textB)) return node;
  // The added node is an empty top-level node; the caller fills its cells.
  return add ? grid.AddTop() : nullptr;
}

int MHGroupOf(MHDat& mh, std::string_view name) {
  return mh.GroupOf(name);
}

TreeListNode* FindNodeByColumns(TreeList& grid, const std::vector<size_t>& columns,
                                const std::vector<std::string>& values, bool exact, bool add,
                                MHDat& mh) {
  for (TreeListNode* node : grid.PreOrder()) {
    bool all = true;
    for (size_t i = 0; i < columns.size() && all; ++i) {
      const std::string cell = node->Text(columns[i]);
      const std::string_view value = i < values.size() ? std::string_view(values[i]) : "";
      if (exact) {
        all = SameText(cell, value);
      } else {
        // Both texts are looked up in the group table on each comparison; a cell with no group
        // (-1) fails even when the value also has none.
        const int g = mh.GroupOf(cell);
        all = g != -1 && g == mh.GroupOf(value);
      }
    }
    if (all) return node;
  }
  return add ? grid.AddTop() : nullptr;
}

std::unique_ptr<TreeList> CopyTreeListColumns(const TreeList& source, int mode) {
  auto copy = std::make_unique<TreeList>();
  for (size_t i = 0; i < source.ColumnCount(); ++i) {
    TreeListColumn col;
    // Any other mode yields default-constructed columns, only matching the source's count.
    if (mode == 3) {
      col.caption = source.Column(i).caption;
      col.visible = source.Column(i).visible;
    }
    copy->AddColumn(col);
  }
  return copy;
}

void ApplyTreeListStyle(TreeList& grid, uint32_t lineColor, uint32_t groupColor,
                        uint32_t highlightColor, int lineStyle, int paintStyle) {
  TreeListAppearance& a = grid.appearance;
  a.treeLineColor = lineColor;
  a.gridLineColor = lineColor;
  a.groupNodeColor = groupColor;
  // Any style value other than 1 falls back to 0.
  a.treeLineStyle = lineStyle == 1 ? 1 : 0;
  a.paintStyle = paintStyle == 1 ? 1 : 0;
  a.highlightColor = highlightColor;
  grid.AppearanceUpdated();
}

// ---- Dataset images ----

bool LoadDataSetImage(std::string_view image, MemTable& table, std::string* error) {
  table.Clear();
  // An empty image is a valid "no data" here and leaves the table empty.
  if (image.empty()) return true;
  return DecodeDetailPacket(image, table, error);
}

bool StrToClientDataSet(std::string_view image, MemTable& table, std::string* error) {
  table.Clear();
  if (image.empty()) {
    if (error) *error = "数据包为空";
    return false;
  }
  return DecodeDetailPacket(image, table, error);
}

// ---- Folders ----

namespace {

// The managed root that holds `folder`: the program folder or the cache root.
const std::string* ManagedRootOf(const AppContext& ctx, const std::string& folder) {
  // The program folder is tried first, so a folder inside both roots is bounded by the program
  // folder.
  if (IsInsideFolder(folder, ctx.AppPath())) return &ctx.AppPath();
  if (IsInsideFolder(folder, ctx.CacheRoot())) return &ctx.CacheRoot();
  return nullptr;
}

bool CheckFolder(const AppContext& ctx, const std::string& folder, const std::string*& root,
                 std::string* error) {
  // root points into the context and stays valid only as long as ctx does.
  root = ManagedRootOf(ctx, folder);
  if (!root) {
    if (error) *error = "拒绝删除程序文件夹以外的内容: " + folder;
    return false;
  }
  std::error_code ec;
  // The root check runs first, so a folder outside the managed roots gets the refusal message even
  // when it does not exist.
  if (!std::filesystem::is_directory(folder, ec)) {
    if (error) *error = "文件夹不存在: " + folder;
    return false;
  }
  return true;
}

std::string ExecutablePath() {
  std::error_code ec;
  // Reads the Linux /proc link to the running binary; any error gives an empty path.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace

bool ClearFolder(const AppContext& ctx, const std::string& folder, std::string* error,
                 WalkFailure* failure) {
  const std::string* root = nullptr;
  if (!CheckFolder(ctx, folder, root, error)) return false;
  // The qualified call reaches the files.h overload, which gets the managed root as its bound.
  return tl::ClearFolder(folder, *root, error, failure);
}

bool DeleteFolderTree(const AppContext& ctx, const std::string& folder, std::string* error) {
  const std::string* root = nullptr;
  if (!CheckFolder(ctx, folder, root, error)) return false;
  const std::string exe = ExecutablePath();
  // When the executable path cannot be read the running-program guard is skipped and deletion goes
  // ahead.
  if (!exe.empty() && IsInsideFolder(exe, folder)) {
    if (error) *error = "文件夹中有正在运行的程序，不能删除: " + folder;
    return false;
  }
  return tl::DeleteFolderTree(folder, *root, error);
}

}  // namespace tl
