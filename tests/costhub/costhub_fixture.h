#pragma once
// Our own writer of budget documents for tests: a small element tree written as the
// cost-estimation software does (GBK bytes under a declaration that says utf-8).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/projectfiles/zip_archive.h"

namespace tl::test {

struct XNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<XNode> kids;

  XNode(std::string n, std::vector<std::pair<std::string, std::string>> a = {},
        std::vector<XNode> k = {})
      : name(std::move(n)), attrs(std::move(a)), kids(std::move(k)) {}
  XNode& Add(XNode child) {
    kids.push_back(std::move(child));
    return kids.back();
  }
};

inline std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

inline void AppendXml(const XNode& n, int depth, std::string& out) {
  out += std::string(depth * 2, ' ') + "<" + n.name;
  for (const auto& [k, v] : n.attrs) out += " " + k + "=\"" + Escape(v) + "\"";
  if (n.kids.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const XNode& k : n.kids) AppendXml(k, depth + 1, out);
  out += std::string(depth * 2, ' ') + "</" + n.name + ">\n";
}

// The document as GBK bytes.
inline std::string ToXml(const XNode& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  AppendXml(root, 0, out);
  return Utf8ToGbk(out);
}

// The document as UTF-8 bytes, as other writers produce it, under `declaration`.
inline std::string ToXmlUtf8(
    const XNode& root,
    const std::string& declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") {
  std::string out = declaration;
  AppendXml(root, 0, out);
  return out;
}

inline void WriteXml(const std::string& path, const XNode& root) {
  std::ofstream f(path, std::ios::binary);
  f << ToXml(root);
}

// A bill row.
inline XNode Bill(const std::string& guid, int nodetype, const std::string& code,
                  const std::string& name,
                  std::vector<std::pair<std::string, std::string>> more = {},
                  std::vector<XNode> kids = {}) {
  std::vector<std::pair<std::string, std::string>> a = {
      {"GUID", guid}, {"nodetype", std::to_string(nodetype)}, {"code", code}, {"name", name}};
  for (auto& m : more) a.push_back(std::move(m));
  return XNode("QDItem", std::move(a), std::move(kids));
}

inline XNode Link(const std::string& guid, int id, int resourceId, const std::string& xhl) {
  return XNode("Zmglj", {{"GUID", guid},
                         {"id", std::to_string(id)},
                         {"ResourceID", std::to_string(resourceId)},
                         {"xhl", xhl}});
}

inline XNode Res(int id, int nodetype, const std::string& code, const std::string& name,
                 const std::string& dj,
                 std::vector<std::pair<std::string, std::string>> more = {}) {
  std::vector<std::pair<std::string, std::string>> a = {
      {"guid", "{00000000-0000-0000-0001-" + std::string(12 - std::to_string(id).size(), '0') +
                   std::to_string(id) + "}"},
      {"id", std::to_string(id)},
      {"nodetype", std::to_string(nodetype)},
      {"code", code},
      {"name", name},
      {"dj", dj},
      {"dw", "kg"}};
  for (auto& m : more) a.push_back(std::move(m));
  return XNode("ResourceItem", std::move(a));
}

inline XNode Fee(const std::string& guid, const std::string& xh, const std::string& name,
                 const std::string& hj,
                 std::vector<std::pair<std::string, std::string>> more = {}) {
  std::vector<std::pair<std::string, std::string>> a = {
      {"GUID", guid}, {"xh", xh}, {"name", name}, {"hj", hj}};
  for (auto& m : more) a.push_back(std::move(m));
  return XNode("QFBItem", std::move(a));
}

inline std::string G(int n) {
  std::string d = std::to_string(n);
  return "{A0000000-0000-4000-8000-" + std::string(12 - d.size(), '0') + d + "}";
}

