// The message of a rule that stops a check or a calculation, in the words of the project window.
#include "tenderloom/checks/rule_failure.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

namespace tl {

namespace {

// Links a table name of the rule language to the position of its check category at one level.
struct TTableWords {
  const char* table;  // name in the rule language
  int category;       // index into CheckCategoryNames of the level
};

constexpr TTableWords kSingleTables[] = {
    {"Fee", 0},          {"FBFX", 1},       {"Tec", 2},        {"Org", 3},
    {"Other", 4},        {"Odd", 5},        {"RG", 6},         {"CL", 7},
    {"JX", 8},           {"JG", 9},         {"Limited", 10},   {"CLLimited", 11},
    {"UnitLimited", 12}, {"RGLimited", 13}, {"ServerFee", 14}, {"Tax", 15}};
constexpr TTableWords kUnitTables[] = {{"Fee", 0},       {"Other", 1},     {"Limited", 2},
                                       {"CLLimited", 3}, {"RGLimited", 4}, {"UnitLimited", 5},
                                       {"ServerFee", 6}};
constexpr TTableWords kWholeTables[] = {
    {"Info", 0}, {"Fee", 1},   {"Tec", 2}, {"Org", 3}, {"A", 4},   {"W", 5},   {"H", 6},
    {"L", 7},    {"Other", 8}, {"Odd", 9}, {"RG", 10}, {"CL", 11}, {"JX", 12}, {"JG", 13}};

// The comparison ignores ASCII case, and the first entry that matches wins; -1 means the table has
// no category at this level.
template <size_t N>
int CategoryIn(const TTableWords (&tables)[N], const std::string& table) {
  for (const TTableWords& t : tables)
    if (AsciiUpper(t.table) == AsciiUpper(table)) return t.category;
  return -1;
}

// Every level other than Whole and Unit uses the specialty-project table list.
int CategoryOf(TCheckLevel level, const std::string& table) {
  switch (level) {
    case TCheckLevel::Whole:
      return CategoryIn(kWholeTables, table);
    case TCheckLevel::Unit:
      return CategoryIn(kUnitTables, table);
    default:
      return CategoryIn(kSingleTables, table);
  }
}

// The page caption without the letters and numbers that order the tabs ("2工程信息", "M取费表").
std::string PlainCaption(const std::string& caption) {
  // Skips leading ASCII letters, digits and dots, so "2工程信息" gives "工程信息" and "M取费表" gives "取费表".
  // A caption made only of such characters is returned unchanged rather than emptied.
  size_t i = 0;
  while (i < caption.size() &&
         (std::isalnum(static_cast<unsigned char>(caption[i])) || caption[i] == '.'))
    ++i;
  return i < caption.size() ? caption.substr(i) : caption;
}

// Empty pieces are kept: "A..B" gives {"A", "", "B"}, and "" gives {""}.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = s.find(sep, start)) != std::string::npos; start = at + 1)
    out.push_back(s.substr(start, at - start));
  out.push_back(s.substr(start));
  return out;
}

// `upper` as the rule wrote it: the rule language upper-cases names, the page shows the case the
// rule (and the template) use.
std::string AsWritten(const std::string& expression, const std::string& upper) {
  // Finds the first place where the upper-cased expression contains `upper`. For the expression
  // "fee.a1.Rate" and the text "FEE.A1", it returns "fee.a1".
  const size_t at = AsciiUpper(expression).find(upper);
  return at == std::string::npos ? upper : expression.substr(at, upper.size());
}

}  // namespace

std::string RuleTableGrid(TCheckLevel level, const std::string& table) {
  // StdFee is in none of the category tables, so it gets its grid by level before the category
  // lookup.
  if (AsciiUpper(table) == "STDFEE")
    return level == TCheckLevel::Whole  ? "TreeList_ZTStdFee"
           : level == TCheckLevel::Unit ? "TreeList_MStdFee"
                                        : "TreeList_XStdFee";
  const int category = CategoryOf(level, table);
  return category < 0 ? std::string() : CheckCategoryGrid(level, category);
}

// The key is trimmed and upper-cased before comparing, so `upperKey` must already be upper-case.
// An item of any type other than the four listed makes the answer true at once.
bool ListHoldsKey(const TLHDataList& list, const std::string& upperKey) {
  for (const auto& item : list.Items) {
    std::string key;
    if (auto* f = dynamic_cast<const TLHFetchFeeData*>(item.get()))
      key = f->Rec.MarkCode;
    else if (auto* o = dynamic_cast<const TLHOOUnitData*>(item.get()))
      key = o->Rec.MarkCode;
    else if (auto* m = dynamic_cast<const TLHOrganiseMeasureData*>(item.get()))
      key = m->Rec.MarkCode;
    else if (auto* r = dynamic_cast<const TLHRCJUnitData*>(item.get()))
      key = r->Rec.Code;
    else
      return true;
    if (AsciiUpper(TrimControlsAndSpaces(key)) == upperKey) return true;
  }
  return false;
}

