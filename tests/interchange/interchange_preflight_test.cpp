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
      {"a root with other elements only", "<Data><Zygc Mc=\"a\"/><Other/></Data>", refused},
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

}  // namespace
}  // namespace tl
