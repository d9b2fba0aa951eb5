// tl_datagen: builds the shipped program-folder files from their readable sources.
//
//   tl_datagen <source folder data-src> <output folder bin/data>
//
// - grids/GridColumns.txt -> GridColumns.ini (GBK), the column layout of every grid;
// - files/**              -> the same relative path, text converted from UTF-8 to GBK;
// - templates/**/*.tpl    -> binary grid templates, cells placed by the grid's column layout.
// Any error in a source stops the tool with a message naming the file and line, so a typo in a
// binding name or a column fails the build instead of shipping a grid that cannot be saved.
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

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/grid_template.h"

namespace fs = std::filesystem;

namespace {

// Its message already holds the location; main catches std::exception, so filesystem errors are
// reported the same way.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// [[noreturn]] lets callers such as ToInt end on a call to Fail without a return statement after
// it.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Failure(where + ": " + what);
}

// Removes only spaces, tabs and '\r'; a string made only of these becomes "".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Always returns at least one field, and every field is trimmed: "a| |b" gives {"a","","b"} and ""
// gives {""}.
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

// Reads all lines with a trailing '\r' removed, so both LF and CRLF sources give the same lines.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file.string(), "cannot be read");
  std::vector<std::string> lines;
  std::string line;
  // If the first three bytes are not the byte-order mark, seekg(0) rewinds and they are read as
  // ordinary text.
  if (in.peek() == 0xEF) {  // an editor's UTF-8 byte-order mark is not part of the first line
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

// Creates any missing parent folders first, then writes through tl::WriteFileAtomic and turns its
// error text into a Failure.
void WriteOut(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::string err;
  if (!tl::WriteFileAtomic(file.string(), bytes, &err))
    Fail(file.string(), "cannot be written: " + err);
}

// GBK form of a UTF-8 source text; a character GBK lacks (or bytes that are not UTF-8) would
// ship as '?', so they stop the build instead.
std::string ToGbk(const std::string& utf8, const std::string& where) {
  // The text must survive a round trip: converting the GBK back to UTF-8 has to reproduce the
  // input byte for byte.
  std::string gbk = tl::Utf8ToGbk(utf8);
  if (tl::GbkToUtf8(gbk) != utf8) Fail(where, "holds text that GBK cannot represent");
  return gbk;
}

// Rejects trailing characters such as "12px", and treats empty text and out-of-range values as
// "not a number".
int ToInt(const std::string& s, const std::string& where) {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used);
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  } catch (const std::exception&) {
    Fail(where, "\"" + s + "\" is not a number");
  }
}

// ---------------------------------------------------------------- grid layouts

struct ColumnDef {
  // name is the column's component name and the prefix of its ini keys; saveKey becomes _FlagSave
  // and is also what ColumnOf matches by default.
  std::string name, caption, saveKey;
  // ParseGrids limits type to 0..4 and align to 0..2; width is not limited.
  int width = 0, type = 0, align = 0;
  // Set from the side letters: 'Z' sets the zb flag and 'T' sets the tb flag, for visibility and
  // lock separately.
  bool zbVisible = false, tbVisible = false, zbLock = false, tbLock = false;
};

struct GridDef {
  std::string name;
  // Keeps the order in which keys first appear; a later line with the same key replaces the value
  // in place, which also lets a copied grid override an inherited key.
  std::vector<std::pair<std::string, std::string>> keys;  // DefaultRows, ...
  std::vector<ColumnDef> columns;

  // "#Name" finds a column by its component name and anything else finds it by its saved binding.
  // The first match wins, and -1 means none.
  int ColumnOf(const std::string& key) const {
    if (!key.empty() && key[0] == '#') {
      for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == key.substr(1)) return static_cast<int>(i);
      return -1;
    }
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].saveKey == key) return static_cast<int>(i);
    return -1;
  }
};

// Accepts exactly "-", "Z", "T" or "ZT", so "TZ" or a lower-case letter fails.
void SideLetters(const std::string& s, bool& z, bool& t, const std::string& where) {
  if (s != "-" && s != "Z" && s != "T" && s != "ZT")
    Fail(where, "side letters must be Z, T, ZT or -");
  z = s.find('Z') != std::string::npos;
  t = s.find('T') != std::string::npos;
}

// Builds the name of a column whose source leaves the name empty: grid "G" at position 2 gives
// "GColumn3".
std::string AutoName(const std::string& grid, size_t pos) {
  return grid + "Column" + std::to_string(pos + 1);
}

