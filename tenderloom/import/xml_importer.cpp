/*
 * Turns the open project's tree into a flat list of units and specialties, then reads a
 * standard-interface XML file and writes it into the working section files level by level. Execute
 * checks the column configurations, deserializes the file while recording which tables it held,
 * and runs the whole-project import. It then pairs the file's units and specialties with the
 * tree's nodes by position and runs one level importer per pair. Each level gets its model object
 * and the shared held_ record through an XML source. Unpaired file items are collected in
 * leftOut_.
 */
#include "tenderloom/import/xml_importer.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/Serializer/xml_serializer.h"
#include "tenderloom/import/level_names.h"
#include "tenderloom/import/xml_readers.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// fs::path's operator/ drops `dir` when `name` is absolute, which is why node names pass
// IsPlainFileName before they are joined.
std::string JoinPath(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / fs::path(name)).string();
}

}  // namespace

// A null root gives an empty tree. A node without unit or specialty data still adds an entry with
// default fields, so positions stay aligned with the file's units and specialties.
TImportTree ImportTreeFrom(const TProjectTree& tree) {
  TImportTree out;
  const TProjectTree::Node* root = tree.Root();
  if (!root) return out;
  if (root->project) out.ProjectStem = root->project->ProjectId;
  for (const auto& unitNode : root->children) {
    TImportTreeUnit unit;
    if (unitNode->unit) {
      unit.UnitId = unitNode->unit->UnitId;
      unit.UnitName = unitNode->unit->UnitName;
      unit.SameCount = unitNode->unit->SameCount;
    }
    for (const auto& specNode : unitNode->children) {
      TImportTreeSpecialty spec;
      if (specNode->specialty) {
        spec.SpecialtyType = specNode->specialty->SpecialtyType;
        spec.FileId = specNode->specialty->FileId;
      }
      // Text is the caption shown to the user, while Name keeps the node's own text.
      spec.Text = SpecialtyCaption(*specNode);
      spec.Name = specNode->text;
      unit.Specialties.push_back(std::move(spec));
    }
    out.Units.push_back(std::move(unit));
  }
  return out;
}

// Rejects "/", "\\", ":" and embedded NUL. For example "a1.ids" passes, while "../x", "c:x" and
// "sub/x" fail.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

// A non-empty HeldDir takes precedence over TempDir.
std::string ProjectFileOf(const TImportFolders& folders) {
  return JoinPath(folders.HeldDir.empty() ? folders.TempDir : folders.HeldDir, "Temp.ids");
}

// The callbacks are copied in before Execute so the level's progress form sees every step of the
// run.
bool RunLevelImport(TImportLevel& importer, const std::string& fileName, const TImportUi& ui) {
  importer.SetFileName(fileName);
  importer.OnProgress = ui.OnProgress;
  importer.OnTotal = ui.OnTotal;
  return importer.Execute();
}

TXMLImporter::TXMLImporter(const SerializerRegistry& registry, TImportTree tree,
                           TImportFolders folders, std::string projectFolder, std::string fileName,
                           TImportEnv env)
    : registry_(registry),
      tree_(std::move(tree)),
      folders_(std::move(folders)),
      projectFolder_(std::move(projectFolder)),
      fileName_(std::move(fileName)),
      env_(std::move(env)) {}

// TempDir is tried first and the project folder is the fallback. The error_code overload makes a
// failing status check count as "not there" instead of throwing.
std::string TXMLImporter::NodeFileName(const std::string& fileId) const {
  // The name comes from the project's index file: it must stay inside the folders.
  if (!IsPlainFileName(fileId))
    throw std::runtime_error("The data-file name \"" + fileId + "\" is not a plain file name.");
  std::string temp = JoinPath(folders_.TempDir, fileId);
  std::error_code ec;
  if (fs::is_regular_file(temp, ec)) return temp;
  return JoinPath(JoinPath(folders_.WorkDir, projectFolder_), fileId);
}

// The source points into `model` and held_. It is cleared after the run, whatever the result, so
// the importer no longer holds it when this returns.
bool TXMLImporter::ImportWhole(ZhengTiGongCheng& model) {
  TImportProject importer(env_);
  importer.Name = "整体工程";
  importer.Source = MakeXMLProject(&model, &held_);
  bool ok = RunLevelImport(importer, ProjectFileOf(folders_), Ui);
  importer.Source = nullptr;
  return ok;
}

// NodeFileName can throw on a name that is not plain; Execute's catch turns that into a message
// and false.
bool TXMLImporter::ImportUnit(DanWeiGongCheng& model, const TImportTreeUnit& node) {
  const std::string file = NodeFileName(node.UnitId);
  TImportMonomial importer(env_);
  importer.Name = model.GongChengMingCheng;
  // Rows removed or cut belong to the project's unit: named as the user knows it.
  importer.Caption = node.UnitName;
  importer.Source = MakeXMLMonomial(&model, &held_);
  bool ok = RunLevelImport(importer, file, Ui);
  importer.Source = nullptr;
  return ok;
}

