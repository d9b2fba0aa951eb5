/*
 * Saves and loads the check-result tree list as a tab-separated text file: a fixed header line,
 * then one line per node giving its depth and eleven escaped cells. Saving walks the tree in
 * pre-order, escapes each cell, converts the whole text from UTF-8 to GBK and writes it through
 * WriteFileAtomic. Loading first resets the target with SetupCheckResultTree, then reads and
 * converts the file back. It rebuilds the hierarchy line by line, keeping the most recent node at
 * each depth as the parent for the next deeper line. A rejected line clears the rows and returns
 * false with the path and line number in the reason.
 */
#include "tenderloom/reports/check_result_tree.h"

#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"

namespace tl::reports {

namespace {

// Loading compares the whole first line to this text, so a file with any other header is refused.
constexpr const char* kHeader = "TLCHECKTREE 1 11";
// 64 shifted left by 20 is 67108864 bytes; it is checked against the raw bytes before conversion.
constexpr size_t kMaxFileSize = 64u << 20;

// Appends s to out, turning the four characters that would break the line and cell structure into
// two-character escapes; for example a cell a<TAB>b becomes a\tb, so a real tab in the file always
// separates cells.
void Escape(std::string_view s, std::string& out) {
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

// Reverses Escape into out, which is cleared first. It returns false for a backslash at the end of
// s or one followed by anything but \, t, n or r, so each cell written by Escape comes back
// unchanged.
bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A trailing backslash has nothing after it to escape.
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// Lets callers set the reason and return false in one statement; error may be null.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// Clears both rows and columns before adding the eleven, so a tree that was already in use ends up
// with exactly the layout the file format expects. Column names run from CheckListColumn1 to
// CheckListColumn11.
void SetupCheckResultTree(TreeList& tree) {
  tree.Clear();
  tree.ClearColumns();
  static const char* const captions[kCheckResultTreeColumns] = {
      "项目名称", "类型", "行号",     "编码",     "名称",    "填报值",
      "计算值",   "序号", "记录名称", "记录标识", "记录级别"};
  for (size_t i = 0; i < kCheckResultTreeColumns; ++i)
    tree.AddColumn(TreeListColumn::Named("CheckListColumn" + std::to_string(i + 1), captions[i]));
}

// Each line is the node's Level() followed by a tab before every cell, so eleven cells give twelve
// fields. The whole file is built in memory first.
bool SaveCheckResultTree(const std::string& path, const TreeList& tree, std::string* error) {
  std::string text = std::string(kHeader) + "\r\n";
  for (const TreeListNode* n : tree.PreOrder()) {
    text += std::to_string(n->Level());
    for (size_t c = 0; c < kCheckResultTreeColumns; ++c) {
      text += '\t';
      Escape(n->Text(c), text);
    }
    text += "\r\n";
  }
  // The text is converted to GBK only at the end, so Escape works on the UTF-8 text.
  return WriteFileAtomic(path, Utf8ToGbk(text), error);
}

// SetupCheckResultTree runs before any read, so even a missing file leaves the tree with its
// columns and no rows.
bool LoadCheckResultTree(const std::string& path, TreeList& tree, std::string* error) {
  SetupCheckResultTree(tree);
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  if (bytes.size() > kMaxFileSize) return Fail(error, path + ": 文件过大");
  const std::string text = GbkToUtf8(bytes);
  // parents[d] is the last node read at depth d; a line at depth d attaches to parents[d-1].
  std::vector<TreeListNode*> parents;  // the last node of each depth
  size_t pos = 0;
  size_t lineNo = 0;
  // Every error after the header clears the rows again and names the 1-based line number, which
  // counts blank lines too.
  auto bad = [&](const std::string& why) {
    tree.Clear();
    return Fail(error, path + " 第" + std::to_string(lineNo) + "行: " + why);
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // When no line feed remains, end is text.size() and pos moves past the end, which ends the
    // loop.
    pos = end + 1;
    ++lineNo;
    // Files are written with CR LF, but a bare LF is accepted as well.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNo == 1) {
      if (line != kHeader) return bad("不是检查结果文件");
      continue;
    }
    // Blank lines after the header are skipped but still counted in lineNo.
    if (line.empty()) continue;
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Splits on every tab and keeps empty fields, so a line with n tabs gives n+1 parts; a valid
    // line has eleven tabs and twelve parts.
    while (true) {
      const size_t tab = line.find('\t', start);
      parts.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (parts.size() != kCheckResultTreeColumns + 1) return bad("列数不对");
    size_t depth = 0;
    // At most three digits keeps depth below 1000, so the running value cannot overflow.
    if (parts[0].empty() || parts[0].size() > 3) return bad("层级不对");
    for (char c : parts[0]) {
      if (c < '0' || c > '9') return bad("层级不对");
      depth = depth * 10 + size_t(c - '0');
    }
    // A depth may equal the stack size (one deeper than the previous line) or be smaller. For
    // example, after lines at depths 0 and 1 the stack holds 2 nodes, so depth 2 is accepted and
    // depth 3 refused; the first data line must therefore be depth 0.
    if (depth > parents.size()) return bad("层级不对");
    TreeListNode* node = depth == 0 ? tree.AddTop() : tree.AddChild(parents[depth - 1]);
    // Dropping the deeper entries makes the new node the latest at its depth, so its later
    // siblings and children find it.
    parents.resize(depth);
    parents.push_back(node);
    std::string cell;
    for (size_t c = 0; c < kCheckResultTreeColumns; ++c) {
      if (!Unescape(parts[c + 1], cell)) return bad("转义字符不对");
      // Empty cells are left unset rather than set to an empty string.
      if (!cell.empty()) node->SetText(c, cell);
    }
  }
  // An empty file never reaches the header check, so it is refused here.
  if (lineNo == 0) return bad("不是检查结果文件");
  return true;
}

}  // namespace tl::reports
