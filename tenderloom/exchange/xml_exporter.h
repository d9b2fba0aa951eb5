#pragma once
// TXMlExporter: writes an open project as a standard-interface XML file (std_xml_model.h).
//
// It walks the project tree (whole project, unit projects, specialty projects), reads each
// node's section file, copies every record of the exported sections into a new object of the
// model, and writes the tree with TXMLSerializer and the name table ShiftCode.xml of the
// program folder. The caller has stored the grid being edited back into its node file first,
// so the files on disk are current.
//
// The project tree is read from the project window's headless tree model (TProjectTree):
// the root's record gives the project name, identifier and machine fingerprint, each unit and
// specialty node its name and data-file identifier. XmlExportTreeFrom takes exactly that (in
// tree order) into an XmlExportTree, which callers without a tree can also fill themselves.
//
// Files: the whole project is read from TempDir + "Temp.ids"; a unit or specialty project from
// TempDir + its data-file identifier when that file exists, else from WorkDir + project folder
// + "/" + identifier.
//
// Execute() returns true when the file was written and raises EXmlExportError (or the
// serializer's error) otherwise. The target file is written through a temporary file and a
// rename: a failure never leaves a partly written file, and an existing file stays as it was.
// ShiftCode.xml is saved (atomically) when names were added to it.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tenderloom/Serializer/serializer.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/exchange/std_xml_model.h"

namespace tl {

struct XmlExportSpecialty {
  std::string SpecialtyName;  // TUnitAttri.SpecialtyName
  std::string FileId;         // TUnitAttri.FileId: the specialty project's data file
};

struct XmlExportUnit {
  std::string UnitName;  // TProgramAttri.UnitName
  std::string UnitId;    // TProgramAttri.UnitId: the unit project's data file
  std::vector<XmlExportSpecialty> Specialties;  // tree order
};

// What the exporter needs of the project tree, in tree order.
struct XmlExportTree {
  std::string ProjectName;  // TPrjAttri.ProjectName
  std::string ProjectId;    // TPrjAttri.ProjectId
  std::string Fingerprint;  // TPrjAttri.Fingerprint, as the index file stores it
  std::vector<XmlExportUnit> Units;
};

struct XmlExportFolders {
  std::string TempDir;  // the working copies of the open project
  std::string WorkDir;  // the folder that holds the project folders
  std::string AppPath;  // the program folder (ShiftCode.xml)
};

class TProjectTree;
class TLHFile;
class MemTable;

// The exporter's view of a project tree: the root's TPrjAttri, then each unit's TProgramAttri
// with its specialties' TUnitAttri, in tree order. A tree without a root gives an empty tree.
XmlExportTree XmlExportTreeFrom(const TProjectTree& tree);

class EXmlExportError : public std::runtime_error {
 public:
  explicit EXmlExportError(const std::string& what, int writeErrno = 0)
      : std::runtime_error(what), writeErrno(writeErrno) {}
  // The system's reason when the target file itself could not be written (ENOSPC, EROFS, ...;
  // the file that was there is then as it was); 0 for any other failure.
  int writeErrno;
};

class TXMlExporter {
 public:
  // `registry` must hold the standard-interface classes and the name-table classes
  // (RegisterStdXmlClasses, RegisterShiftCodeClasses).
  TXMlExporter(const SerializerRegistry& registry, XmlExportTree tree, XmlExportFolders folders,
               std::string projectFolder, std::string fileName);
  // Over the project window's tree (read once, here).
  TXMlExporter(const SerializerRegistry& registry, const TProjectTree& tree,
               XmlExportFolders folders, std::string projectFolder, std::string fileName)
      : TXMlExporter(registry, XmlExportTreeFrom(tree), std::move(folders),
                     std::move(projectFolder), std::move(fileName)) {}

  ~TXMlExporter();

  bool Execute();
  // When set, Execute reports its progress here: a total of two parts per specialty project
  // and one for the finished file; a part when a specialty's tables are read, when its part of
  // the file is written, and when the file is in place.
  IProgress* Progress = nullptr;
  // The model tree of the project (what Execute writes). Raises on a missing or damaged file.
  std::unique_ptr<DianZiPingBiaoProject> BuildProject();

  // The file a unit or specialty project is read from. An identifier that is not a plain file
  // name (empty, "..", a path separator) raises EXmlExportError.
  std::string NodeFileName(const std::string& fileId) const;

 private:
  class SectionRecords;
  struct Workspace;
  class Pipeline;
  // Filling one node of the model from its file (safe on several threads at once, each with
  // its own workspace and node).
  void FillWhole(ZhengTiGongCheng& whole, Workspace& ws) const;
  void FillUnit(DanWeiGongCheng& unit, const XmlExportUnit& node, Workspace& ws) const;
  void FillSpecialty(ZhuanYeGongCheng& spec, const XmlExportSpecialty& node, Workspace& ws) const;
  static void FillZiMu(FenBu& row, const std::string& detailPacket, MemTable& scratch);

  const SerializerRegistry& registry_;
  XmlExportTree tree_;
  XmlExportFolders folders_;
  std::string projectFolder_;
  std::string fileName_;
  std::unique_ptr<Workspace> own_;  // the calling thread's (the scratch dataset among it)
};

}  // namespace tl
