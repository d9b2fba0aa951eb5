// tl_rulegen: writes the shipped rule files (.rol) from their readable sources.
//
//   tl_rulegen <source folder data-src/rules> <output folder bin/data>
//
// Every *.txt file of the source folder describes the rules of one project level and the rule
// files they go to (format: data-src/rules/README.txt and docs/rules.md). Each rule is checked
// before anything is written: its domain must be one the level runs, its expression must compile
// with the rule language, assign something (a rule without ":=" can never report), call only
// built-in functions and name only members the check objects publish. Any error stops the tool
// with a message naming the source file and line, so a typo fails the build instead of shipping
// a rule that aborts every check run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/expr_class.h"
#include "tenderloom/checks/rule_file.h"

namespace fs = std::filesystem;

namespace {

// Thrown with the location already in the message; main catches it before any other
// std::exception.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Failure(where + ": " + what);
}

// Trims only spaces, tabs and '\r'; blank text becomes "".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Upper-cases ASCII letters only and leaves UTF-8 bytes alone; names are compared
// case-insensitively by upper-casing both sides.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Always returns at least one trimmed field, so callers may take back() without a check.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(Trim(s.substr(start, p == std::string::npos ? std::string::npos : p - start)));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

// Skips a leading UTF-8 byte-order mark and strips '\r' from line ends.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file.string(), "cannot be read");
  std::vector<std::string> lines;
  std::string line;
  if (in.peek() == 0xEF) {
    char bom[3];
    in.read(bom, 3);
    if (std::string(bom, 3) != "\xEF\xBB\xBF") in.seekg(0);
  }
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// ---------------------------------------------------------------- members of the check objects

// The members rules may name, per kind of check object: the record view's fields and the check
// properties the object adds.
const char* const kBillMembers =
    "Id Code iType Special Name _Unit Amount UnitPrice SumPrice RGF CLF JXF GLF Profit Risk AZF "
    "BZ GuoCode SumRGF SumCLF SumJXF SumGLF SumProfit SumRisk SumAZF GGXH LimitedPrice "
    "CLLimitedPrice SpecialDiscription LimitedSumPrice ControlPrice ControlSumPrice "
    "UnitPriceULimit UnitPriceLLimit BJFSumRGF BJFSumJXF "
    "IsItypeEmpty HasSameCode IsPriceEmpty IsAmountEmpty IsAmountBelowZero IsUnitEmpty IsNotUnit "
    "IsCodeEmpty IsNameEmpty IsSpecialDiscriptionEmpty HasSameGuoCode SumPriceAtZhaoBiao "
    "SumRGFAtZhaoBiao SumJXFAtZhaoBiao SumPriceAtTouBiao SumRGFAtTouBiao SumJXFAtTouBiao "
    "ZDDJCompareZHDJ LimitePriceDiffUnitePrice IsControlPrice IsControlSumPrice IsLimitSumPrice "
    "IsLimitUnitPrice IsLimitCL HasDEByQD HasRCJByQD IsUnitPrice IsUnitPriceBelEquZero "
    "IsSumPriceBelEquZero GetSubRows ISUnitPriceSX GetSubRowsCLLimited IsUnitPriceBetweenSX "
    "IsSelectPS QDNoSameUnitPrice UnitPriceComponent";
// Added to the bill members for the BillItem and Division kinds.
const char* const kBillItemExtras = "DE IsUnNormalCode BCQDcodeIsRequired";
// Added on top of the bill-item extras for the Division kind only.
const char* const kDivisionExtras = "QD FB";
const char* const kFeeMembers =
    "Code Name Expression CalExpresstion Fee Price SameCount SumPrice RGF CLF JXF Sbz MarkCode "
    "AnZhuang GUID SEFee GF Limited CheckSYF "
    "BidderSums Taxjsjc UnitRGJXfee ZBDLF AqwmKZJ AqwmXX";
const char* const kOtherMembers =
    "Id Code Name _Unit Amount BZEX UnitPrice SumPrice Sbz MarkCode sWorkArea "
    "SubTotal ZGCLCompareZYCL ZGCLCompareZYCLJH MainClResponseZgCl RGXJ CLXJ JXXJ";