bool TXMLImporter::ImportSpecialty(ZhuanYeGongCheng& model, const TImportTreeSpecialty& node) {
  const std::string file = NodeFileName(node.FileId);
  TImportSingle importer(node.SpecialtyType, env_);
  importer.Name = model.GongChengMingCheng;
  importer.Caption = node.Text;
  importer.Source = MakeXMLSingle(&model, &held_);
  bool ok = RunLevelImport(importer, file, Ui);
  importer.Source = nullptr;
  return ok;
}

// leftOut_ is cleared first so it lists only this run's unpaired items.
bool TXMLImporter::Execute() {
  leftOut_.clear();
  // Every level's configuration first: a refusal half-way would leave the upper levels imported.
  if (const std::string problem = ColumnConfigsProblem(env_.ProgramFolder, env_.Classes);
      !problem.empty()) {
    if (Ui.Inform) Ui.Inform(problem, "提示");
    return false;
  }
  try {
    // The name table from the program folder is given to the serializer, which uses it while
    // reading the file.
    IPtr<IShiftCode> shiftCode(
        new TShiftCode(registry_, JoinPath(folders_.AppPath, "ShiftCode.xml")));
    std::unique_ptr<TObject> root;
    {
      // The stream and serializer live only in this block; only the deserialized root survives it.
      std::ifstream in(fileName_, std::ios::binary);
      if (!in) throw std::runtime_error("不能打开文件“" + fileName_ + "”。");
      // An empty file is refused here with its own message rather than reaching the parser.
      if (in.peek() == std::char_traits<char>::eof())
        throw std::runtime_error("文件是空的，不是标准接口数据文件，不能导入。");
      auto serializer = MakeStdXmlSerializer(registry_, shiftCode);
      serializer->SetSourceName(std::filesystem::path(fileName_).filename().string());
      // Which tables the file holds: one it lacks is left as it is (xml_readers.h).
      held_ = TXMLHeldTables();
      // Each property the serializer reads is noted against its owning object; the level sources
      // later ask CarriesSection from these notes.
      serializer->OnPropertyRead = [this](const TObject& owner, const std::string& property) {
        held_.Note(owner, property);
      };
      root = serializer->Deserialize(in);
    }
    // A file without the project element (an empty file, another document, or only the root
    // element) carries nothing to import: refused before any working file is touched, since a
    // level import of nothing would still clear the rows its delete passes remove.
    auto* project = dynamic_cast<DianZiPingBiaoProject*>(root.get());
    if (!project) throw std::runtime_error("文件不是标准接口数据文件，不能导入。");
    if (!project->GongCheng) throw std::runtime_error("文件中没有工程数据，不能导入。");
    ZhengTiGongCheng& whole = *project->GongCheng;

    if (!ImportWhole(whole)) return false;
    // A project without a unit collection ends successfully after the whole-project level.
    if (!whole.DanWeiGongChengs) return true;
    const size_t units = whole.DanWeiGongChengs->Count();
    // Pairing by position: with 3 units in the file and 2 in the tree, n is 2, the file's third
    // unit is listed in leftOut_, and no tree unit goes unused.
    const size_t n = std::min(units, tree_.Units.size());
    for (size_t i = 0; i < n; ++i) {
      DanWeiGongCheng& unit = *whole.DanWeiGongChengs->At(i);
      const TImportTreeUnit& unitNode = tree_.Units[i];
      if (!ImportUnit(unit, unitNode)) return false;
      if (!unit.ZhuanYeGongChengs) continue;
      const size_t specs = unit.ZhuanYeGongChengs->Count();
      const size_t m = std::min(specs, unitNode.Specialties.size());
      for (size_t j = 0; j < m; ++j)
        if (!ImportSpecialty(*unit.ZhuanYeGongChengs->At(j), unitNode.Specialties[j])) return false;
      // Specialties of a paired unit past the tree's count are reported, not imported.
      for (size_t j = m; j < specs; ++j)
        leftOut_.push_back("专业工程“" + unit.GongChengMingCheng + "/" +
                           unit.ZhuanYeGongChengs->At(j)->GongChengMingCheng +
                           "”：工程的单位工程中没有对应的专业工程");
    }
    // Units past the tree's count are reported after all paired units are done.
    for (size_t i = n; i < units; ++i)
      leftOut_.push_back("单位工程“" + whole.DanWeiGongChengs->At(i)->GongChengMingCheng +
                         "”：工程中没有对应的单位工程");
    return true;
  } catch (const EXmlParseError& e) {
    // The parser's own words are for the log; the user is told where the file is broken.
    if (Ui.Inform)
      Ui.Inform(e.Line() > 0 ? "文件已损坏：第" + std::to_string(e.Line()) +
                                   "行的XML格式有误（文件不完整或内容有误），不能导入。"
                             : std::string("文件是空的或不是XML文件，不能导入。"),
                "提示");
    return false;
  } catch (const std::exception& e) {
    if (Ui.Inform) Ui.Inform(e.what(), "提示");
    return false;
  }
}

}  // namespace tl
