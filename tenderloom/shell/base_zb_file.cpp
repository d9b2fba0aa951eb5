#include "tenderloom/shell/base_zb_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>

#include "platform/edf/edf_api.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/base/xml_tree.h"

namespace tl {

TBaseZbFile::TBaseZbFile(IUserIO& io, std::string workDir, const std::string& libraryPath)
    : io_(io), workDir_(std::move(workDir)) {
  const std::string path =
      libraryPath.empty() ? LibraryPathInBinaryDir(kEdfLibraryFileName) : libraryPath;
  std::error_code ec;
  if (!lib_.Load(path)) {
    // Says which file was looked for where (the load names both).
    io_.Inform(lib_.error(), "提示", MsgKind::Info);
  }
}

TBaseZbFile::~TBaseZbFile() {
  CloseDocument();
  lib_.Unload();
}

bool TBaseZbFile::OpenDocument(const std::string& fileName) {
  if (!lib_.loaded()) return false;
  auto open = reinterpret_cast<OpenEDFStreamFn>(lib_.Symbol("OpenEDFStream"));
  if (!open) return false;
  CloseDocument();
  handle_ = open(fileName.c_str());
  // Names the file and what to choose instead: a file that is no platform document (or a
  // damaged one) is the usual cause.
  if (handle_ == 0)
    io_.Inform("打开EDF文件出错！\n文件“" + fileName +
                   "”不是招标平台的文件或已损坏，请选择招标方发布的招标文件或补充文件。",
               "提示", MsgKind::Warning);
  return handle_ != 0;
}

std::string TBaseZbFile::GetStream(const std::string& streamName, const std::string& destFile) {
  if (!lib_.loaded()) return {};
  auto get = reinterpret_cast<GetEDFStreamFn>(lib_.Symbol("GetEDFStream"));
  if (!get) return {};
  return get(handle_, destFile.c_str(), streamName.c_str()) != 0 ? destFile
                                                                 : std::string(kStreamReadFailed);
}

std::string TBaseZbFile::GetParam(const std::string& token) {
  if (!lib_.loaded()) return {};
  auto get = reinterpret_cast<GetParamByTokenFn>(lib_.Symbol("GetParamByToken"));
  if (!get) return {};
  const char* v = get(handle_, token.c_str());
  return v ? GbkToUtf8(v) : std::string();  // copied at once: the text is the library's
}

std::string TBaseZbFile::GetProjectName() const {
  if (!lib_.loaded()) return {};
  std::string refused;
  std::string name = ReadSummaryProjectName(workDir_ + "投标文件/" + kSummaryFileName, &refused);
  if (!refused.empty()) io_.Inform(refused, "提示", MsgKind::Info);
  return name;
}

void TBaseZbFile::CloseDocument() {
  if (!lib_.loaded() || handle_ == 0) return;
  if (auto close = reinterpret_cast<CloseEDFStreamFn>(lib_.Symbol("CloseEDFStream")))
    close(handle_);
  handle_ = 0;
}

std::string ReadSummaryProjectName(const std::string& summaryPath, std::string* refused) {
  std::string bytes;
  if (!ReadWholeFile(summaryPath, bytes) || bytes.size() > (64u << 20)) return {};
  // The summary comes from another party: an element with more attributes than a summary holds,
  // or a document type that declares them, would keep the parser busy for minutes (see
  // xml_bounds.h and xml_tree.h). It is read as the document declares it; without a declaration
  // libxml2 takes UTF-8.
  std::string why;
  xmlDocPtr doc = ReadOutsideXmlTree(bytes, nullptr, kSummaryFileName, &why);
  if (!doc && why.empty()) {
    // A GBK summary that says nothing of its encoding.
    doc = ReadOutsideXmlTree(GbkToUtf8(bytes), "UTF-8", kSummaryFileName, &why);
  }
  if (!why.empty()) {
    if (refused) *refused = why;
    return {};
  }
  if (!doc) return {};
  std::string name;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  for (xmlNodePtr n = root ? root->children : nullptr; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    xmlChar* code = xmlGetProp(n, reinterpret_cast<const xmlChar*>("MarkCode"));
    const bool match = code && std::string(reinterpret_cast<char*>(code)) == "Prj_ProjectName";
    if (code) xmlFree(code);
    if (!match) continue;
    if (xmlChar* c = xmlGetProp(n, reinterpret_cast<const xmlChar*>("Content"))) {
      name = reinterpret_cast<char*>(c);
      xmlFree(c);
    }
    break;
  }
  xmlFreeDoc(doc);
  return name;
}

bool WriteTenderFileInfo(IUserIO& io, const std::string& appPath, const std::string& workDir,
                         const std::string& documentPath, const std::string& libraryPath) {
  TBaseZbFile doc(io, workDir, libraryPath);
  if (!doc.OpenDocument(documentPath)) return false;
  const std::string version = doc.GetDocumentAdditionalVersion();
  const std::string name = doc.GetProjectName();
  const std::string id = doc.GetDocumentIdentifier();
  doc.CloseDocument();
  std::string ini = appPath + "Version.ini";
  if (auto found = FindFileNoCase(appPath, "Version.ini")) ini = *found;
  // The program's version record in its folder: a link, another user's file or a file bound at
  // its place is not written through.
  if (JudgeOwnPlace(ini, appPath)) return false;
  IniFile file(ini);
  file.WriteString("ZBFileInfo", "Version", version);
  file.WriteString("ZBFileInfo", "ProjectName", name);
  file.WriteString("ZBFileInfo", "ProjectID", id);
  return file.UpdateFile();
}

}  // namespace tl
