// tl_costhub_gen: writes the three column configurations of the budget-data import
// (CostHub/ColumnConfig.xml, MonomialColumnConfig.xml, ProjectColumnConfig.xml) from their
// readable sources.
//
//   tl_costhub_gen <source folder> <program folder>
//
// The source folder holds ColumnConfig.txt, MonomialColumnConfig.txt and
// ProjectColumnConfig.txt (UTF-8; the format is described in docs/import.md and in the head of
// each source). The tool knows the table layout the import engine expects per level and the
// column list of every kind of table, so a source names columns instead of counting them; a
// table or column out of place, an unknown column, flag or option stops the tool with
// "<file>:<line>: <message>", so a broken source fails the build.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/exchange/fo_configs.h"

namespace fs = std::filesystem;

namespace {

// The kinds of configuration table and their columns, in the import engine's column order.
struct Kind {
  // Word a source writes after "table"; FindKind looks a kind up by it, and ReadSource compares it
  // with the kind each position of the level requires.
  std::string_view key;
  // The position in this list is the column's Id minus one in Build and its slot in
  // Table::columns, so a source may list a table's columns in any order.
  std::vector<std::string_view> columns;
};

// Used by both the "fee" and the "info" kinds, so those two tables share the same 18 columns in
// the same order.
const std::vector<std::string_view> kFeeColumns = {
    "AnZhuang", "CalExpresstion", "CLF",   "Code", "Expression", "Fee", "GUID",     "JXF",
    "MarkCode", "Name",           "Price", "RGF",  "SameCount",  "Sbz", "SumPrice", "GF",
    "Limited",  "SEFee"};

// A "reserved" kind has an empty column list, so any column line under such a table fails as
// unknown and Build writes the table with no columns.
const std::vector<Kind> kKinds = {
    {"fee", kFeeColumns},
    {"info", kFeeColumns},
    {"bill",
     {"Amount",
      "AZF",
      "BZ",
      "CLF",
      "Code",
      "GGXH",
      "GLF",
      "GuoCode",
      "Id",
      "iType",
      "JXF",
      "Name",
      "Profit",
      "RGF",
      "Risk",
      "Special",
      "SumAZF",
      "SumCLF",
      "SumGLF",
      "SumJXF",
      "SumPrice",
      "SumProfit",
      "SumRGF",
      "SumRisk",
      "UnitPrice",
      "_Unit",
      "CLLimitedPrice",
      "LimitedPrice",
      "SpecialDiscription",
      "LimitedSumPrice",
      "ControlPrice",
      "ControlSumPrice",
      "Detail"}},
    {"measure",
     {"Amount", "CLF", "Code", "Fee", "GLF", "Id", "JXF", "MarkCode", "Name", "Profit", "RGF",
      "Risk", "Sbz", "SumPrice", "UnitPrice", "_Unit"}},
    {"item",
     {"Amount", "Code", "Id", "MarkCode", "Name", "Sbz", "SumPrice", "UnitPrice", "_Unit",
      "sWorkArea"}},
    {"resource",
     {"Amount", "Code", "Id", "iType", "JGType", "Name", "Sbz", "Spec", "Specs", "SumPrice",
      "UnitPrice", "_Unit", "CLType"}},
    {"reserved", {}},
};

// Linear search over kKinds; it returns nullptr for an unknown key, which ReadSource turns into an
// error on the table line.
const Kind* FindKind(std::string_view key) {
  for (const Kind& k : kKinds)
    if (k.key == key) return &k;
  return nullptr;
}

// One output level: the source file it is read from, the level handed to the writer, and the kind
// of table required at each position.
struct Level {
  std::string_view source;
  tl::ColumnConfigLevel level;
  std::vector<std::string_view> tables;  // kind per position
};

// main reads and writes the levels in this order. The length of each kind list is the exact number
// of tables a source must declare: 16 for ColumnConfig.txt, 7 for MonomialColumnConfig.txt and 14
// for ProjectColumnConfig.txt.
const std::vector<Level> kLevels = {
    {"ColumnConfig.txt",
     tl::ColumnConfigLevel::Specialty,
     {"fee", "bill", "bill", "measure", "item", "item", "resource", "resource", "resource",
      "resource", "reserved", "item", "item", "item", "item", "item"}},
    {"MonomialColumnConfig.txt",
     tl::ColumnConfigLevel::Monomial,
     {"fee", "item", "item", "item", "item", "item", "item"}},
    {"ProjectColumnConfig.txt",
     tl::ColumnConfigLevel::Project,
     {"info", "fee", "bill", "measure", "measure", "measure", "measure", "measure", "item", "item",
      "resource", "resource", "resource", "resource"}},
};

// Discipline keys by discipline number 1..8.
constexpr std::array<std::string_view, 8> kDisciplines = {"t", "a",  "s",  "y",
                                                          "v", "yl", "rf", "zj"};

struct SourceError {
  std::string text;
};

// A set of (side, discipline) switches: index side * 8 + discipline - 1, side 0 tender.
using Switches = std::array<bool, 16>;

// "z*", "t*", "*", "-" or side letter + discipline key ("zt", "tyl", ...), comma-separated.
Switches ParseSwitches(std::string_view text) {
  // Starts all false, so "-" yields a set in which the column is neither taken nor locked
  // anywhere.
  Switches out{};
  if (text == "-") return out;
  // The loop runs while start <= size, so an empty text or a trailing comma still produces one
  // empty token; that token matches nothing and is rejected.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view tok = text.substr(start, end - start);
    bool ok = false;
    if (tok == "*") {
      out.fill(true);
      ok = true;
    } else if (tok.size() >= 2 && (tok[0] == 'z' || tok[0] == 't')) {
      const int side = tok[0] == 'z' ? 0 : 1;
      const std::string_view key = tok.substr(1);
      // Every discipline is tried. "*" sets all eight on that side, and otherwise the key must
      // match exactly: "tyl" finds "yl" at d = 5 and sets out[13], while "ty" sets only out[11].
      for (int d = 0; d < 8; ++d) {
        if (key == "*" || key == kDisciplines[size_t(d)]) {
          out[size_t(side * 8 + d)] = true;
          ok = true;
        }
      }
    }
    // An unmatched token stops the parse; ReadSource's SwitchesOf adds the line position to the
    // message.
    if (!ok) throw SourceError{"unknown side or discipline \"" + std::string(tok) + "\""};
    // After the last token end equals size, so start becomes size + 1 and the loop ends.
    start = end + 1;
  }
  return out;
}

