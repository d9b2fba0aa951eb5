// The look at an interchange file before its import: a whole-project file must hold its project
// element; anything else is left for the library to judge.
#include "tenderloom/interchange/interchange_preflight.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/common/temp_folder.h"

namespace tl {
namespace {

TEST(InterchangePreflight, AFileWithoutItsProjectElementIsRefused) {
  test::TempFolder tmp{"tl_xchg_preflight_"};
  const std::string refused = "文件中没有工程数据，不能导入。";
  // Many attributes on one element: the look stops at the bound, before the parser.
  std::string crowded = "<Data Schema=\"\" Version=\"1.0\"><X";
  for (int i = 0; i < 300; ++i) crowded += " a" + std::to_string(i) + "=\"1\"";
  crowded += "/></Data>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string said;
  };
  const Case cases[] = {
      {"only the root element", "<Data Schema=\"\" Version=\"1.0\"></Data>", refused},
      {"an empty root", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Data Schema=\"\"/>",
       refused},
      {"a root with other elements only", "<Data><Note/><Other/></Data>", refused},
      // A file of one specialty, as the single-specialty export writes it: named, with the way
      // to import it.
      {"one specialty", "<Data Schema=\"\" Version=\"1.0\"><Zygc Xh=\"1\" Mc=\"装饰\"/></Data>",
       "文件中只有专业工程“装饰”的数据，不是整个工程，不能按整个工程导入。请在工程树中选中要导入的"
       "专业工程，在XchgIO.ini的[Import]中把ImportBySingle设为1后再导入。"},
      {"the project element", "<Data Schema=\"\" Version=\"1.0\"><Gcxx Gcmc=\"实验学校\"/></Data>",
       ""},
      {"the project element after another", "<Data><Note/><Gcxx/></Data>", ""},
      {"the project element deeper down only", "<Data><Note><Gcxx/></Note></Data>", refused},
      {"another root", "<Project><Gcxx/></Project>", ""},
      {"not well-formed", "<Data><Gcx", ""},
      {"a document type", "<!DOCTYPE Data [<!ENTITY a \"b\">]><Data></Data>", ""},
      {"too many attributes", crowded, ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = tmp.path() + "f.xml";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes; }
    EXPECT_EQ(InterchangeProjectProblem(file), c.said);
  }
  EXPECT_EQ(InterchangeProjectProblem(tmp.path() + "missing.xml"), "");
}

// The words in place of the library's bare "结构不匹配": what the file is, by its root and its
// parts, and the way out; "结构不匹配" itself where the look cannot tell.
TEST(InterchangePreflight, AnotherStructureIsNamedWithTheWayOut) {
  test::TempFolder tmp{"tl_xchg_preflight_"};
  std::string sevenUnits = "<Data><Gcxx><DwgcCollector>";
  for (int i = 1; i <= 7; ++i) sevenUnits += "<Dwgc Mc=\"" + std::to_string(i) + "号楼\"/>";
  sevenUnits += "</DwgcCollector></Gcxx></Data>";
  const std::string whole =
      "<Data Schema=\"\" Version=\"1.0\"><Gcxx Gcmc=\"实验学校\"><DwgcCollector><Dwgc Xh=\"1\" "
      "Mc=\"教学楼\"><ZygcCollector><Zygc Mc=\"土建\"/></ZygcCollector></Dwgc><Dwgc Xh=\"2\" "
      "Mc=\"宿舍楼\"/></DwgcCollector></Gcxx></Data>";
  const std::string wayBack =
      "，不是一个专业工程，不能导入到专业工程“教学楼/建筑”。请选择单个专业工程导出的文件；或在"
      "XchgIO.ini的[Import]中把ImportBySingle设为0，按整个工程导入。";
  struct Case {
    const char* what;
    std::string bytes;
    bool bySingle;
    std::string said;
  };
  const Case cases[] = {
      {"a standard-interface file", "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\"/>",
       false,
       "文件不是接口数据文件（根元素是“DianZiPingBiaoProject”，不是“Data”），不能导入。请选择用"
       "“导出标准接口数据”导出的文件。"},
      {"a whole project by single specialty", whole, true,
       "文件中是整个工程的数据（单位工程“教学楼”、“宿舍楼”）" + wayBack},
      {"seven units: five named", sevenUnits, true,
       "文件中是整个工程的数据（单位工程“1号楼”、“2号楼”、“3号楼”、“4号楼”、“5号楼”等7个）" +
           wayBack},
      {"no specialty by single specialty", "<Data Schema=\"\" Version=\"1.0\"/>", true,
       "文件中没有专业工程的数据，不能导入到专业工程“教学楼/建筑”。请选择单个专业工程导出的文件。"},
      {"not well-formed", "<Data><Gcxx", true, "结构不匹配"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = tmp.path() + "f.xml";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes; }
    EXPECT_EQ(StructureMismatchText(file, c.bySingle, "教学楼/建筑"), c.said);
  }
}

}  // namespace
}  // namespace tl
