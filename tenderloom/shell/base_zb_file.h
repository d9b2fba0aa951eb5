#pragma once
// TBaseZbFile: the tender-platform document reader over the document library "Edfkiln.dll"
// (platform/edf). A document (.招标文件, .补充文件) holds the tender's project container in the
// stream "BUSINESS_LH", the project summary as XML in "summary", and the parameters
// "DocumentIdentifier" and "DocumentAdditionalVersion".
//
// The library is loaded when the object is made and freed with it; each entry point is looked
// up when it is called, and a missing one makes the call do nothing. Every operation returns an
// empty text (or "读取失败" for a stream) when the library is not loaded. Parameter values are
// 8-bit (GBK) texts in the document and UTF-8 here.
#include <cstdint>
#include <string>

#include "tenderloom/base/dyn_lib.h"

namespace tl {

class IUserIO;

inline constexpr const char* kEdfLibraryFileName = "Edfkiln.dll";
inline constexpr const char* kStreamReadFailed = "读取失败";
inline constexpr const char* kSummaryFileName = "项目信息.xml";

class TBaseZbFile {
 public:
  // Loads `libraryPath` (default: "Edfkiln.dll" in the binary folder). A missing library shows
  // "error" ("提示") and keeps none. `workDir` is the work folder (ending in '/'), whose
  // "投标文件/项目信息.xml" GetProjectName reads.
  TBaseZbFile(IUserIO& io, std::string workDir, const std::string& libraryPath = "");
  ~TBaseZbFile();
  TBaseZbFile(const TBaseZbFile&) = delete;
  TBaseZbFile& operator=(const TBaseZbFile&) = delete;

  bool LibraryLoaded() const { return lib_.loaded(); }
  // Opens the document; a failure shows "打开EDF文件出错！" with the file and what to choose.
  bool OpenDocument(const std::string& fileName);
  // Writes the stream to `destFile`: `destFile` on success, "读取失败" otherwise.
  std::string GetStream(const std::string& streamName, const std::string& destFile);
  std::string GetParam(const std::string& token);
  std::string GetDocumentIdentifier() { return GetParam("DocumentIdentifier"); }
  std::string GetDocumentAdditionalVersion() { return GetParam("DocumentAdditionalVersion"); }
  // The Content of the first summary item whose MarkCode is "Prj_ProjectName"; empty when the
  // summary file or the item is missing. A summary refused by the attribute bound or for its
  // document type (see xml_bounds.h, xml_tree.h) gives empty as well, after the message naming
  // it was shown.
  std::string GetProjectName() const;
  void CloseDocument();

 private:
  IUserIO& io_;
  std::string workDir_;
  DynLib lib_;
  uint32_t handle_ = 0;
};

// The project name from a summary file (see GetProjectName). A summary that breaks the attribute
// bound or carries a document type declaration gives empty and, in `refused`, the message that
// says so.
std::string ReadSummaryProjectName(const std::string& summaryPath, std::string* refused = nullptr);

// The project window's WriteTenderFileInfo: opens `documentPath` and writes the program folder's
// Version.ini [ZBFileInfo] Version (additional version), ProjectName and ProjectID. The summary
// read is the one extracted into `workDir` + "投标文件/" when the document was opened. False when
// the document could not be opened or Version.ini could not be written (also when what stands at
// its place is not the program's file: a link, another user's file, a file bound there).
bool WriteTenderFileInfo(IUserIO& io, const std::string& appPath, const std::string& workDir,
                         const std::string& documentPath, const std::string& libraryPath = "");

}  // namespace tl