// Splits on any whitespace, so a caption or a name can only be a single word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Succeeds only when stol consumes the whole string: "12" gives 12, while "12x" and "" give false.
// The exceptions stol throws for text without digits or out of range also come back as false.
bool ParseInt(const std::string& s, int32_t& v) {
  try {
    size_t used = 0;
    const long x = std::stol(s, &used);
    if (used != s.size()) return false;
    v = int32_t(x);
    return true;
  } catch (...) {
    return false;
  }
}

// One slot per column of the table's kind. Slots the source never names keep an empty caption and
// all switches false, and are still written.
struct Column {
  std::string caption;
  Switches take{}, lock{};
  // Set when a column line fills this slot, which lets ReadSource reject the same column listed
  // twice.
  bool listed = false;
};

struct Table {
  const Kind* kind = nullptr;
  std::string name;
  // Each flag is set by the option word of the same name on the table line; an option that is left
  // out stays false.
  bool active = false, tender = false, bid = false;
  int32_t extend = 0;
  std::vector<Column> columns;
  // Number of the table's heading line, taken from the line counter when the table was read.
  int line = 0;
};

// Copies two switch sets into the 32 visibility and lock members through a table of member
// pointers. Row d of the table follows the order of kDisciplines.
void SetFlags(tl::TfoColumn& c, const Switches& take, const Switches& lock) {
  using F = bool tl::TfoColumn::*;
  // Per discipline: tender Visible, tender Lock, bid Visible, bid Lock.
  static constexpr F kFlags[8][4] = {
      {&tl::TfoColumn::ztVisible, &tl::TfoColumn::ztLock, &tl::TfoColumn::ttVisible,
       &tl::TfoColumn::ttLock},
      {&tl::TfoColumn::zaVisible, &tl::TfoColumn::zaLock, &tl::TfoColumn::taVisible,
       &tl::TfoColumn::taLock},
      {&tl::TfoColumn::zsVisible, &tl::TfoColumn::zsLock, &tl::TfoColumn::tsVisible,
       &tl::TfoColumn::tsLock},
      {&tl::TfoColumn::zyVisible, &tl::TfoColumn::zyLock, &tl::TfoColumn::tyVisible,
       &tl::TfoColumn::tyLock},
      {&tl::TfoColumn::zvVisible, &tl::TfoColumn::zvLock, &tl::TfoColumn::tvVisible,
       &tl::TfoColumn::tvLock},
      {&tl::TfoColumn::zylVisible, &tl::TfoColumn::zylLock, &tl::TfoColumn::tylVisible,
       &tl::TfoColumn::tylLock},
      {&tl::TfoColumn::zrfVisible, &tl::TfoColumn::zrfLock, &tl::TfoColumn::trfVisible,
       &tl::TfoColumn::trfLock},
      {&tl::TfoColumn::zzjVisible, &tl::TfoColumn::zzjLock, &tl::TfoColumn::tzjVisible,
       &tl::TfoColumn::tzjLock},
  };
  // Side 0 uses indexes 0..7 and side 1 uses 8..15: for d = 5 ("yl"), take[5] goes to zylVisible
  // and take[13] goes to tylVisible.
  for (size_t d = 0; d < 8; ++d) {
    c.*kFlags[d][0] = take[d];
    c.*kFlags[d][1] = lock[d];
    c.*kFlags[d][2] = take[8 + d];
    c.*kFlags[d][3] = lock[8 + d];
  }
}