std::vector<GridDef> ParseGrids(const fs::path& file) {
  std::vector<GridDef> grids;
  std::vector<std::string> lines = ReadLines(file);
  GridDef* cur = nullptr;
  // Errors name the 1-based line number of the source.
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string where = file.string() + ":" + std::to_string(n + 1);
    std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) Fail(where, "missing ]");
      GridDef g;
      g.name = line.substr(1, close - 1);
      // Grid names must be unique in the file; later grids refer to earlier ones by name.
      for (const GridDef& other : grids)
        if (other.name == g.name) Fail(where, "grid " + g.name + " appears twice");
      // "[New] = Old" starts the new grid as a copy of the keys and columns of a grid defined
      // above it.
      std::string rest = Trim(line.substr(close + 1));
      if (!rest.empty()) {
        if (rest[0] != '=') Fail(where, "expected \"= OtherGrid\"");
        std::string base = Trim(rest.substr(1));
        auto it = std::find_if(grids.begin(), grids.end(),
                               [&](const GridDef& d) { return d.name == base; });
        if (it == grids.end())
          Fail(where, "unknown grid " + base + " (copy only from grids above)");
        g.keys = it->keys;
        g.columns = it->columns;
        // Inherited automatic names are renamed to the new grid ("OldColumn1" becomes
        // "NewColumn1"), while names written out in the source are kept.
        for (size_t i = 0; i < g.columns.size(); ++i)
          if (g.columns[i].name == AutoName(base, i)) g.columns[i].name = AutoName(g.name, i);
      }
      grids.push_back(std::move(g));
      cur = &grids.back();
      continue;
    }
    if (!cur) Fail(where, "line before the first [grid]");
    // "~From=To" renames the caption of every column captioned exactly From; the text on each side
    // of '=' is used untrimmed.
    if (line[0] == '~') {
      size_t eq = line.find('=');
      if (eq == std::string::npos) Fail(where, "expected ~Caption=New caption");
      std::string from = line.substr(1, eq - 1), to = line.substr(eq + 1);
      bool found = false;
      for (ColumnDef& c : cur->columns)
        if (c.caption == from) c.caption = to, found = true;
      if (!found) Fail(where, "no column captioned " + from);
      continue;
    }
    // A line without '|' is a grid key, such as DefaultRows=.
    if (line.find('|') == std::string::npos) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) Fail(where, "expected Key=Value or a column line");
      std::string key = Trim(line.substr(0, eq));
      auto it = std::find_if(cur->keys.begin(), cur->keys.end(),
                             [&](auto& kv) { return kv.first == key; });
      if (it != cur->keys.end())
        it->second = Trim(line.substr(eq + 1));
      else
        cur->keys.emplace_back(key, Trim(line.substr(eq + 1)));
      continue;
    }
    // The raw line is split; Split trims each field anyway.
    std::vector<std::string> f = Split(lines[n], '|');
    if (f.size() != 8)
      Fail(where, "a column line has 8 fields, this one " + std::to_string(f.size()));
    ColumnDef c;
    // An empty name field gives an automatic name from the column's position: the fourth column of
    // grid "G" becomes "GColumn4".
    c.name = f[0].empty() ? AutoName(cur->name, cur->columns.size()) : f[0];
    c.caption = f[1];
    c.saveKey = f[2];
    c.width = ToInt(f[3], where);
    c.type = ToInt(f[4], where);
    c.align = ToInt(f[5], where);
    if (c.type < 0 || c.type > 4) Fail(where, "type must be 0..4");
    if (c.align < 0 || c.align > 2) Fail(where, "alignment must be 0..2");
    SideLetters(f[6], c.zbVisible, c.tbVisible, where);
    SideLetters(f[7], c.zbLock, c.tbLock, where);
    // The duplicate check covers inherited columns too, so a copied grid cannot add a column under
    // a name it already has.
    for (const ColumnDef& other : cur->columns)
      if (other.name == c.name) Fail(where, "column name " + c.name + " appears twice");
    cur->columns.push_back(std::move(c));
  }
  // Checked only after all lines are read, so a grid made by copying is not flagged as empty.
  for (const GridDef& g : grids)
    if (g.columns.empty()) Fail(file.string(), "grid " + g.name + " has no columns");
  return grids;
}

