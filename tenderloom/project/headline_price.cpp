#include "tenderloom/project/headline_price.h"

#include <cmath>
#include <string_view>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"

namespace tl {

namespace {

constexpr const char* kInfoGrid = "TreeList_ProjectInfo";
constexpr const char* kSummaryGrid = "TreeList_WorkPrjInfo";
// The columns the required-information check reads: side mark, title, value.
constexpr int kSideColumn = 4;
constexpr int kTitleColumn = 0;
constexpr int kValueColumn = 1;

std::string Cell(const TreeListNode* n, int col) {
  return (n && col >= 0) ? n->Text(size_t(col)) : std::string();
}

bool ParseMoney(const std::string& text, double& v) {
  return !text.empty() && TryStrToFloat(text, v) && std::isfinite(v);
}

// The summary's 工程总价: its title and value when it holds a computed number.
void ReadSummaryTotal(TProjectSession& s, THeadlinePrice& p) {
  p.totalTitle = "工程总价";
  TreeList* sum = s.Grid(kSummaryGrid);
  if (!sum) return;
  const int var = FeeColumnOf(s, kSummaryGrid, &FetchFeeColumns::VariableColumn);
  const int total = FeeColumnOf(s, kSummaryGrid, &FetchFeeColumns::TotalColumn);
  const int name = FeeColumnOf(s, kSummaryGrid, &FetchFeeColumns::ContentColumn);
  const TreeListNode* row = FindRowByCell(*sum, var, "Prj_Sum_Total");
  if (!row) return;
  if (const std::string title = TrimControlsAndSpaces(Cell(row, name)); !title.empty())
    p.totalTitle = title;
  double v;
  if (ParseMoney(TrimControlsAndSpaces(Cell(row, total)), v) && RoundMoney(v) != 0) {
    p.hasTotal = true;
    p.total = v;
  }
}

// The first required row of the session's side left blank; null when none.
TreeListNode* FirstBlankRequiredRow(const TProjectSession& s, const TreeList& info) {
  const char* mark = s.TenderSide() ? "招标" : "投标";
  for (TreeListNode* n : info.PreOrder())
    if (Cell(n, kSideColumn) == mark && TrimControlsAndSpaces(Cell(n, kValueColumn)).empty())
      return n;
  return nullptr;
}

}  // namespace

namespace {

// The project-information row of `variable` as a price against the summary's 工程总价 (`total`
// in its place when given); none when the grid has no such row.
std::optional<THeadlinePrice> PriceOf(TProjectSession& s, const std::string& variable,
                                      std::optional<double> total) {
  TreeList* info = s.Grid(kInfoGrid);
  if (!info) return std::nullopt;
  THeadlinePrice p;
  p.variable = variable;
  const int var = FeeColumnOf(s, kInfoGrid, &FetchFeeColumns::VariableColumn);
  const int val = FeeColumnOf(s, kInfoGrid, &FetchFeeColumns::ContentColumn);
  int position = 0;
  for (TreeListNode* n : info->PreOrder()) {
    if (Cell(n, var) == p.variable) {
      p.row = n;
      p.position = position;
      break;
    }
    ++position;
  }
  if (!p.row) return std::nullopt;
  p.title = TrimControlsAndSpaces(Cell(p.row, kTitleColumn));
  if (p.title.empty()) p.title = variable == "Prj_Qdbj" ? "招标控制价(元)" : "投标总价(元)";
  p.value = TrimControlsAndSpaces(Cell(p.row, val));
  ReadSummaryTotal(s, p);
  if (total) {
    p.hasTotal = std::isfinite(*total) && RoundMoney(*total) != 0;
    p.total = *total;
  }
  if (p.hasTotal)
    p.offer =
        s.Context().settings.Totaltoint ? RoundTotalText(p.total) : FloatToStr(RoundMoney(p.total));
  return p;
}

// The rows of the project information that hold the 工程总价 where the user reads it: the
// headline price of the side, and the row typing the 工程总价 fills (投标总价(元), or
// 招标控制价(元) in an edition whose region is 武 义).
std::vector<std::string> TotalFields(const TProjectSession& s) {
  std::vector<std::string> out = {s.TenderSide() ? "Prj_Qdbj" : "Prj_BidderPrice"};
  const char* filled =
      s.Context().setInfo.Region.find("武 义") != std::string::npos ? "Prj_Qdbj"
                                                                    : "Prj_BidderPrice";
  if (out.front() != filled) out.push_back(filled);
  return out;
}

}  // namespace

std::optional<THeadlinePrice> HeadlinePriceOf(TProjectSession& s, std::optional<double> total) {
  std::optional<THeadlinePrice> p =
      PriceOf(s, s.TenderSide() ? "Prj_Qdbj" : "Prj_BidderPrice", total);
  // A control price is not required of a tender: one left empty is printed nowhere.
  if (p && s.TenderSide() && p->value.empty()) return std::nullopt;
  return p;
}

std::vector<std::string> FieldsHoldingTotal(TProjectSession& s) {
  std::vector<std::string> out;
  for (const std::string& v : TotalFields(s))
    if (const std::optional<THeadlinePrice> p = PriceOf(s, v, std::nullopt);
        p && p->hasTotal && !p->value.empty() && PriceAgreesWithTotal(s, *p))
      out.push_back(v);
  return out;
}

bool FieldsFollowTotal(TProjectSession& s, const std::vector<std::string>& variables) {
  bool ok = true;
  for (const std::string& v : variables)
    if (const std::optional<THeadlinePrice> p = PriceOf(s, v, std::nullopt);
        p && p->hasTotal && !PriceAgreesWithTotal(s, *p))
      ok = TakeComputedTotal(s, *p) && ok;
  return ok;
}

bool PriceAgreesWithTotal(const TProjectSession& s, const THeadlinePrice& p) {
  if (!p.hasTotal) return true;
  double price;
  if (!ParseMoney(p.value, price)) return false;
  // With Totaltoint both are read as the whole numbers they round to.
  if (s.Context().settings.Totaltoint)
    return std::nearbyint(price) == std::nearbyint(p.total);
  // To the cent as the letter and the summary print them (1.005 and 1.01 agree).
  return RoundMoney(price) == RoundMoney(p.total);
}

std::string PriceMismatchText(const THeadlinePrice& p) {
  double price;
  std::string shown = p.value.empty() ? std::string("空")
                      : ParseMoney(p.value, price) ? FormatMoney(price)
                                                   : p.value;
  return p.title + "为" + shown + "，" + p.totalTitle + "为" + FormatMoney(p.total) + "，两者不一致。";
}

TreeListNode* SummaryTotalRow(TProjectSession& s, int& totalColumn) {
  TreeList* sum = s.Grid(kSummaryGrid);
  totalColumn = FeeColumnOf(s, kSummaryGrid, &FetchFeeColumns::TotalColumn);
  const int var = FeeColumnOf(s, kSummaryGrid, &FetchFeeColumns::VariableColumn);
  return sum && totalColumn >= 0 && var >= 0 ? FindRowByCell(*sum, var, "Prj_Sum_Total")
                                             : nullptr;
}

bool TakeComputedTotal(TProjectSession& s, const THeadlinePrice& p) {
  if (!p.row || !p.hasTotal) return false;
  const TProjectInfoCheck r = EnterProjectInfoValue(s, p.row, p.offer);
  // Where the summary follows the price it keeps the total itself: a whole-number price
  // (Totaltoint) written there would be a 工程总价 the calculation check rejects next time.
  if (r.accepted && r.sumTotal && s.Context().settings.Totaltoint) {
    int total = -1;
    if (TreeListNode* row = SummaryTotalRow(s, total))
      row->SetText(size_t(total), FloatToStr(RoundMoney(p.total)));
  }
  if (s.hooks.ViewsChanged) s.hooks.ViewsChanged();
  return r.accepted;
}

namespace {

// The figure the offer writes, as the user will read it.
std::string OfferShown(const THeadlinePrice& p) {
  double v;
  return ParseMoney(p.offer, v) ? FormatMoney(v) : p.offer;
}

}  // namespace

bool ConfirmHeadlinePrice(TProjectSession& s, const std::string& document,
                          std::optional<double> computed) {
  const std::optional<THeadlinePrice> p = HeadlinePriceOf(s, computed);
  if (!p || PriceAgreesWithTotal(s, *p)) return true;
  const std::string question = PriceMismatchText(*p) + "\n是否将" + p->title + "改为" +
                               OfferShown(*p) + "，然后生成" + document + "？\n选【否】则不生成" +
                               document + "。";
  if (!s.UserIO().AskYesNo(question, "提示")) return false;
  if (!TakeComputedTotal(s, *p)) {
    s.UserIO().Inform(p->title + "未能改为" + OfferShown(*p) + "，" + document + "未生成。", "提示",
                      MsgKind::Warning);
    return false;
  }
  return true;
}

bool OnlyThePriceWasTyped(TProjectSession& s, const std::vector<TCheckFinding>& findings) {
  const std::optional<THeadlinePrice> p = HeadlinePriceOf(s);
  double price;
  if (!p || findings.empty() || !ParseMoney(p->value, price)) return false;
  for (const TCheckFinding& f : findings) {
    if (f.Level != TCheckLevel::Whole) return false;
    const bool summaryTotal = f.CategoryName == "取费项目" && f.CodeText == "Prj_Sum_Total";
    const bool priceRow = f.CategoryName == "工程信息" && f.CodeText == p->variable;
    double old;
    if (!(summaryTotal || priceRow) || !ParseMoney(TrimControlsAndSpaces(f.OldValue), old) ||
        RoundMoney(old) != RoundMoney(price))
      return false;
  }
  return true;
}

namespace {

// "投标总价(元)" -> "投标总价": the price's name in running text.
std::string PriceName(const THeadlinePrice& p) {
  for (std::string_view unit : {"(元)", "（元）"})
    if (p.title.size() > unit.size() && std::string_view(p.title).ends_with(unit))
      return p.title.substr(0, p.title.size() - unit.size());
  return p.title;
}

}  // namespace

bool HeadlinePriceHolds(TProjectSession& s, const std::string& document,
                        const IPreOutputCheck& checks) {
  const std::optional<THeadlinePrice> p = HeadlinePriceOf(s);
  if (!p) return true;
  // The checks found the summary's total to be what the calculation makes.
  if (checks.calculationClean) return ConfirmHeadlinePrice(s, document);
  if (checks.totalKnown) return ConfirmHeadlinePrice(s, document, checks.calculatedTotal);
  const TCalculatedTotal calculated = CalculateProjectTotal(s);
  if (calculated.ran) return ConfirmHeadlinePrice(s, document, calculated.total);
  std::string why = calculated.failure;
  while (why.ends_with("。")) why.resize(why.size() - std::string_view("。").size());
  const std::string said =
      "无法计算" + p->totalTitle + "：" + why + "，" + PriceName(*p) + "未核对";
  if (checks.calculationRequired) {
    s.UserIO().Inform(said + "，" + document + "未生成。", "提示", MsgKind::Warning);
    return false;
  }
  return s.UserIO().AskYesNo(said + "。\n是否仍然生成" + document + "？", "提示");
}

bool RequiredInfoFilled(TProjectSession& s, const std::string& notDone, const std::string& retry) {
  TreeList* info = s.Grid(kInfoGrid);
  if (!info) return true;
  if (TreeListNode* blank = FirstBlankRequiredRow(s, *info)) {
    std::optional<THeadlinePrice> p = HeadlinePriceOf(s);
    // While amounts wait for 计算 no figure of the summary is current: none is offered, and the
    // user hears why and what to do.
    if (p && p->row == blank && s.AmountsWait) {
      s.UserIO().Inform("必须填写[" + Cell(blank, kTitleColumn) + "]！\n" + p->totalTitle +
                            "还不是最新的：本工程有改动后尚未重新计算的金额。请点【计算】，"
                            "再在检查结果窗口中点【修正】，然后填写" +
                            p->title + "。",
                        "提示", MsgKind::Warning);
      return false;
    }
    // Emptying the price empties the summary's 工程总价 with it (typing writes both): the total
    // to offer is then the one the summary's rows make as the page shows them (单位工程费用合计
    // + 整体措施项目费 + 其他费用), typed totals among them as they stand.
    if (p && p->row == blank && !p->hasTotal)
      if (std::optional<double> parts = SummaryPartsSum(s))
        p = HeadlinePriceOf(s, parts);
    if (p && p->row == blank && p->hasTotal) {
      const std::string question = "必须填写[" + Cell(blank, kTitleColumn) + "]！\n" +
                                   p->totalTitle + "为" + FormatMoney(p->total) + "，是否将" +
                                   OfferShown(*p) + "填入" + p->title + "？";
      // 否 stops the command: the user hears that it did nothing, and the two ways on.
      const std::string field = "[" + Cell(blank, kTitleColumn) + "]";
      if (!s.UserIO().AskYesNo(question, "提示")) {
        s.UserIO().Inform(notDone + "：必须填写" + field + "。\n请在工程信息中填写" + field +
                              "后再" + retry + "，或在" + retry + "时的提问中选【是】，填入" +
                              p->totalTitle + "。",
                          "提示", MsgKind::Warning);
        return false;
      }
      if (!TakeComputedTotal(s, *p)) {
        s.UserIO().Inform(p->title + "未能填入" + OfferShown(*p) + "，" + notDone + "。", "提示",
                          MsgKind::Warning);
        return false;
      }
    }
  }
  return RequiredFieldsFilled(s.UserIO(), *info, s.TenderSide(), kSideColumn, kTitleColumn,
                              kValueColumn);
}

std::optional<TCheckFinding> HeadlinePriceFinding(TProjectSession& s,
                                                  std::optional<double> computed) {
  const std::optional<THeadlinePrice> p = HeadlinePriceOf(s, computed);
  if (!p || PriceAgreesWithTotal(s, *p)) return std::nullopt;
  TCheckFinding f;
  f.Level = TCheckLevel::Whole;
  f.Category = 0;
  f.CategoryName = "工程信息";
  f.Grid = kInfoGrid;
  f.TypeText = p->title + "与" + p->totalTitle + "不一致";
  f.CodeText = p->variable;
  f.NameText = p->title;
  f.OldValue = p->value;
  f.CalcValue = p->offer;
  f.Position = p->position;
  return f;
}

}  // namespace tl