// Reads one level's source into tables; throws SourceError with "<file>:<line>: ...".
std::vector<Table> ReadSource(const fs::path& file, const Level& level) {
  // The file is opened in binary mode, so a CRLF line keeps its '\r'; the loop strips it below.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SourceError{file.string() + ": cannot be read"};
  std::vector<Table> tables;
  int lineNo = 0;
  std::string line;
  // Reads lineNo when it is called, so every error names the line currently being read.
  auto fail = [&](const std::string& why) {
    throw SourceError{file.string() + ":" + std::to_string(lineNo) + ": " + why};
  };
  // The switches after "take=" / "lock=", their faults placed on this line.
  auto SwitchesOf = [&](const std::string& word) {
    // substr(5) drops the "take=" or "lock=" prefix; both are five characters long.
    try {
      return ParseSwitches(std::string_view(word).substr(5));
    } catch (const SourceError& e) {
      fail(e.text);
    }
    // fail always throws, so this return only gives the lambda a value on every path.
    return Switches{};
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A UTF-8 byte-order mark is removed from the first line only.
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // '#' begins a comment anywhere on a line, so neither a name nor a caption can contain it.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "table") {
      // table <kind> <name> [active] [tender] [bid] [extend=N]
      if (w.size() < 3) fail("a table needs a kind and a name");
      // pos is the index this table will get, and it selects the kind the level requires at that
      // position.
      const size_t pos = tables.size();
      if (pos >= level.tables.size())
        fail("the level has " + std::to_string(level.tables.size()) + " tables");
      Table t;
      t.kind = FindKind(w[1]);
      if (!t.kind) fail("unknown kind of table \"" + w[1] + "\"");
      // Tables must appear in the level's exact order; for example, ColumnConfig.txt must declare
      // "bill" as table 1.
      if (t.kind->key != level.tables[pos])
        fail("table " + std::to_string(pos) + " of this level is of kind \"" +
             std::string(level.tables[pos]) + "\", not \"" + w[1] + "\"");
      t.name = w[2];
      t.line = lineNo;
      // Options may come in any order and may be repeated; the last extend= wins.
      for (size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "active")
          t.active = true;
        else if (w[i] == "tender")
          t.tender = true;
        else if (w[i] == "bid")
          t.bid = true;
        else if (w[i].rfind("extend=", 0) == 0) {
          // substr(7) drops "extend=".
          if (!ParseInt(w[i].substr(7), t.extend)) fail("extend is not a whole number");
        } else {
          fail("unknown table option \"" + w[i] + "\"");
        }
      }
      // Creates one unlisted slot for each column of the kind, so Build always writes the kind's
      // full column list.
      t.columns.resize(t.kind->columns.size());
      tables.push_back(std::move(t));
      continue;
    }
    // <column> <caption> take=<switches> [lock=<switches>]
    if (tables.empty()) fail("a column before the first table");
    Table& t = tables.back();
    // index starts at size, which means "not found", and stays there when no column of the kind
    // matches the word.
    size_t index = t.kind->columns.size();
    for (size_t i = 0; i < t.kind->columns.size(); ++i)
      if (t.kind->columns[i] == w[0]) index = i;
    if (index == t.kind->columns.size())
      fail("a table of kind \"" + std::string(t.kind->key) + "\" has no column \"" + w[0] + "\"");
    Column& c = t.columns[index];
    // The check for a repeated column comes before the check of the line's length, so a repeated
    // column is reported as such even if its line is short.
    if (c.listed) fail("column \"" + w[0] + "\" listed twice");
    if (w.size() < 3) fail("a column needs a caption and take=");
    c.listed = true;
    c.caption = w[1];
    bool hasTake = false;
    // Every word after the caption must be a take= or lock= option; a repeated option overwrites
    // the earlier one.
    for (size_t i = 2; i < w.size(); ++i) {
      if (w[i].rfind("take=", 0) == 0) {
        c.take = SwitchesOf(w[i]);
        hasTake = true;
      } else if (w[i].rfind("lock=", 0) == 0) {
        c.lock = SwitchesOf(w[i]);
      } else {
        fail("unknown column option \"" + w[i] + "\"");
      }
    }
    if (!hasTake) fail("column \"" + w[0] + "\" says nothing about take=");
    // A lock needs a take at the same index: take=zt lock=z* fails because z* also locks za (index
    // 1), which is not taken.
    for (size_t i = 0; i < 16; ++i)
      if (c.lock[i] && !c.take[i]) fail("column \"" + w[0] + "\" is locked where it is not taken");
  }
  if (tables.size() != level.tables.size()) {
    lineNo = lineNo == 0 ? 1 : lineNo;
    fail("the level needs " + std::to_string(level.tables.size()) + " tables, the source has " +
         std::to_string(tables.size()));
  }
  return tables;
}