const char* const kMaterialMembers =
    "Id Code Name Spec Specs _Unit Amount UnitPrice SumPrice Sbz iType JGType LimitPrice CLType "
    "CompareZimuDiffPrice IsPriceEmpty IsSumPriceEmpty IsAmountEmpty HasSameCode ErrorSpec "
    "HasMatchZGPrice HasMatchZGPricebyJH IsCodeEmpty IsGGInBXGG SameCLDiffPrice SameRGDiffPrice "
    "SameJXDiffPrice CompareExistRCJStrRGCLJX CompareExistRCJStrRGCLJXByJH MainCLGGXXCheck "
    "MainCLGGXXIsThree MainCLGGXXNotThreeISBZ IsUnitPriceBetweenCLSXX MainCLResponseZB "
    "IsEmptyPrice IsZgClPriceEmpty ZyClSameCode IsResponseZBRGCLJX";
const char* const kMeasureMembers =
    "Amount Code Id MarkCode Name Sbz SumPrice UnitPrice _Unit CLF GLF JXF Profit RGF Risk Fee "
    "ControlPrice HasSameCode IsEmptyCode IsUnNormalCode HasSameCodeEx";

// Named stands for lists of lower-level results; it has no member list of its own, and member
// checks against it use AnyMember.
enum class Kind { Bill, BillItem, Division, Fee, Other, Material, Measure, Named };

// Splits each list on whitespace and upper-cases the words; the set removes duplicates between
// lists.
std::set<std::string> Words(std::initializer_list<const char*> lists) {
  std::set<std::string> out;
  for (const char* l : lists) {
    std::istringstream in(l);
    std::string w;
    while (in >> w) out.insert(Upper(w));
  }
  return out;
}

// Built once. Kind::Named has no entry, so at() would throw std::out_of_range; the callers send
// Named to AnyMember instead.
const std::set<std::string>& MembersOf(Kind k) {
  static const std::map<Kind, std::set<std::string>> table = {
      {Kind::Bill, Words({kBillMembers})},
      {Kind::BillItem, Words({kBillMembers, kBillItemExtras})},
      {Kind::Division, Words({kBillMembers, kBillItemExtras, kDivisionExtras})},
      {Kind::Fee, Words({kFeeMembers})},
      {Kind::Other, Words({kOtherMembers})},
      {Kind::Material, Words({kMaterialMembers})},
      {Kind::Measure, Words({kMeasureMembers})},
  };
  return table.at(k);
}

// The union of all member lists, used where the kind of object is unknown or only the last step of
// a path is checked.
const std::set<std::string>& AnyMember() {
  static const std::set<std::string> all =
      Words({kBillMembers, kBillItemExtras, kDivisionExtras, kFeeMembers, kOtherMembers,
             kMaterialMembers, kMeasureMembers});
  return all;
}

enum class Level { Whole, Unit, Specialty };

// The named lists a level offers to its level-wide rules (domain 0), with the kind of object
// each holds (Named for the lists of lower-level results).
const std::map<std::string, Kind>& ContextNames(Level level) {
  // The list names are upper case because CheckPath upper-cases a path before looking up its first
  // step.
  static const std::map<std::string, Kind> specialty = {
      {"STDFEE", Kind::Fee},      {"FEE", Kind::Fee},
      {"FBFX", Kind::Division},   {"TEC", Kind::Division},
      {"ORG", Kind::Measure},     {"OTHER", Kind::Other},
      {"ODD", Kind::Other},       {"RG", Kind::Material},
      {"CL", Kind::Material},     {"JX", Kind::Material},
      {"JG", Kind::Material},     {"LIMITED", Kind::Other},
      {"CLLIMITED", Kind::Other}, {"UNITLIMITED", Kind::Other},
      {"RGLIMITED", Kind::Other}, {"SERVERFEE", Kind::Other},
      {"TAX", Kind::Fee}};
  static const std::map<std::string, Kind> unit = {
      {"STDFEE", Kind::Fee},        {"FEE", Kind::Fee},         {"OTHER", Kind::Other},
      {"LIMITED", Kind::Other},     {"CLLIMITED", Kind::Other}, {"RGLIMITED", Kind::Other},
      {"UNITLIMITED", Kind::Other}, {"SERVERFEE", Kind::Other}, {"SINGLES", Kind::Named},
      {"JZ", Kind::Named},          {"ZS", Kind::Named},        {"AZ", Kind::Named},
      {"SZJZ", Kind::Named},        {"SZAZ", Kind::Named},      {"YL", Kind::Named},
      {"RF", Kind::Named}};
  static const std::map<std::string, Kind> whole = {
      {"MONOMIALS", Kind::Named}, {"SINTOTAL", Kind::Named}, {"JZ", Kind::Named},
      {"ZS", Kind::Named},        {"AZ", Kind::Named},       {"SZJZ", Kind::Named},
      {"SZAZ", Kind::Named},      {"YL", Kind::Named},       {"RF", Kind::Named},
      {"INFO", Kind::Fee},        {"STDFEE", Kind::Fee},     {"FEE", Kind::Fee},
      {"TEC", Kind::Division},    {"ORG", Kind::Measure},    {"A", Kind::Measure},
      {"W", Kind::Measure},       {"H", Kind::Measure},      {"L", Kind::Measure},
      {"OTHER", Kind::Other},     {"ODD", Kind::Other},      {"RG", Kind::Material},
      {"CL", Kind::Material},     {"JX", Kind::Material},    {"JG", Kind::Material}};
  // Any value other than Whole or Unit selects the specialty table.
  return level == Level::Whole ? whole : level == Level::Unit ? unit : specialty;
}

