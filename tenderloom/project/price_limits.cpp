/*
 * Computes price limits by opening each specialty's section file in turn, changing its records in
 * memory and writing that table and the header back. The only grid read is the project-information
 * grid, which supplies the float percentages and is checked for required values. Specialties come
 * from a fresh pre-order walk of the tree. Any failure stops the loop at once, so earlier
 * specialties stay rewritten, and its text reaches the caller only through the optional error
 * pointer.
 */
#include "tenderloom/project/price_limits.h"

#include <vector>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// Project-information grid: column 0 the title, 1 the value, 2 the variable.
constexpr int kTitleColumn = 0, kValueColumn = 1, kVariableColumn = 2;

// Walks the rows from First by GetNext and returns the first one whose variable column matches;
// null when the grid is absent or no row matches.
const TreeListNode* InfoRow(const TProjectSession& s, std::string_view variable) {
  const TreeList* info = s.Grid("TreeList_ProjectInfo");
  if (!info) return nullptr;
  for (const TreeListNode* n = info->First(); n; n = n->GetNext())
    if (SameText(n->Text(kVariableColumn), variable)) return n;
  return nullptr;
}

// The row's value as a number; `missing` when there is no row, `bad` when it is not a number.
double InfoNumber(const TProjectSession& s, std::string_view variable, double missing, double bad) {
  // The two fallbacks let callers tell a missing row from an unreadable value. The value is
  // trimmed before parsing, so " 105 " reads as 105.
  const TreeListNode* n = InfoRow(s, variable);
  if (!n) return missing;
  double v = 0;
  return TryStrToFloat(TrimWhitespace(n->Text(kValueColumn)), v) ? v : bad;
}

// RebuildLists runs before PreOrder so the walk sees the current tree. Only level-2 nodes that
// carry specialty data are kept.
std::vector<TProjectNode*> Specialties(TProjectSession& s) {
  std::vector<TProjectNode*> out;
  s.Tree.RebuildLists();
  for (TProjectNode* n : s.Tree.PreOrder())
    if (n->level == 2 && n->specialty) out.push_back(n);
  return out;
}

// Returns false so callers can write `return Fail(...)`. A null error pointer drops the message.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// An empty file name is reported with the node's text. A header or table load failure passes on
// the file's own LastError.
bool OpenSpecialty(TProjectSession& s, TProjectNode* node, TfoSingleFile& f, std::string* error) {
  const std::string file = s.GetNodeFileName(node);
  if (file.empty())
    return Fail(error, "专业工程[" + node->text + "]的数据文件不存在");
  f.SetFileName(file);
  if (!f.ReadHeader() || !f.LoadTables()) return Fail(error, f.LastError());
  return true;
}

}  // namespace

bool ComputeBidPriceLimits(TProjectSession& s, TLimitList which, std::string* error) {
  const double up = InfoNumber(s, "Prj_BidderFloatUp", -1, -1);
  const double down = InfoNumber(s, "Prj_BidderFloatDown", -1, -1);
  for (TProjectNode* node : Specialties(s)) {
    TfoSingleFile f;
    if (!OpenSpecialty(s, node, f, error)) return false;
    // `which` picks the bill-item section or the technical-measure list, and only that table is
    // rewritten below.
    TfoFBFX& list = which == TLimitList::BillItems ? f.Section : f.UnitMeasureTec;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      FBFXRecord& r = list.GetItem(i)->Rec;
      const double x = r.LimitedPrice;
      // With no provisional price, or with neither float, both limits are cleared. Otherwise each
      // limit uses its own float alone. Example: x = 200, up = 105, down = -1 gives ControlPrice
      // 210 and ControlSumPrice -1.
      if (x == -1 || (up == -1 && down == -1)) {
        r.ControlPrice = -1;
        r.ControlSumPrice = -1;
        continue;
      }
      r.ControlPrice = up != -1 ? RoundEps(x * up / 100, -4) : -1;
      r.ControlSumPrice = down != -1 ? RoundEps(x * down / 100, -4) : -1;
    }
    // Each specialty's file is written as soon as its records change, so a later failure does not
    // undo it.
    if (!f.RewriteTable(list) || !f.WriteHeader()) return Fail(error, f.LastError());
  }
  return true;
}

bool ApplyMaterialPriceLimits(TProjectSession& s, const std::string& region, std::string* error) {
  const bool wenling = region.find("温 岭") != std::string::npos;
  const bool specsRule = region.find("黄岩") != std::string::npos ||
                         region.find("临海") != std::string::npos ||
                         region.find("天  台  县") != std::string::npos;
  // Other editions have no material limits; their files stay as they are.
  if (!wenling && !specsRule) return true;
  // A missing row gives -1, meaning no limit. A value that is not a number counts as 0, which
  // yields limits of 0.
  const double up = InfoNumber(s, "Prj_CLFloatUP", -1, 0);
  const double down = InfoNumber(s, "Prj_CLFloatDown", -1, 0);
  const int digits = wenling ? -4 : -2;
  for (TProjectNode* node : Specialties(s)) {
    TfoSingleFile f;
    if (!OpenSpecialty(s, node, f, error)) return false;
    for (int32_t i = 0; i < f.UnitC.GetCount(); ++i) {
      RCJUnitRecord& r = f.UnitC.GetItem(i)->Rec;
      double base = 0;
      // The base price is the record's Sbz text. Text that does not parse counts as 0, and a base
      // of -1 clears both limits. Example: base 100 and up 110 give LimitPrice 110.
      if (!TryStrToFloat(TrimWhitespace(r.Sbz), base)) base = 0;
      bool lowerCleared = false;
      if (up == -1) r.LimitPrice = -1;
      // The lower-limit clear is applied after the branches below. For 温岭 it sets SumPrice to -1;
      // for the others it empties Specs.
      if (down == -1) lowerCleared = true;
      if (base == -1) {
        r.LimitPrice = -1;
        lowerCleared = true;
      } else {
        if (up != -1) {
          r.LimitPrice = RoundEps(base * up / 100, digits);
          r.Review = true;
        }
        if (down != -1) {
          const double lower = RoundEps(base * down / 100, digits);
          if (wenling)
            r.SumPrice = lower;
          else
            r.Specs = FloatToStr(lower);
          r.Review = true;
        }
      }
      if (lowerCleared) {
        if (wenling)
          r.SumPrice = -1;
        else
          r.Specs.clear();
      }
    }
    if (!f.RewriteTable(f.UnitC) || !f.WriteHeader()) return Fail(error, f.LastError());
  }
  return true;
}

bool BidderFloatsFilled(TProjectSession& s, IUserIO& io, const std::string& region) {
  const TreeList* info = s.Grid("TreeList_ProjectInfo");
  if (!info) return true;
  const bool materials =
      region.find("黄岩") != std::string::npos || region.find("临海") != std::string::npos;
  for (const TreeListNode* n = info->First(); n; n = n->GetNext()) {
    const std::string v = n->Text(kVariableColumn);
    const bool required = v == "Prj_BidderFloatUp" || v == "Prj_BidderFloatdown" ||
                          v == "Prj_BidderFloatDown" ||
                          (materials && (v == "Prj_CLFloatDown" || v == "Prj_CLFloatUP"));
    // Only the first empty required row is reported. A whitespace-only value counts as empty. The
    // material floats are required only when the region names 黄岩 or 临海.
    if (required && TrimWhitespace(n->Text(kValueColumn)).empty()) {
      io.Inform("必须填写[" + n->Text(kTitleColumn) + "]！", "提示", MsgKind::Warning);
      return false;
    }
  }
  return true;
}

}  // namespace tl