// Appends the tables in source order, which ReadSource has already matched to the level's order.
// Every kind column is emitted, and unlisted ones get an empty caption and cleared flags.
void Build(const std::vector<Table>& tables, tl::TfoConfigs& cfg) {
  for (const Table& t : tables) {
    // The result of AddNew is used as a TfoTable so that its fields can be set.
    auto* table = static_cast<tl::TfoTable*>(cfg.AddNew());
    table->Name = t.name;
    table->Active = t.active;
    table->ZBActive = t.tender;
    table->TBActive = t.bid;
    table->Extend = t.extend;
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const Column& c = t.columns[i];
      auto* col = static_cast<tl::TfoColumn*>(table->AddNew());
      // Ids are 1-based positions in the kind's column list, not positions in the source.
      col->Id = int32_t(i + 1);
      col->Name = std::string(t.kind->columns[i]);
      col->BZ = c.caption;
      SetFlags(*col, c.take, c.lock);
    }
  }
}

}  // namespace

// Processes the levels in kLevels order and stops at the first failure. Files written for earlier
// levels stay in the program folder.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tl_costhub_gen <source folder> <program folder>\n");
    // Exit status 2 marks wrong usage; 1 marks a source error or a write error.
    return 2;
  }
  const fs::path source = argv[1];
  const std::string program = argv[2];
  for (const Level& level : kLevels) {
    try {
      const std::vector<Table> tables = ReadSource(source / std::string(level.source), level);
      tl::TfoConfigs cfg;
      Build(tables, cfg);
      std::string error;
      // The writer reports failure through its return value and the error string, not through
      // SourceError.
      if (!tl::WriteColumnConfigs(program, level.level, cfg, &error)) {
        std::fprintf(stderr, "tl_costhub_gen: %s: %s\n",
                     std::string(tl::ColumnConfigFileName(level.level)).c_str(), error.c_str());
        return 1;
      }
    } catch (const SourceError& e) {
      std::fprintf(stderr, "tl_costhub_gen: %s\n", e.text.c_str());
      return 1;
    }
  }
  return 0;
}
