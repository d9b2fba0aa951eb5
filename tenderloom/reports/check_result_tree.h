#pragma once
// The saved check-result tree "符合性检查.dat" in the work folder: the check-result window's 预览
// writes it just before it prints the report "符合性检查报表" and deletes it afterwards; the
// report's data builder (FillCheckReport) reads it back.
//
// The tree has eleven columns. Columns 0..7 are the window's own (项目名称, 类型, 行号, 编码,
// 名称, 填报值, 计算值, 序号). The window's level nodes (whole project, units, specialties)
// stand for a project-tree node; the last three columns keep what the report needs of that
// node's record, so the file means the same once the project has changed or closed: the
// record's name, its identifier and its level ("0" whole project, "1" unit, "2" specialty).
// Category and finding rows leave them empty.
//
// On disk (GBK text, CR LF line ends, written through a temporary file and a rename):
//   TLCHECKTREE 1 11
//   <depth>\t<cell 0>\t...\t<cell 10>        one line per node in tree order
// Depth is 0 for a top-level node and at most one more than the line before. Inside a cell a
// backslash, tab, line feed and carriage return are written as \\, \t, \n and \r.
//
// Reading refuses (with a reason, leaving the target empty) a missing or unreadable file, a
// wrong first line, a line with another number of cells, a depth that skips a level, a bad
// escape, and files over 64 MB.
#include <string>

#include "tenderloom/base/tree_list.h"

namespace tl::reports {

inline constexpr const char* kCheckResultTreeFile = "符合性检查.dat";
inline constexpr size_t kCheckResultTreeColumns = 11;

enum CheckResultTreeColumn : size_t {
  kCrXM = 0,       // 项目名称: the level or category name; empty on finding rows
  kCrType,         // 类型
  kCrIndex,        // 行号
  kCrCode,         // 编码
  kCrName,         // 名称
  kCrValue,        // 填报值
  kCrCalValue,     // 计算值
  kCrNo,           // 序号
  kCrRecordName,   // level nodes: the node record's name
  kCrRecordId,     // level nodes: the node record's identifier
  kCrRecordLevel,  // level nodes: "0", "1" or "2"; empty on other rows
};

// An empty tree list with the eleven columns (captions as the window's, then 记录名称, 记录标识,
// 记录级别).
void SetupCheckResultTree(TreeList& tree);

// Writes every node of `tree` (its first eleven cells as text). False with a reason on failure;
// an existing file is then left as it was.
bool SaveCheckResultTree(const std::string& path, const TreeList& tree, std::string* error);

// Replaces `tree`'s rows and columns with the file's. False with a reason on failure (the tree
// is left with its columns and no rows).
bool LoadCheckResultTree(const std::string& path, TreeList& tree, std::string* error);

}  // namespace tl::reports