// Builds the ini as UTF-8 with CRLF line ends; main converts it to GBK. _Order is the column's
// index in the grid, and _Alignment_Vert is always 2.
std::string GridColumnsIni(const std::vector<GridDef>& grids) {
  std::ostringstream o;
  o << "; 网格列设置: 每个网格一节, 节名为网格的组件名; 列的键为列的组件名加后缀.\r\n"
       "; _Order 列位置(0 起), _Caption 列标题, _FlagSave 对应字段(保存绑定名),\r\n"
       "; _Type 列类型(0 字符型, 1 整型, 2 浮点型, 3 自动增长, 4 字符型特殊处理),\r\n"
       "; _Alignment 水平对齐(0 左, 1 右, 2 居中), _Alignment_Vert 垂直对齐(0 上, 1 下, 2 "
       "居中),\r\n"
       "; _Width 宽度, _ZBVisibled/_ZBLock 招标显示/锁定, _TBVisibled/_TBLock 投标显示/锁定.\r\n"
       "; 由 data-src/grids/GridColumns.txt 生成.\r\n";
  for (const GridDef& g : grids) {
    // Each grid's keys come first, then its columns in order.
    o << "\r\n[" << g.name << "]\r\n";
    for (const auto& [k, v] : g.keys) o << k << "=" << v << "\r\n";
    for (size_t i = 0; i < g.columns.size(); ++i) {
      const ColumnDef& c = g.columns[i];
      o << c.name << "_Order=" << i << "\r\n"
        << c.name << "_Caption=" << c.caption << "\r\n"
        << c.name << "_FlagSave=" << c.saveKey << "\r\n"
        << c.name << "_Type=" << c.type << "\r\n"
        << c.name << "_Width=" << c.width << "\r\n"
        << c.name << "_Alignment=" << c.align << "\r\n"
        << c.name << "_Alignment_Vert=2\r\n"
        << c.name << "_ZBVisibled=" << (c.zbVisible ? 1 : 0) << "\r\n"
        << c.name << "_ZBLock=" << (c.zbLock ? 1 : 0) << "\r\n"
        << c.name << "_TBVisibled=" << (c.tbVisible ? 1 : 0) << "\r\n"
        << c.name << "_TBLock=" << (c.tbLock ? 1 : 0) << "\r\n";
    }
  }
  return o.str();
}

// ---------------------------------------------------------------- templates

// Discipline names (file names of the per-discipline templates) and rate-variable prefixes,
// by specialty type 1..7.
const char* const kDisciplineNames[7] = {"建筑", "装饰", "安装", "市政土建", "市政安装", "园林", "人防"};
// Indexed by type - 1, like kDisciplineNames; type 3 picks "a_".
const char* const kRatePrefixes[7] = {"t_", "z_", "a_", "st_", "sa_", "y_", "r_"};

// {T} discipline name, {P} rate prefix, {N} type number, {v:a,b,c,d,e,f,g} the value of the type.
std::string Expand(const std::string& s, int type, const std::string& where) {
  // Copies the text and replaces each {...} token. With type 0 (no @disciplines) any token fails,
  // so a plain template must not use braces.
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '{') {
      out += s[i++];
      continue;
    }
    // A token runs from '{' to the next '}'; braces cannot nest.
    size_t close = s.find('}', i);
    if (close == std::string::npos) Fail(where, "unclosed {");
    std::string tok = s.substr(i + 1, close - i - 1);
    if (type == 0) Fail(where, "{" + tok + "} needs @disciplines");
    if (tok == "T")
      out += kDisciplineNames[type - 1];
    else if (tok == "P")
      out += kRatePrefixes[type - 1];
    else if (tok == "N")
      out += std::to_string(type);
    else if (tok.rfind("v:", 0) == 0) {
      // {v:...} picks the value at the type's position: {v:a,b,c,d,e,f,g} with type 4 gives "d".
      std::vector<std::string> v = Split(tok.substr(2), ',');
      if (v.size() != 7) Fail(where, "{v:...} needs 7 values, one per discipline");
      out += v[type - 1];
    } else
      Fail(where, "unknown {" + tok + "}");
    // Scanning resumes after the '}', so replaced text is never expanded again.
    i = close + 1;
  }
  return out;
}

struct TemplateRow {
  // Nesting depth: 0 is a top row, and each level may be at most one deeper than the row kept
  // above it.
  int level = 0;
  std::set<int> only;  // disciplines the row belongs to; empty = all
  std::vector<std::string> cells;
  // File and line of the row, kept because errors about the row are raised only while the trees
  // are built.
  std::string where;
};

