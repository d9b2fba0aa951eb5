#pragma once
// Helpers of the batch-printing tests: a program folder with report templates of known page
// counts, a synthetic project tree, and a report runner that prints a template straight to its
// numbered PDF (what the report entry point does for a report that needs no data).
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/print_all.h"
#include "tenderloom/reports/report_lookup.h"
#include "tenderloom/reports/report_pdf_output.h"
#include "tenderloom/projectfiles/project_tree.h"
#include "tests/reports/report_test_util.h"

namespace tl::reports::batchtest {

namespace fs = std::filesystem;
using tl::reports::testing::RunCommand;

inline std::string BuiltPdfkiln() {
  const char* env = std::getenv("TL_BINARY_DIR");
  return std::string(env && *env ? env : TL_BINARY_DIR) + "/Pdfkiln.dll";
}

// A template of `pages` sheets, sheet k showing "<title> 第k页".
inline std::string TemplateXml(const std::string& title, int pages) {
  std::string xml = "<report name=\"" + title + "\">\n";
  for (int k = 1; k <= pages; ++k)
    xml +=
        "  <page>\n    <band type=\"report-title\" height=\"12\">\n"
        "      <text name=\"T" +
        std::to_string(k) + "\" left=\"0\" top=\"0\" width=\"180\" height=\"10\" size=\"16\">" +
        title + " 第" + std::to_string(k) + "页</text>\n    </band>\n  </page>\n";
  xml += "</report>\n";
  return xml;
}

// Writes <folder><name>.fr3 (and the .rpm beside it unless `withSettings` is false).
inline void WriteReport(const std::string& folder, const std::string& name, int pages,
                        bool withSettings = true) {
  fs::create_directories(fs::u8path(folder));
  WriteFileAtomic(folder + name + ".fr3", TemplateXml(name, pages));
  if (withSettings) {
    IniFile ini(folder + name + ".rpm");
    ini.WriteString("工程类型", "类型", "0");
    ini.UpdateFile();
  }
}

// 测试工程 / 一号楼 (建筑, 安装) / 二号楼 (建筑).
inline TProjectTree SyntheticTree() {
  TProjectTree t;
  auto prj = std::make_unique<TPrjAttri>();
  prj->ProjectName = "测试工程";
  t.SetRoot("测试工程", std::move(prj));
  auto unit = [&](const std::string& name, const std::string& id) {
    auto u = std::make_unique<TProgramAttri>();
    u->UnitName = name;
    u->UnitId = id;
    u->SameCount = 1;
    return t.AddUnit(name, std::move(u));
  };
  auto spec = [&](TProjectTree::Node* u, const std::string& name, const std::string& id, int type) {
    auto s = std::make_unique<TUnitAttri>();
    s->SpecialtyName = name;
    s->FileId = id;
    s->SpecialtyType = type;
    s->SameCount = 1;
    t.AddSpecialty(u, name, std::move(s));
  };
  auto* u1 = unit("一号楼", "U1");
  spec(u1, "建筑", "S11", 1);
  spec(u1, "安装", "S12", 3);
  auto* u2 = unit("二号楼", "U2");
  spec(u2, "建筑", "S21", 1);
  t.RebuildLists();
  return t;
}

struct RunCall {
  std::string name;
  int mode;
  std::vector<std::string> list;
  int level;
};

// Prints the template of `folderOf(level)` + name to the batch's numbered PDF, as the report
// entry point does in mode 3; records every call.
struct TemplateRunner {
  std::function<std::string(int level)> folderOf;
  std::vector<RunCall> calls;
  RunReportFn Fn() {
    return [this](const std::string& name, int mode, const std::vector<std::string>* list,
                  int level, const ReportServices& services) {
      calls.push_back({name, mode, list ? *list : std::vector<std::string>{}, level});
      const std::string file = folderOf(level) + name + ".fr3";
      if (!fs::exists(fs::u8path(file))) return false;
      if (mode != 3) return true;
      ReportEngine engine(LoadTemplateFile(file));
      PrintToNumberedPDF(engine, file, *services.batch, services.pool);
      return true;
    };
  }
};

inline int PdfPages(const std::string& pdf) {
  const std::string out = RunCommand("pdfinfo '" + pdf + "' 2>/dev/null").out;
  const auto p = out.find("Pages:");
  if (p == std::string::npos) return -1;
  return std::atoi(out.c_str() + p + 6);
}

inline std::string PageText(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  return RunCommand("pdftotext -q -f " + n + " -l " + n + " '" + pdf + "' -").out;
}

// The page's text in content order with blanks dropped: the watermark runs at 45 degrees.
inline std::string RawPageText(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  return RunCommand("pdftotext -q -raw -f " + n + " -l " + n + " '" + pdf + "' - | tr -d ' \\n'")
      .out;
}

inline std::vector<std::string> RunFolders(const std::string& cacheRoot) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::u8path(cacheRoot + "我的工程"), ec), end; !ec && it != end;
       it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

}  // namespace tl::reports::batchtest