// A single-project document holding one of every table the readers ask for.
inline XNode FullSingleDocument() {
  XNode doc("SingleProject",
            {{"name", "土建工程"}, {"zy", "1"}, {"version", "3"}, {"Tag", "DZPB"}});
  doc.Add(XNode("ProjectProperty", {},
                {XNode("Fees", {},
                       {XNode("Fee", {{"Name", " f1 "}, {"DisplayName", "RGF"}}),
                        XNode("Fee", {{"Name", "f9"}, {"DisplayName", "GF"}})})}));
  doc.Add(XNode("GCXX", {{"Tag", "GCXX"}},
                {XNode("GCXXItem", {{"GUID", G(900)},
                                    {"Name", "工程名称"},
                                    {"Value", "示例工程"},
                                    {"yyh", "prj_projectname"}})}));
  XNode fbfx("QD", {{"Tag", "FBFX"}});
  XNode& div = fbfx.Add(Bill(G(1), 2, "0101", "土石方工程"));
  div.Add(Bill(G(2), 3, "010101001001", "平整场地",
               {{"dw", "m2"},
                {"gcl", "12.5"},
                {"dj", "3.2"},
                {"hj", "40"},
                {"xmtz", "土壤类别：三类"},
                {"f1", "1.1"},
                {"f2", "1.2"},
                {"f3", "0.5"},
                {"f11", "13.75"}},
               {Link(G(101), 1, 1, "0.5"), Link(G(102), 2, 2, "2"), Link(G(103), 3, 5, "1.5")}));
  div.Add(Bill(G(3), 3, "010101002001", "挖一般土方",
               {{"dw", "m3"}, {"gcl", "100"}, {"dj", "25"}, {"hj", "2500"}},
               {XNode("QDResources", {}, {Link(G(104), 1, 3, "0.02"), Link(G(105), 2, 4, "1")})}));
  doc.Add(std::move(fbfx));
  doc.Add(XNode("QD", {{"Tag", "CSXM"}},
                {Bill(G(10), 3, "011701001001", "综合脚手架", {{"gcl", "1"}})}));
  auto qfb = [](const std::string& tag, int base) {
    return XNode("QFB", {{"Tag", tag}},
                 {Fee(G(base), "1", tag + "一", "100", {{"yyh", "single_total"}, {"SL", "1"}}),
                  Fee(G(base + 1), "2", tag + "二", "200")});
  };
  doc.Add(qfb("HZFX", 200));
  doc.Add(qfb("ZZCS", 210));
  doc.Add(qfb("QTXM", 220));
  doc.Add(qfb("LXXM", 230));
  doc.Add(qfb("ZLJE", 240));
  doc.Add(qfb("ZYZGJ", 250));
  doc.Add(qfb("JRG", 260));
  doc.Add(qfb("CBFW", 270));
  doc.Add(XNode("Resource", {{"Tag", "GLHZ"}},
                {Res(1, 1, "R001", "综合人工", "80", {{"dej", "70"}, {"sl", "6.25"}}),
                 Res(2, 2, "C001", "水泥", "0.5", {{"xhgg", "P.O 42.5"}}),
                 Res(3, 3, "J001", "挖掘机", "900", {{"dej", "850"}}),
                 Res(4, 11, "C002", "钢筋", "4.2"), Res(5, 8, "R002", "技工", "120"),
                 Res(6, 4, "C003", "甲供砂", "0.1"), Res(7, 5, "C004", "替换材料", "1"),
                 Res(8, 12, "C005", "甲供石子", "0.2", {{"sfzg", "1"}})}));
  doc.Add(XNode("Resource", {{"Tag", "CustomGLHZ"}}, {Res(1, 0, "Z001", "自定义", "5")}));
  doc.Add(XNode("FLB", {{"Tag", "FL"}},
                {XNode("FLItem", {{"GUID", G(300)},
                                  {"id", "1"},
                                  {"TXH", "特项"},
                                  {"FLName", "管理费"},
                                  {"jsjc", "人工费+机械费"},
                                  {"FLValue", "0.5"},
                                  {"Sum", "100"}})}));
  return doc;
}

// The cost product's bid file (.LHGX) at `path`: index.xml from `index`, and the documents given
// as (member name, bytes) — ToXml of a document, or anything else a test wants there.
inline void WriteBidFile(ZipSignatures& sigs, const std::string& path, const XNode& index,
                         const std::vector<std::pair<std::string, std::string>>& documents) {
  SetProgramZipSignatures(sigs);
  ZipWriter w(sigs);
  ASSERT_TRUE(w.Create(path));
  ASSERT_TRUE(w.AddBytes(ToXml(index), "index.xml", 0));
  for (const auto& [name, bytes] : documents) ASSERT_TRUE(w.AddBytes(bytes, name, 0));
  ASSERT_TRUE(w.Finish());
}

// A program folder `dir` + "app/" holding the staged CostHub configuration of this build and a
// work folder "我的工程/", and the budget-data settings over it (the library of this build).
inline TCostHubEnv MakeCostHubProgramFolder(const std::string& dir) {
  std::filesystem::create_directories(dir + "app/CostHub");
  std::filesystem::create_directories(dir + "app/我的工程");
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(TL_BINARY_DIR) + "/data/CostHub"))
    std::filesystem::copy_file(e.path(), dir + "app/CostHub/" + e.path().filename().string());
  TCostHubEnv env;
  env.ProgramFolder = dir + "app/";
  env.WorkDir = dir + "app/我的工程/";
  env.LibraryPath = std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll";
  return env;
}

// Puts the budget-data library beside the running test program, where the window loads it
// from. Several test processes of one program run at once and may have the library loaded: the
// copy is written under a name of its own and renamed over the old one, never rewritten in
// place (a library rewritten while mapped brings the process that maps it down).
inline void PlaceLibraryBesideProgram(const std::string& from, const std::string& to) {
  const std::string tmp = to + ".tmp" + std::to_string(::getpid());
  std::filesystem::copy_file(from, tmp, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(tmp, to);
}

// The program folder `app` of a project window's tests: this build's CostHub configuration in
// it, and the budget-data library beside the running test program. The window loads the library
// from the folder of the running program, as the installed program does; test programs run from
// their own folder.
inline void PrepareCostHubFolder(const std::string& app) {
  namespace fs = std::filesystem;
  fs::create_directories(app + "CostHub");
  for (const auto& e : fs::directory_iterator(std::string(TL_BINARY_DIR) + "/data/CostHub"))
    fs::copy_file(e.path(), app + "CostHub/" + e.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                            BinaryDir() + "CostHubPlugIn.dll");
}

}  // namespace tl::test