// What a domain's expression is evaluated against at a level.
struct DomainUse {
  // None: the domain runs nothing at this level. NamedLists: domain 0 over the level's named
  // lists. List: a whole table. Item: one row at a time.
  enum Root { None, NamedLists, List, Item } root = None;
  Kind kind = Kind::Named;
};

// Measure rules that run row by row although their domain runs once over the table.
bool IsPerRowMeasureRule(const std::string& name) {
  // The name is trimmed and then matched exactly against these three rule names.
  std::string n = Trim(name);
  return n == "组织措施.项目编码相同" || n == "组织措施.项目编码为空" || n == "组织措施.非12位编码";
}

// Chooses the branch by level, then by domain number; any domain not listed for the level yields
// root None, which ValidateRule rejects.
DomainUse UseOf(Level level, int domain, int section, const std::string& ruleName) {
  using R = DomainUse;
  // The kind of bill object depends on the section: 1 gives Division, 2 or 4..5 gives BillItem,
  // and 0 or 3 gives Bill.
  auto billList = [section] {
    return section == 1                   ? Kind::Division
           : section == 2 || section >= 4 ? Kind::BillItem
                                          : Kind::Bill;
  };
  // Domain 0 means the same thing at every level.
  if (domain == 0) return {R::NamedLists, Kind::Named};
  if (level == Level::Specialty) {
    switch (domain) {
      case 2:
      case 26:
      case 40:
        return {R::List, Kind::Fee};
      case 3:
      case 4:
        return {R::List, billList()};
      case 5:
        // Domain 5 normally runs over the whole measure table; these named rules are checked as
        // row-by-row rules instead.
        if (IsPerRowMeasureRule(ruleName)) return {R::Item, Kind::Measure};
        return {R::List, Kind::Measure};
      case 10:
      case 11:
      case 35:
      case 36:
      case 37:
      case 38:
      case 39:
        return {R::List, Kind::Other};
      case 12:
      case 14:
      case 17:
      case 20:
        return {R::Item, Kind::Bill};
      case 13:
      case 16:
      case 19:
      case 42:
        return {R::Item, Kind::BillItem};
      case 21:
      case 22:
      case 23:
      case 24:
        return {R::Item, Kind::Material};
      case 41:
      case 43:
      case 44:
        return {R::Item, Kind::Other};
      default:
        return {};
    }
  }
  // The unit level runs only fee, other and per-row other domains.
  if (level == Level::Unit) {
    switch (domain) {
      case 2:
      case 26:
        return {R::List, Kind::Fee};
      case 10:
      case 27:
      case 28:
      case 29:
      case 30:
      case 31:
        return {R::List, Kind::Other};
      case 32:
      case 33:
        return {R::Item, Kind::Other};
      default:
        return {};
    }
  }
  // Every level other than specialty and unit is the whole-project level.
  switch (domain) {
    case 1:
    case 2:
    case 26:
      return {R::List, Kind::Fee};
    case 4:
      return {R::List, billList()};
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return {R::List, Kind::Measure};
    case 10:
    case 11:
      return {R::List, Kind::Other};
    case 13:
      return {R::Item, Kind::BillItem};
    case 14:
      return {R::Item, Kind::Bill};
    case 21:
    case 22:
    case 23:
    case 24:
      return {R::Item, Kind::Material};
    case 34:
      return {R::Item, Kind::Measure};
    default:
      return {};
  }
}

