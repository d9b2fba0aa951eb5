#pragma once
// What an interchange file carries, asked before the import reads or writes anything, and the
// words for a file of another structure than the import expects.
#include <string>
#include <vector>

namespace tl {

// The shape of an interchange file as far as an import needs it, read with a streaming look
// at element names and the names (Mc) of the parts: a whole-project file is `Data` holding the
// project element `Gcxx` (its units under `DwgcCollector`), a single-specialty file is `Data`
// holding one `Zygc`.
struct TInterchangeShape {
  bool judged = false;   // the look got far enough to tell (readable and well-formed so far)
  std::string root;      // the root element's name
  bool project = false;  // the root is `Data` and holds `Gcxx`
  // With units asked for: the names of the project's unit projects, in order.
  std::vector<std::string> units;
  // The names of the specialty projects (`Zygc`) right under `Data`, in order.
  std::vector<std::string> specialties;
};
// `units`: read on past the project element for the names of its units (the whole file, when
// it is one); without, the look stops at the project element. A file that cannot be read, is
// not well-formed, declares a document type or holds an element with more attributes than an
// interchange file holds is not judged: the library refuses it with its own words.
TInterchangeShape InterchangeShapeOf(const std::string& fileName, bool units = false);

// A whole-project interchange file must hold the project: its root element `Data` must have the
// project element `Gcxx`. A file holding one specialty project instead is named with it and the
// way to import it: "文件中只有专业工程“建筑”的数据，不是整个工程，不能按整个工程导入。请在工程树中
// 选中要导入的专业工程，在XchgIO.ini的[Import]中把ImportBySingle设为1后再导入。"; one holding
// neither ("<Data Schema="" Version="1.0"></Data>") carries no project data and is refused as
// the standard-interface import refuses such a file: "文件中没有工程数据，不能导入。". Empty
// otherwise, and also for a file the look cannot judge (see InterchangeShapeOf) or with another
// root element. Only element names and part names are looked at, and the look stops at the
// project element.
std::string InterchangeProjectProblem(const std::string& fileName);

// What the import says in place of the library's bare "结构不匹配" (the file's structure is not
// the one the import expects): the file's root element when it is not `Data`; in the
// single-specialty mode (`bySingle`, into the specialty `focused`, "教学楼/建筑") a file of the
// whole project with its units named, or one without a specialty; each with the way out.
//   "文件不是接口数据文件（根元素是“DianZiPingBiaoProject”，不是“Data”），不能导入。请选择用
//    “导出标准接口数据”导出的文件。"
//   "文件中是整个工程的数据（单位工程“教学楼”、“宿舍楼”），不是一个专业工程，不能导入到专业工程
//    “教学楼/建筑”。请选择单个专业工程导出的文件；或在XchgIO.ini的[Import]中把ImportBySingle设为0，
//    按整个工程导入。"
//   "文件中没有专业工程的数据，不能导入到专业工程“教学楼/建筑”。请选择单个专业工程导出的文件。"
// "结构不匹配" itself where the look cannot tell more.
std::string StructureMismatchText(const std::string& fileName, bool bySingle,
                                  const std::string& focused);

}  // namespace tl