// Reads directives and rows first, then builds one tree per discipline type (or a single tree) and
// writes it to every @file name. written counts the files written.
void BuildTemplates(const fs::path& file, const std::map<std::string, const GridDef*>& grids,
                    const fs::path& outDir, int& written) {
  std::vector<std::string> lines = ReadLines(file);
  const GridDef* grid = nullptr;
  std::vector<std::string> outNames;
  std::vector<int> disciplines;  // empty: one file without expansion
  // columnOf maps a cell's position in a row to the index of a grid column; @columns fills it.
  std::vector<int> columnOf;
  // defaults holds (column, text) pairs from @set; they are applied to every row before the row's
  // own cells.
  std::vector<std::pair<int, std::string>> defaults;
  std::vector<TemplateRow> rows;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string where = file.string() + ":" + std::to_string(n + 1);
    std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '@') {
      size_t sp = line.find(' ');
      // The directive name runs up to the first space, and the rest of the line, trimmed, is its
      // argument.
      std::string cmd = line.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
      std::string arg = sp == std::string::npos ? "" : Trim(line.substr(sp + 1));
      // A later @grid replaces the earlier one, but @columns and @set already resolved keep the
      // indexes of the grid current when they were read.
      if (cmd == "grid") {
        auto it = grids.find(arg);
        if (it == grids.end()) Fail(where, "unknown grid " + arg);
        grid = it->second;
      } else if (cmd == "file") {
        // Several @file lines write the same tree to several paths.
        outNames.push_back(arg);
      } else if (cmd == "disciplines") {
        // Discipline numbers accumulate over all @disciplines lines, and a repeated number builds
        // that discipline twice.
        for (const std::string& d : Split(arg, ',')) {
          int t = ToInt(d, where);
          if (t < 1 || t > 7) Fail(where, "disciplines are 1..7");
          disciplines.push_back(t);
        }
      } else if (cmd == "columns") {
        if (!grid) Fail(where, "@columns before @grid");
        // Each '|'-separated key is resolved with ColumnOf, so "#Name|Code" takes one column by
        // name and one by binding.
        for (const std::string& k : Split(arg, '|')) {
          int c = grid->ColumnOf(k);
          if (c < 0) Fail(where, "grid " + grid->name + " has no column bound to " + k);
          columnOf.push_back(c);
        }
      } else if (cmd == "set") {
        if (!grid) Fail(where, "@set before @grid");
        size_t eq = arg.find('=');
        if (eq == std::string::npos) Fail(where, "expected @set key=value");
        int c = grid->ColumnOf(Trim(arg.substr(0, eq)));
        if (c < 0)
          Fail(where, "grid " + grid->name + " has no column bound to " + arg.substr(0, eq));
        defaults.emplace_back(c, Trim(arg.substr(eq + 1)));
      } else {
        Fail(where, "unknown directive @" + cmd);
      }
      continue;
    }
    // Rows need @columns first, because the number of cells is checked against it.
    if (columnOf.empty()) Fail(where, "row before @columns");
    std::vector<std::string> f = Split(lines[n], '|');
    // Field 0 is the level and the rest are cells: with "@columns A|B" a row reads "1|x|y".
    if (f.size() != columnOf.size() + 1)
      Fail(where, "row has " + std::to_string(f.size() - 1) + " cells, @columns names " +
                      std::to_string(columnOf.size()));
    TemplateRow row;
    row.where = where;
    // "1@2,3" means level 1, kept only for disciplines 2 and 3; these numbers are not
    // range-checked.
    std::string lv = f[0];
    size_t at = lv.find('@');
    if (at != std::string::npos) {
      for (const std::string& d : Split(lv.substr(at + 1), ',')) row.only.insert(ToInt(d, where));
      lv = lv.substr(0, at);
    }
    row.level = ToInt(Trim(lv), where);
    row.cells.assign(f.begin() + 1, f.end());
    rows.push_back(std::move(row));
  }
  if (!grid || outNames.empty()) Fail(file.string(), "needs @grid and @file");

  // {0} means one pass without discipline filtering or macro expansion.
  std::vector<int> types = disciplines.empty() ? std::vector<int>{0} : disciplines;
  for (int type : types) {
    // Each type gets a fresh tree whose columns are all of the grid's columns in grid order, not
    // only those named by @columns.
    tl::TreeList tree(grid->name);
    for (const ColumnDef& c : grid->columns)
      tree.AddColumn(tl::TreeListColumn::Named(c.name, c.caption, c.saveKey));
    std::vector<tl::TreeListNode*> parents;  // parents[level] = last row of that level
    for (const TemplateRow& row : rows) {
      // A row tied to other disciplines is skipped; in the type-0 pass every row is kept.
      if (type != 0 && !row.only.empty() && !row.only.count(type)) continue;
      // After kept rows at levels 0 and 1, parents holds two nodes, so the next row may be at
      // level 0, 1 or 2.
      if (row.level < 0 || row.level > static_cast<int>(parents.size()))
        Fail(row.where, "level " + std::to_string(row.level) + " does not follow the row above");
      // Truncating to the row's level leaves exactly its ancestors, and back() is its direct
      // parent.
      parents.resize(static_cast<size_t>(row.level));
      tl::TreeListNode* node = tree.AddChild(row.level == 0 ? nullptr : parents.back());
      // Defaults go first, so a non-empty cell overrides them, while an empty cell keeps the
      // default.
      for (const auto& [c, v] : defaults)
        node->SetText(static_cast<size_t>(c), Expand(v, type, row.where));
      for (size_t i = 0; i < row.cells.size(); ++i) {
        if (row.cells[i].empty()) continue;
        std::string text = Expand(row.cells[i], type, row.where);
        // The result is thrown away: the call only stops the build on text GBK cannot hold, and
        // the node receives the UTF-8 text.
        ToGbk(text, row.where);
        node->SetText(static_cast<size_t>(columnOf[i]), text);
      }
      parents.push_back(node);
    }
    // Fails when no row survived, for example when every row is tied to other disciplines.
    if (tree.TopCount() == 0) Fail(file.string(), "template without rows");
    for (const std::string& name : outNames) {
      // The output name is expanded per type, so {T} or {N} in @file gives each discipline its own
      // file.
      fs::path out = outDir / fs::path(Expand(name, type, file.string()));
      WriteOut(out, tl::EncodeGridTemplate(tree));
      ++written;
    }
  }
}