// Checks one member path (as the rule wrote it) against what the domain offers.
void CheckPath(const std::string& path, const DomainUse& use, Level level,
               const std::string& where) {
  // Upper-cased so it can be compared with the member sets. "a..b" or a trailing '.' leaves an
  // empty step and fails.
  std::vector<std::string> parts = Split(Upper(path), '.');
  for (const std::string& p : parts)
    if (p.empty()) Fail(where, "member path \"" + path + "\" has an empty step");
  const std::string& last = parts.back();
  switch (use.root) {
    // The first step must be a member of the row's kind; for a longer path only the last step is
    // checked, and any kind's member is allowed. "DE.Code" passes for a BillItem rule.
    case DomainUse::Item:
      if (!MembersOf(use.kind).count(parts[0]))
        Fail(where, "\"" + path + "\": the rule's objects have no member " + parts[0]);
      if (parts.size() > 1 && !AnyMember().count(last))
        Fail(where, "\"" + path + "\": no check object has a member " + last);
      return;
    // The first step selects a row and is not checked; only the last step must be a member of the
    // table's rows: "SUM.SumPrice" passes for a fee table.
    case DomainUse::List:
      if (parts.size() < 2)
        Fail(where, "\"" + path +
                        "\": a rule over a whole table names a row first (mark code, "
                        "key or SUM), then its member");
      if (!MembersOf(use.kind).count(last))
        Fail(where, "\"" + path + "\": the table's rows have no member " + last);
      return;
    // Needs a list name, a row selector and a member, as in "FBFX.SUM.SumPrice". Lists of kind
    // Named accept any member.
    case DomainUse::NamedLists: {
      const auto& names = ContextNames(level);
      auto it = names.find(parts[0]);
      if (it == names.end()) Fail(where, "\"" + path + "\": this level has no list " + parts[0]);
      if (parts.size() < 3)
        Fail(where, "\"" + path + "\": name a row (mark code, key or SUM) and its member");
      const std::set<std::string>& members =
          it->second == Kind::Named ? AnyMember() : MembersOf(it->second);
      if (!members.count(last)) Fail(where, "\"" + path + "\": no such member " + last);
      return;
    }
    // ValidateRule rejects a None domain before CheckExpression is reached, so there is nothing to
    // check here.
    case DomainUse::None:
      break;
  }
}

// Brackets and quotes must pair up: the compiler tolerates strays silently, which would ship a
// rule that means something else than it says.
void CheckBrackets(const std::string& expr, const std::string& where) {
  // Holds the brackets still open, innermost last.
  std::string open;
  for (size_t i = 0; i < expr.size(); ++i) {
    char c = expr[i];
    // Quoted text is skipped whole, up to the same quote character, so brackets, braces or ';'
    // inside quotes are allowed.
    if (c == '\'' || c == '"') {
      size_t close = expr.find(c, i + 1);
      if (close == std::string::npos) Fail(where, "unclosed quote in the expression");
      i = close;
    } else if (c == '(' || c == '[') {
      open.push_back(c);
    } else if (c == ')' || c == ']') {
      char want = c == ')' ? '(' : '[';
      // The closing bracket must match the most recent open one: "(]" fails at the ']'.
      if (open.empty() || open.back() != want)
        Fail(where, std::string("unmatched ") + c + " in the expression");
      open.pop_back();
    } else if (c == '{' || c == ';') {
      Fail(where, std::string("the expression must not hold ") + c +
                      " (a comment or the end of the rule would cut it short)");
    }
  }
  if (!open.empty()) Fail(where, "unclosed bracket in the expression");
}

