#pragma once
// Level sources over the budget documents of the cost-estimation software, read through the
// budget-data library "CostHubPlugIn.dll" (loaded with dlopen for as long as a source or any
// of its readers lives):
//
//   TCostHubEnv env;  env.ProgramFolder = appPath;  env.WorkDir = workDir;
//   IPtr<IDataSingle> src = MakeCostHubSingle(env, "/path/fbfx.xml");
//   TImportSingle im(kind, importEnv);  im.Source = src;  im.Execute();
//
// Which document property feeds which row value comes from the program folder's
// CostHub/Single.xml, Monomial.xml and Project.xml (one column expression per getter) and
// CostHub/DzpbVar.xml (the budget software's codes mapped onto ours); without DzpbVar.xml no
// column configuration is read and every configured value reads as absent.
//
// Column expressions: "a@b@c" gives a when b and c are true (every guard is read; a guard that
// is neither a Boolean, "True"/"False" nor a number raises EConvertError), else Null;
// "a&b" adds the values (numbers sum, texts join, text and number sum; failure gives Null);
// otherwise the expression is one property name. Names are used exactly as written.
//
// Failures: constructors throw (a damaged document, a package without an XML file
// "数据文件未找到。", a variable row with an empty key, a configuration with too few tables); a
// table holding a GUID twice (ignoring case) makes its getter throw ExceptionGUIDRepeat.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "costhub/costhub_intf.h"
#include "tenderloom/import/costhub_context.h"
#include "tenderloom/import/source_intf.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

// A data file that is an XML document (extension ".xml" in any case) is read as it is; any
// other file is a package: WorkDir/lhTemp/ is emptied, the package unpacked into it (names
// checked by the zip reader) and the first "*.xml" file taken. No XML file: throws
// std::runtime_error("数据文件未找到。"); lhTemp/ that cannot be made or written (or a WorkDir that
// could not be made, TCostHubEnv::UnpackFolderFailure): ECostHubNotWritten. An lhTemp/ that is
// not the program's own (a link, another user's folder, another file system; ReadyStagingFolder)
// is never written into: ECostHubNotWritten too (the commands give a folder of their own as
// WorkDir then, TCostHubStaging).
std::string PrepareCostHubFile(const std::string& path, const TCostHubEnv& env);

// A folder of its own for the packages an index's document names point to, removed with this
// object: give its path as TCostHubEnv::WorkDir. The work folder's lhTemp/ may be where the bid
// file itself was unpacked, and emptying it for a document would take the index and the other
// documents away under the import. Made with mkdtemp as "costhub-unpack-XXXXXX" (mode 0700) in
// `parent`, the work folder, where the next start removes one that a killed import left; in the
// temporary folder (TMPDIR) when `parent` is empty. path() is empty when no folder could be made;
// UseFor hands the reason on, so that a package is refused with why.
class TCostHubUnpackFolder {
 public:
  explicit TCostHubUnpackFolder(const std::string& parent);
  ~TCostHubUnpackFolder();
  TCostHubUnpackFolder(const TCostHubUnpackFolder&) = delete;
  TCostHubUnpackFolder& operator=(const TCostHubUnpackFolder&) = delete;
  const std::string& path() const { return path_; }
  // Why no folder could be made (when path() is empty).
  const UnpackWriteFailure& failure() const { return failure_; }
  // Makes `env` unpack its packages here (WorkDir, UnpackFolderFailure).
  void UseFor(TCostHubEnv& env) const;

 private:
  std::string path_;
  UnpackWriteFailure failure_;
};

// The staging folder of the cost product's imports in the work folder `workDir`: its lhTemp/,
// made ready by ReadyStagingFolder (made private when missing, emptied) when it is the program's
// own. When it is not — a link, another user's folder, a file system mounted on it or in it —
// nothing is written into it and its mode stays: the command stages in a folder of its own
// (TCostHubUnpackFolder in `workDir`) and runs as usual. When the command ends (this object
// goes) lhTemp/ is emptied, or the folder of its own removed.
class TCostHubStaging {
 public:
  explicit TCostHubStaging(const std::string& workDir);
  ~TCostHubStaging();
  TCostHubStaging(const TCostHubStaging&) = delete;
  TCostHubStaging& operator=(const TCostHubStaging&) = delete;
  // Where to unpack ("…/lhTemp/" or "…/costhub-unpack-XXXXXX/", ending with '/'); empty when
  // no folder could be made, Failure() then says why.
  const std::string& Folder() const { return folder_; }
  const UnpackWriteFailure& Failure() const { return failure_; }
  // Makes `env` unpack its packages into the staging folder's lhTemp/: `env.WorkDir` becomes the
  // folder whose lhTemp/ is the program's own.
  void UseFor(TCostHubEnv& env) const;
  bool Own() const { return own_ != nullptr; }

 private:
  std::string workDir_, folder_;
  std::unique_ptr<TCostHubUnpackFolder> own_;
  UnpackWriteFailure failure_;
};

// Reads the variable file and the level's configuration ("Single.xml", "Monomial.xml",
// "Project.xml") into the context; `tables` is the number of tables the level needs.
void LoadCostHubConfig(TCostHubContext& ctx, const std::string& configName, int tables);

// Evaluates a column expression on `row` (exposed for tests).
Value EvalCostHubColumn(IQnEntity& row, const std::string& expression);

// The level sources. Each loads the library, opens the document(s) and reads the
// configuration; the returned interface answers IDataSingle / IDataMonomial / IDataProject.
IPtr<IDataSingle> MakeCostHubSingle(const TCostHubEnv& env, const std::string& dataFile,
                                    bool* renumberBillItems = nullptr);
IPtr<IDataMonomial> MakeCostHubMonomial(const TCostHubEnv& env, const std::string& dataFile);
IPtr<IDataProject> MakeCostHubProject(const TCostHubEnv& env, const std::string& dataFile,
                                      const std::string& techMeasureFile);

}  // namespace tl