// Compares the extension in lower case; only these extensions are converted to GBK, and every
// other file is copied byte for byte.
bool IsTextFile(const fs::path& p) {
  std::string ext = tl::AsciiLower(p.extension().string());
  // Report settings (.rpm) are ini files too. Report templates (.fr3) are UTF-8 XML and are
  // copied as they are.
  return ext == ".ini" || ext == ".dat" || ext == ".xml" || ext == ".txt" || ext == ".rpm";
}

}  // namespace

// Order matters: the grids are parsed first, because the ini and the templates both depend on
// them; then the plain files are copied and the templates built.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tl_datagen <data-src folder> <output folder>\n");
    return 2;
  }
  fs::path src = argv[1], out = argv[2];
  try {
    std::vector<GridDef> grids = ParseGrids(src / "grids" / "GridColumns.txt");
    WriteOut(out / "GridColumns.ini",
             ToGbk(GridColumnsIni(grids), (src / "grids" / "GridColumns.txt").string()));
    std::map<std::string, const GridDef*> byName;
    // byName points into grids, which is not changed afterwards, so the pointers stay valid.
    for (const GridDef& g : grids) byName[g.name] = &g;

    int files = 0;
    // The files and templates folders are optional; when one is missing, its count stays 0.
    if (fs::exists(src / "files")) {
      for (const auto& e : fs::recursive_directory_iterator(src / "files")) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), src / "files");
        std::string bytes;
        if (!tl::ReadWholeFile(e.path().string(), bytes)) Fail(e.path().string(), "cannot be read");
        // A byte-order mark is removed only from text files, before conversion; other files keep
        // every byte.
        if (IsTextFile(rel) && bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
        WriteOut(out / rel, IsTextFile(rel) ? ToGbk(bytes, e.path().string()) : bytes);
        ++files;
      }
    }

    int templates = 0;
    std::vector<fs::path> sources;
    if (fs::exists(src / "templates"))
      for (const auto& e : fs::recursive_directory_iterator(src / "templates"))
        if (e.is_regular_file() && e.path().extension() == ".tpl") sources.push_back(e.path());
    // Sorting fixes the processing order, so a later template that writes the same output path
    // always wins the same way.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& p : sources) BuildTemplates(p, byName, out, templates);

    std::printf("tl_datagen: %zu grid layouts, %d files, %d templates\n", grids.size(), files,
                templates);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tl_datagen: %s\n", e.what());
    return 1;
  }
}