void CheckExpression(const std::string& expr, const DomainUse& use, Level level,
                     const std::string& where) {
  // Checks run from cheapest to costliest: empty text, GBK round trip, bracket pairing,
  // compilation, then a walk over the compiled nodes.
  if (Trim(expr).empty()) Fail(where, "the rule has no expression");
  if (tl::GbkToUtf8(tl::Utf8ToGbk(expr)) != expr)
    Fail(where, "the expression holds text that GBK cannot represent");
  CheckBrackets(expr, where);
  tl::TExprParser parser;
  // Compiles the upper-cased text, so the member names in the nodes already match the upper-case
  // sets CheckPath uses.
  parser.SetExpression(Upper(expr));
  try {
    parser.Compile();
    parser.FoldConstants();
  } catch (const std::exception& e) {
    Fail(where, std::string("the expression does not compile: ") + e.what());
  }
  bool assigns = false;
  // One walk covers three rules: at least one assignment must occur, every call must name a
  // built-in function, and every member or index node must be a valid path.
  for (const tl::TExprNode& n : parser.Nodes()) {
    if (n.kind == tl::nkOperator && n.op == tl::opAssign) assigns = true;
    if (n.kind == tl::nkOperator && n.op == tl::opCall) {
      int32_t kind = 0, code = 0;
      // LookupWord reports what kind of word n.name is; kind stays 0 when nothing is set.
      parser.LookupWord(n.name, kind, code);
      if (kind != tl::kWordKindFunction)
        Fail(where, "\"" + n.name + "\" is no built-in function (a call of it yields nothing)");
    }
    bool member = (n.kind == tl::nkOperand && n.operandType == tl::otMember) ||
                  (n.kind == tl::nkOperator && n.op == tl::opIndex);
    if (member) CheckPath(n.name, use, level, where);
  }
  if (!assigns)
    Fail(where, "the expression assigns nothing (\":=\"), so the rule can never report");
}

// ---------------------------------------------------------------- sources

struct RuleDef {
  // The record written to the rule file; ParseSource fills it, and main copies it for each output
  // before substituting per-file values.
  tl::TGroup group;
  // Words from "only =": the rule goes only into outputs whose file stem or a folder equals one of
  // them; an empty list means every output of the source.
  std::vector<std::string> only;
  std::string where;  // file:line of the rule's heading
  bool hasDomain = false;
  // mutable because main marks it through const references while it plans the outputs.
  mutable bool used = false;  // went into at least one file
};

struct SourceFile {
  // @per-file NAME = stem:value,...: {NAME} takes the value of the output's file stem; a rule
  // using it is left out of outputs without a value.
  std::map<std::string, std::map<std::string, std::string>> perFile;
  Level level = Level::Specialty;
  // level defaults to Specialty, but ParseSource still requires an explicit @level.
  bool levelSet = false;
  std::vector<std::string> outputs;  // relative to the output folder
  std::vector<RuleDef> rules;
};

// "a/{x,y}/{p,q}.rol" -> the four paths, in order.
std::vector<std::string> ExpandBraces(const std::string& s, const std::string& where) {
  // Expands the first brace group and recurses on the rest: "a{x,y}b{1,2}" gives axb1, axb2, ayb1,
  // ayb2.
  size_t open = s.find('{');
  if (open == std::string::npos) {
    if (s.find('}') != std::string::npos) Fail(where, "unmatched }");
    return {s};
  }
  size_t close = s.find('}', open);
  if (close == std::string::npos) Fail(where, "unmatched {");
  std::vector<std::string> out;
  for (const std::string& alt : Split(s.substr(open + 1, close - open - 1), ','))
    for (const std::string& rest : ExpandBraces(s.substr(close + 1), where))
      out.push_back(s.substr(0, open) + alt + rest);
  return out;
}

int DomainCode(const std::string& text, Level level, const std::string& where) {
  // Letter of the level, looked for in the level letters of each domain.
  const char* letter = level == Level::Whole ? "W" : level == Level::Unit ? "U" : "S";
  // A number is accepted as given up to 255, without checking the level; UseOf rejects it later if
  // the level runs nothing there. A number too large for int makes stoi throw, and main reports
  // that.
  if (!text.empty() && std::all_of(text.begin(), text.end(), ::isdigit)) {
    int code = std::stoi(text);
    if (code > 255) Fail(where, "domain " + text + " is out of range");
    return code;
  }
  // A caption must belong to a domain whose levels include this level's letter; the lowest
  // matching code wins.
  for (int code = 0; code < 256; ++code) {
    std::string levels = tl::RuleDomainLevels(code);
    if (text == tl::RuleDomainCaption(code) && levels.find(letter) != std::string::npos)
      return code;
  }
  Fail(where, "no domain \"" + text + "\" at this level");
}