// Returns the table a rule of this domain runs over, or "" when the level's list does not name the
// domain.
std::string RuleRootTable(TCheckLevel level, int domain) {
  struct Once {
    int domain;
    const char* table;
  };
  static const Once single[] = {{2, "Fee"},        {5, "Org"},          {10, "Other"},
                                {11, "Odd"},       {26, "StdFee"},      {35, "Limited"},
                                {36, "CLLimited"}, {37, "UnitLimited"}, {38, "RGLimited"},
                                {39, "ServerFee"}, {40, "Tax"}};
  static const Once unit[] = {{2, "Fee"},          {10, "Other"},     {26, "StdFee"},
                              {27, "Limited"},     {28, "CLLimited"}, {29, "RGLimited"},
                              {30, "UnitLimited"}, {31, "ServerFee"}};
  static const Once whole[] = {{1, "Info"}, {2, "Fee"}, {5, "Org"},    {6, "A"},    {7, "W"},
                               {8, "H"},    {9, "L"},   {10, "Other"}, {11, "Odd"}, {26, "StdFee"}};
  auto find = [domain](const auto& list) -> std::string {
    for (const Once& o : list)
      if (o.domain == domain) return o.table;
    return {};
  };
  switch (level) {
    case TCheckLevel::Whole:
      return find(whole);
    case TCheckLevel::Unit:
      return find(unit);
    default:
      return find(single);
  }
}

std::string RuleFailureMessage(const TRuleFailurePlace& place, const std::string& languageText) {
  const std::string stop = place.Kind == RuleRunKind::Calculate ? "无法计算。" : "无法检查。";
  const std::string tail =
      "\n" + languageText + "\n" + place.RuleName + "(" + place.Expression + ")";

  // "[PATH] Not Find Or Cannot Get." / "... Cannot Set.": the language could not reach PATH.
  static constexpr std::string_view kGet = "] Not Find Or Cannot Get.";
  static constexpr std::string_view kSet = "] Not Find Or Cannot Set.";
  const std::string_view text = languageText;
  // Both endings are 25 bytes long, and the text must also hold the "[" and at least one byte of
  // path. With equal lengths, the cut below can use kGet.size() for either ending.
  const bool reach = text.size() > kGet.size() + 1 && text.front() == '[' &&
                     (text.substr(text.size() - kGet.size()) == kGet ||
                      text.substr(text.size() - kSet.size()) == kSet);
  // Any other language error gives the generic "failed to run" message.
  if (!reach) return "规则“" + place.RuleName + "”执行出错，" + stop + tail;
  // "[FEE.A1.RATE] Not Find Or Cannot Get." gives the path "FEE.A1.RATE".
  const std::string path(text.substr(1, text.size() - kGet.size() - 1));
  const std::vector<std::string> parts = Split(path, '.');
  auto cannotRead = [&] {
    return "规则“" + place.RuleName + "”读不到“" + AsWritten(place.Expression, path) + "”，" +
           stop + tail;
  };

  // Which table and which row: "TABLE.KEY.MEMBER" from the level's named lists, or
  // "KEY.MEMBER" from a table the rule runs over as its root.
  std::string table, key;
  // The path's first part is matched against the level's tables ignoring case, and the last match
  // wins. A two-part path is read as table and key only when the rule has no root table.
  if (parts.size() >= 3 || (parts.size() == 2 && place.RootTable.empty())) {
    for (const std::string& t : place.Tables)
      if (AsciiUpper(t) == parts[0]) table = t;
    if (!table.empty()) key = parts[1];
  }
  // For example, "A1.RATE" under the root table Fee gives the table Fee and the key A1.
  if (table.empty() && parts.size() >= 2 && !place.RootTable.empty()) {
    table = place.RootTable;
    key = parts[0];
  }
  // The row-specific message needs a known table and key, a HasRow callback, and a row that is
  // really missing. Otherwise, including the key SUM, the member itself is reported as unreadable.
  if (table.empty() || key.empty() || key == "SUM" || !place.HasRow || place.HasRow(table, key))
    return cannotRead();

  const std::string grid = RuleTableGrid(place.Level, table);
  std::string page = grid.empty() || !place.Window || !place.Window->PageCaption
                         ? std::string()
                         : PlainCaption(place.Window->PageCaption(grid));
  // Without a page caption from the window, the page name comes from the level's category name,
  // then from the fixed name for StdFee, then from the bare table name.
  if (page.empty()) {
    const int category = CategoryOf(place.Level, table);
    page = category >= 0                   ? CheckCategoryNames(place.Level)[size_t(category)]
           : AsciiUpper(table) == "STDFEE" ? std::string("最低费率")
                                           : table;
  }
  const std::string markCode = AsWritten(place.Expression, key);
  std::string row =
      grid.empty() || !place.Window || !place.Window->RowCaption
          ? std::string()
          : TrimControlsAndSpaces(place.Window->RowCaption(grid, place.Discipline, markCode));
  // When the window cannot name the row, the row is described by its variable.
  if (row.empty()) row = "变量为“" + markCode + "”的";
  return page + "中找不到" + row + "行，" + stop + tail;
}

}  // namespace tl
