#pragma once
// TXMLImporter: imports a standard-interface XML file (root DianZiPingBiaoProject) into the
// open project's working section files, level by level, through the level importers and the
// XML level sources (xml_readers.h).
//
// Pairing: the file's whole project goes into TempDir + "Temp.ids"; its unit projects are
// paired with the tree's unit nodes by position (as many as the smaller count), and within a
// pair the specialty projects with the unit's specialty nodes the same way. Nodes beyond the
// smaller count are left alone; unit and specialty projects of the file beyond it are not
// imported and are named in LeftOut(), one line each. The first level that fails stops the run (the
// levels imported before it stay imported) and Execute returns false.
//
// A unit or specialty file is TempDir + the node's file name when that file exists, else
// WorkDir + project folder + "/" + the name. A node file name that is not a plain file name
// (empty, ".", "..", a path separator) fails the run before anything is written to it.
//
// Any exception while reading the file or importing (a parse error: "XML Parse Error Round
// Line %d.") is shown through Inform with the caption "提示" and makes Execute return false.
// A file whose root is not a project, or a project without its whole-project element (an empty
// or rootless file), is refused the same way before any file is written.
//
// A table whose element a level of the file lacks (a specialty project without 零星项目, say) is
// left as it is: the reading notes the elements it met (TXMLHeldTables) and the level sources
// answer from them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/Serializer/serializer.h"
#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/xml_readers.h"

namespace tl {

class TProjectTree;

struct TImportTreeSpecialty {
  int32_t SpecialtyType = 0;  // the level importer's unit kind (1 建筑 ... 7 人防)
  std::string FileId;         // the specialty's section-file name
  // The specialty as the user is told of it: its text in the tree, with its unit's name where
  // another specialty has the same text ("教学楼/建筑", SpecialtyCaption).
  std::string Text = {};
  std::string Name = {};  // its own text in the tree ("建筑")
};

struct TImportTreeUnit {
  std::string UnitId;  // the unit's section-file name
  std::vector<TImportTreeSpecialty> Specialties;
  std::string UnitName = {};
  int32_t SameCount = 0;  // how many like it the project holds
};

// What the importers need of the open project's tree, in tree order.
struct TImportTree {
  std::string ProjectStem;  // the root's file stem (stem.ids and the folder stem/ of a package)
  std::vector<TImportTreeUnit> Units;
};

// Reads the project window's tree (its inline accessors only).
TImportTree ImportTreeFrom(const TProjectTree& tree);
struct TImportFolders {
  std::string TempDir;  // the working copies (Temp.ids and the unit and specialty files)
  std::string WorkDir;  // the folder holding the project folders
  std::string AppPath;  // the program folder (ShiftCode.xml, CostHub/)
  // The folder a command holds the whole project's working file and the node files it makes in
  // until it ends (TProjectSession::HeldFolder); "" when none is held.
  std::string HeldDir;
};
// The whole project's working file of `folders`: HeldDir's while one is held, else TempDir's.
std::string ProjectFileOf(const TImportFolders& folders);

// What a run reports outside: the information box and the progress form of each level.
struct TImportUi {
  std::function<void(const std::string& message, const std::string& caption)> Inform;
  TProgressCallback OnProgress;
  TTotalCallback OnTotal;
};

// True when `name` may be joined to a folder without leaving it.
bool IsPlainFileName(const std::string& name);

// One level: wires source, file and progress into `importer` and runs it.
bool RunLevelImport(TImportLevel& importer, const std::string& fileName, const TImportUi& ui);

class TXMLImporter {
 public:
  // `registry` must hold the standard-interface and the name-table classes
  // (RegisterStdXmlClasses, RegisterShiftCodeClasses).
  TXMLImporter(const SerializerRegistry& registry, TImportTree tree, TImportFolders folders,
               std::string projectFolder, std::string fileName, TImportEnv env);

  bool Execute();

  TImportUi Ui;
  // The unit and specialty projects of the file the tree had no node for (after Execute).
  const std::vector<std::string>& LeftOut() const { return leftOut_; }

  // The file a unit or specialty project is written to; throws on a name that is not plain.
  std::string NodeFileName(const std::string& fileId) const;

 private:
  bool ImportWhole(ZhengTiGongCheng& model);
  bool ImportUnit(DanWeiGongCheng& model, const TImportTreeUnit& node);
  bool ImportSpecialty(ZhuanYeGongCheng& model, const TImportTreeSpecialty& node);

  const SerializerRegistry& registry_;
  TImportTree tree_;
  TImportFolders folders_;
  std::string projectFolder_;
  std::string fileName_;
  TImportEnv env_;
  std::vector<std::string> leftOut_;
  TXMLHeldTables held_;  // the tables the file held (Execute)
};

}  // namespace tl