double ToDouble(const std::string& s, const std::string& where) {
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    // Trailing text such as "2x" fails like text that is not a number.
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  } catch (const std::exception&) {
    Fail(where, "\"" + s + "\" is not a number");
  }
}

// Checks one rule as it goes into a file (per-file values substituted).
void ValidateRule(const tl::TGroup& g, Level level, const std::string& where) {
  // Runs after @define and @per-file substitution, so any brace left here belongs to an unknown
  // name.
  if (g.Expression.find('{') != std::string::npos)
    Fail(where, "the expression names an undefined {macro}");
  DomainUse use = UseOf(level, g.Domain, g.Section, g.Name);
  if (use.root == DomainUse::None)
    Fail(where, "domain " + std::to_string(g.Domain) + " runs nothing at this level");
  CheckExpression(g.Expression, use, level, where);
  // The finding's columns are read on the object the rule changed.
  DomainUse fields = use.root == DomainUse::Item ? use : DomainUse{DomainUse::Item, Kind::Named};
  for (const std::string* f : {&g.Field1, &g.Field2, &g.Field3}) {
    if (f->empty()) continue;
    if (fields.kind == Kind::Named) {
      if (!AnyMember().count(Upper(Split(*f, '.').back())))
        Fail(where, "field \"" + *f + "\" names no member of a check object");
    } else {
      CheckPath(*f, fields, level, where);
    }
  }
}

SourceFile ParseSource(const fs::path& file) {
  SourceFile src;
  // @define macros are local to this source; they are replaced once all lines are read.
  std::map<std::string, std::string> defines;
  std::vector<std::string> lines = ReadLines(file);
  RuleDef* cur = nullptr;
  // Points at the last value that may continue on indented lines: an expr value or a @define text.
  // A blank line, a comment or any other line ends the continuation.
  std::string* continued = nullptr;  // the value an indented line continues
  std::set<std::string> keysSeen;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string where = file.string() + ":" + std::to_string(n + 1);
    const std::string& raw = lines[n];
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') {
      continued = nullptr;
      continue;
    }
    // An indented line is appended with one space. If nothing is being continued, the indented
    // line is parsed as an ordinary line.
    if ((raw[0] == ' ' || raw[0] == '\t') && continued) {
      *continued += " " + line;
      continue;
    }
    continued = nullptr;
    if (line[0] == '@') {
      // All settings, @level included, must come before the first rule, so domain captions are
      // resolved with the final level.
      if (cur) Fail(where, "settings (@...) come before the first rule");
      size_t sp = line.find_first_of(" \t");
      std::string key = line.substr(0, sp);
      std::string value = sp == std::string::npos ? "" : Trim(line.substr(sp));
      if (key == "@level") {
        if (value == "whole")
          src.level = Level::Whole;
        else if (value == "unit")
          src.level = Level::Unit;
        else if (value == "specialty")
          src.level = Level::Specialty;
        else
          Fail(where, "@level is whole, unit or specialty");
        src.levelSet = true;
      } else if (key == "@out") {
        // @out may be repeated; each path's brace groups are expanded.
        for (const std::string& p : ExpandBraces(value, where)) src.outputs.push_back(p);
      } else if (key == "@per-file") {
        size_t eq = value.find('=');
        if (eq == std::string::npos) Fail(where, "@per-file NAME = stem:value,...");
        std::string name = Trim(value.substr(0, eq));
        if (name.empty() || src.perFile.count(name)) Fail(where, "empty or repeated name");
        for (const std::string& pair : Split(value.substr(eq + 1), ',')) {
          size_t colon = pair.find(':');
          if (colon == std::string::npos) Fail(where, "expected stem:value in @per-file");
          // A repeated stem in one @per-file line keeps the last value.
          src.perFile[name][Trim(pair.substr(0, colon))] = Trim(pair.substr(colon + 1));
        }
      } else if (key == "@define") {
        size_t eq = value.find('=');
        if (eq == std::string::npos) Fail(where, "@define NAME = text");
        std::string name = Trim(value.substr(0, eq));
        if (name.empty() || defines.count(name)) Fail(where, "empty or repeated @define name");
        defines[name] = Trim(value.substr(eq + 1));
        // The pointer into the map stays valid when later defines are inserted, because std::map
        // does not move its elements.
        continued = &defines[name];
      } else {
        Fail(where, "unknown setting " + key);
      }
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') Fail(where, "missing ]");
      src.rules.emplace_back();
      cur = &src.rules.back();
      cur->group.Name = Trim(line.substr(1, line.size() - 2));
      // A rule without "digit =" gets 2 digits, and every rule is written checked.
      cur->group.Digit = 2;
      cur->group.Checked = 1;
      cur->where = where;
      // Keys may repeat across rules, but not within one rule.
      keysSeen.clear();
      if (cur->group.Name.empty()) Fail(where, "a rule needs a name");
      continue;
    }
    if (!cur) Fail(where, "a rule ([name]) must come first");
    size_t eq = line.find('=');
    if (eq == std::string::npos) Fail(where, "expected key = value");
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (!keysSeen.insert(key).second) Fail(where, "key " + key + " given twice");
    tl::TGroup& g = cur->group;
    if (key == "domain") {
      int code = DomainCode(value, src.level, where);
      g.Domain = static_cast<uint8_t>(code);
      cur->hasDomain = true;
    } else if (key == "section") {
      double v = ToDouble(value, where);
      // section must be a whole number from 0 to 5: "2.5" and "6" both fail.
      if (v < 0 || v > 5 || v != static_cast<int>(v)) Fail(where, "section is 0 to 5");
      g.Section = static_cast<uint8_t>(v);
    } else if (key == "digit") {
      double v = ToDouble(value, where);
      if (v < 0 || v > 10 || v != static_cast<int>(v)) Fail(where, "digit is 0 to 10");
      g.Digit = static_cast<int32_t>(v);
    } else if (key == "range") {
      // Any non-negative number is accepted, fractions included.
      g.Range = ToDouble(value, where);
      if (g.Range < 0) Fail(where, "range must not be negative");
    } else if (key == "expr") {
      g.Expression = value;
      continued = &g.Expression;
    } else if (key == "row") {
      // row, code and name fill Field1..3, the columns of a finding; ValidateRule checks them.
      g.Field1 = value;
    } else if (key == "code") {
      g.Field2 = value;
    } else if (key == "name") {
      g.Field3 = value;
    } else if (key == "cdlimited") {
      if (value != "0" && value != "1") Fail(where, "cdlimited is 0 or 1");
      g.CdLimited = value == "1" ? 1 : 0;
    } else if (key == "only") {
      cur->only = Split(value, ',');
    } else {
      Fail(where, "unknown key " + key);
    }
    // The rule's errors point at its domain or expr line, whichever came last, instead of its
    // heading.
    if (key == "domain" || key == "expr") cur->where = where;
  }
  if (!src.levelSet) Fail(file.string(), "@level is missing");
  if (src.outputs.empty()) Fail(file.string(), "@out is missing");

  // Macros, then the checks that need the whole rule.
  for (RuleDef& r : src.rules) {
    tl::TGroup& g = r.group;
    if (!r.hasDomain) Fail(r.where, "the rule has no domain");
    if (Trim(g.Expression).empty()) Fail(r.where, "the rule has no expression");
    // Up to 8 passes let a define use other defines. Tokens no define matches, such as @per-file
    // names, are left for main.
    for (int pass = 0; pass < 8 && g.Expression.find('{') != std::string::npos; ++pass)
      for (const auto& [name, text] : defines) {
        std::string token = "{" + name + "}";
        for (size_t p; (p = g.Expression.find(token)) != std::string::npos;)
          g.Expression.replace(p, token.size(), text);
      }
  }
  for (const std::string& out : src.outputs) {
    std::string stem = fs::path(out).stem().string();
    // The two named stems mark whole-level and unit-level files, and any other stem marks a
    // specialty file; the stem must agree with @level.
    Level want = stem == "整体工程"   ? Level::Whole
                 : stem == "单位工程" ? Level::Unit
                                      : Level::Specialty;
    if (fs::path(out).extension() != ".rol") Fail(file.string(), out + " is no .rol file");
    if (want != src.level) Fail(file.string(), out + " does not hold rules of this level");
    // A specialty file must be Default.rol or the rule file of one of the disciplines 1..7.
    if (want == Level::Specialty && stem != "Default") {
      bool known = false;
      for (int d = 1; d <= 7; ++d) known = known || tl::DisciplineRuleFileName(d) == stem + ".rol";
      if (!known) Fail(file.string(), out + " is no discipline's rule file");
    }
  }
  return src;
}

// True when `word` names the output's file stem or one of its folders.
bool PathHasWord(const std::string& out, const std::string& word) {
  // Folders are compared whole: for "a/b/c.rol", "b" and "c" match, but "a/b" does not.
  fs::path p(out);
  if (p.stem().string() == word) return true;
  for (const fs::path& part : p.parent_path())
    if (part.string() == word) return true;
  return false;
}

}  // namespace

// Parses and validates every source and output before writing anything, so an error anywhere
// leaves every output untouched by this run.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tl_rulegen <data-src/rules> <bin/data>\n");
    return 2;
  }
  try {
    fs::path srcDir = argv[1], outDir = argv[2];
    std::vector<fs::path> files;
    // Only the top folder is read, and README.txt is skipped.
    for (const auto& e : fs::directory_iterator(srcDir))
      if (e.is_regular_file() && e.path().extension() == ".txt" &&
          e.path().filename() != "README.txt")
        files.push_back(e.path());
    // Sorted, so the duplicate-output error always blames the later source in name order.
    std::sort(files.begin(), files.end());
    std::map<std::string, std::string> written;  // output -> source that wrote it
    struct Planned {
      std::string out;
      tl::TGroupList rules;
      // Level tag of the output, passed to ExportRuleFile and copied into each rule's LevelTag.
      float tag;
    };
    std::vector<Planned> plan;
    for (const fs::path& f : files) {
      SourceFile src = ParseSource(f);
      float tag = src.level == Level::Whole  ? tl::kTagWholeProject
                  : src.level == Level::Unit ? tl::kTagUnit
                                             : tl::kTagSpecialty;
      for (const std::string& out : src.outputs) {
        // Each output path may be claimed by only one source across the whole run.
        auto [it, fresh] = written.emplace(out, f.string());
        if (!fresh) Fail(f.string(), out + " is already written by " + it->second);
        tl::TGroupList rules;
        std::string stem = fs::path(out).stem().string();
        for (const RuleDef& r : src.rules) {
          bool wanted = r.only.empty();
          // Any one word of "only" that appears in the path is enough.
          for (const std::string& w : r.only) wanted = wanted || PathHasWord(out, w);
          tl::TGroup g = r.group;
          // A rule that uses a per-file token with no value for this output's stem is left out of
          // this output; other tokens are still replaced.
          for (const auto& [name, values] : src.perFile) {
            std::string token = "{" + name + "}";
            if (g.Expression.find(token) == std::string::npos) continue;
            auto v = values.find(stem);
            if (v == values.end()) {
              wanted = false;
              continue;
            }
            for (size_t p; (p = g.Expression.find(token)) != std::string::npos;)
              g.Expression.replace(p, token.size(), v->second);
          }
          if (!wanted) continue;
          // Validated per output, because per-file values can make the same rule valid in one file
          // and invalid in another.
          ValidateRule(g, src.level, r.where);
          r.used = true;
          rules.push_back(g);
        }
        for (tl::TGroup& g : rules) g.LevelTag = tag;
        plan.push_back({out, std::move(rules), tag});
      }
      // A rule dropped from every output by "only" or by missing per-file values is an error, not
      // a silent loss.
      for (const RuleDef& r : src.rules)
        if (!r.used) Fail(r.where, "the rule goes into no rule file (check only and @per-file)");
    }
    // Everything parsed and checked: only now write.
    for (const Planned& p : plan) {
      // Folders named in the output paths are created as needed.
      fs::path target = outDir / p.out;
      fs::create_directories(target.parent_path());
      std::string err;
      if (!tl::ExportRuleFile(target.string(), p.rules, p.tag, &err))
        Fail(target.string(), "cannot be written: " + err);
    }
  } catch (const Failure& f) {
    // Failure messages already start with the file and line.
    std::fprintf(stderr, "tl_rulegen: %s\n", f.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tl_rulegen: %s\n", e.what());
    return 1;
  }
  return 0;
}
