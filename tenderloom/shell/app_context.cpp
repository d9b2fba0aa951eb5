#include "tenderloom/shell/app_context.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

namespace fs = std::filesystem;

namespace {
std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Moves every regular file below `from` straight into `to` (stored folders are not
// recreated; of two files with one name, one wins), replacing the program's files there. A place
// that is not the program's moves nothing (`foreignPlace` set, `error` naming it).
bool MoveFilesFlat(const fs::path& from, const fs::path& to, std::string* error,
                   bool* foreignPlace) {
  std::error_code ec;
  std::vector<fs::path> files;  // listed first: the folder is not changed while it is walked
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_symlink(ec) && it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  // A place that is not the program's (a link, another user's file, a file bound there) is
  // neither written through nor replaced: judged for every file before any is moved.
  for (const fs::path& file : files)
    if (ForeignFile foreign = ForeignFileAt((to / file.filename()).string());
        foreign && foreign.standing != FileStanding::NotAFile) {
      if (error) *error = ForeignFileText(foreign, "TENDERLOOM_HOME", "启动");
      *foreignPlace = true;
      return false;
    }
  for (const fs::path& file : files) {
    const fs::path target = to / file.filename();
    if (fs::is_directory(fs::symlink_status(target, ec))) {
      if (error) *error = "不能覆盖文件夹 " + target.string();
      return false;
    }
    fs::rename(file, target, ec);
    if (ec) {
      if (error) *error = "不能写入 " + target.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// The edition files of the settings archive `archive`, read from it as they are (no file is
// written), for a work folder that takes none. Members named setinfo.ini and start.jpg in any
// letter case, in any folder of the archive (as the unpacking moves them flat); a member that
// cannot be read is left out.
AppContext::THeldEditionFiles ReadEditionFiles(ZipSignatures& sigs, const std::string& archive,
                                               const std::string& password) {
  AppContext::THeldEditionFiles out;
  out.held = true;
  ZipReader reader(sigs);
  if (!reader.Open(archive)) return out;
  for (size_t i = 0; i < reader.Entries().size(); ++i) {
    const ZipEntry& e = reader.Entries()[i];
    if (e.IsDirectory()) continue;
    std::string name = e.name;
    for (char& c : name) c = c == '\\' ? '/' : c;
    name = name.substr(name.rfind('/') + 1);
    std::string* into = SameText(name, "setinfo.ini") ? &out.setInfoIni
                        : SameText(name, "start.jpg") ? &out.startJpg
                                                      : nullptr;
    std::string bytes;
    if (into && reader.ExtractToString(i, password, bytes, nullptr, size_t(32) << 20))
      *into = std::move(bytes);
  }
  return out;
}

// Why the work folder `folder` takes no file, in the program's words, with the way out.
std::string WorkFolderRefusedText(const std::string& folder, const UnpackWriteFailure& refused) {
  const WriteRefusedWords words = WriteRefusedWordsOf(refused, "启动");
  return "工作文件夹“" + folder + "”不能写入（" + words.reason +
         "），不能在其中打开、新建或导入工程。" + words.advice;
}

}  // namespace

AppContext::AppContext(std::string appPath, std::string cacheRoot)
    : appPath_(WithSlash(std::move(appPath))),
      workDir_(appPath_ + "我的工程/"),
      tempDir_(workDir_ + "Temp/"),
      cacheRoot_(WithSlash(std::move(cacheRoot))),
      mhDat_(appPath_) {
  settings.WaterPrintColor = ReadWaterPrintColor(appPath_);
  settings.WaterColorValue = ReadWaterColorValue(appPath_);
  settings.Qdps = ReadQdps(appPath_);
  settings.CDLimited = ReadCDLimited(appPath_);
  settings.ImportBySingle = ReadImportBySingle(appPath_);
  ReadXmlSchemaFilter(appPath_, settings);
  ReadCASettings(appPath_, settings);
  // The archive password is needed by the start-up procedure, before LoadConfigIni runs.
  settings.SetInfoPassword = IniFile(ConfigIniPath(appPath_))
                                 .ReadString("Other", "SetInfoPassword", kDefaultSetInfoPassword);
  secrets_.AddSecret(settings.SetInfoPassword);
}

std::unique_ptr<AppContext> AppContext::CreateDefault() {
  return std::make_unique<AppContext>(ResolveAppPath(), ResolveCacheRoot());
}

AppContext::~AppContext() = default;

bool AppContext::InitAppEnvironment(std::string* error) {
  std::error_code ec;
  // The program folder, the work folders and the cache root (report PDFs, the burn staging
  // folder) hold the user's bid data, decrypted: only the user may enter them.
  MakePrivateFolder(appPath_);
  // The work folder and its Temp/ only on the program's own ground: a link, another user's folder
  // or a file in their place is neither followed nor changed, and nothing is unpacked there.
  if (ForeignFolder foreign; !MakeOwnFolder(tempDir_, appPath_, nullptr, &foreign) && foreign) {
    if (error) *error = ForeignFolderText(foreign, "TENDERLOOM_HOME", "启动");
    return false;
  }
  MakePrivateFolder(workDir_);
  if (!cacheRoot_.empty()) MakePrivateFolder(cacheRoot_);
  // What the program writes into the work folder itself is kept as private as what it unpacks.
  AddPrivateRoot(workDir_);

  auto archive = FindFileNoCase(appPath_, "setinfo");
  const bool hasArchive = archive && fs::is_regular_file(*archive, ec);
  // A work folder that takes no file (a read-only disk) is said at once, in the program's words:
  // no project can be opened there. The edition still comes from the archive, read as it is.
  if (const UnpackWriteFailure refused = UnpackFolderRefusal(workDir_)) {
    if (hasArchive) {
      SetProgramZipSignatures(zipSignatures);
      heldEditionFiles = ReadEditionFiles(zipSignatures, *archive, settings.SetInfoPassword);
    }
    if (error) *error = WorkFolderRefusedText(workDir_, refused);
    return false;
  }
  if (!hasArchive) return true;

  SetProgramZipSignatures(zipSignatures);
  {
    // An archive that lists nothing leaves everything as it is.
    ZipReader reader(zipSignatures);
    std::string openError;
    if (!reader.Open(*archive, &openError)) {
      if (error) *error = secrets_.Scrub(openError);
      return false;
    }
    if (reader.Entries().empty()) return true;
  }

  // Unpack into a private folder first (nothing partial lands in WorkDir), then move the
  // files flat into WorkDir.
  const fs::path staging = fs::path(workDir_) / (".setinfo-unpack-" + std::to_string(::getpid()));
  RemoveOwnFolder(staging.string());  // one a killed start of the same process id left
  // Private from its creation: the settings it unpacks are the user's alone.
  if (!MakePrivateFolder(staging.string())) {
    if (error) *error = "不能创建文件夹“" + staging.string() + "”（" + FileErrorText(errno) + "）";
    return false;
  }
  std::string unzipError;
  bool ok = UnzipFile(zipSignatures, *archive, WithSlash(staging.string()),
                      settings.SetInfoPassword, &unzipError);
  if (!ok) {
    // The messages never carry the password: the caller may log them.
    if (error) *error = secrets_.Scrub(unzipError);
  } else {
    bool foreignPlace = false;
    ok = MoveFilesFlat(staging, workDir_, error, &foreignPlace);
    // The edition then comes from the archive, read as it is: never from what stands there.
    if (foreignPlace)
      heldEditionFiles = ReadEditionFiles(zipSignatures, *archive, settings.SetInfoPassword);
  }
  RemoveOwnFolder(staging.string());
  return ok;
}

bool AppContext::LoadConfigIni() {
  ReadConfigIniSettings(appPath_, settings);
  secrets_.AddSecret(settings.SetInfoPassword);
  IniFile ini(ConfigIniPath(appPath_));
  setInfo.FileState = 0;
  setInfo.BillStandard = ini.ReadString("MoBan", "Type", "1");
  return true;
}

bool AppContext::LoadDiscInfoIni() {
  settings.IsOriginal = ReadIsOriginal(appPath_, setInfo.TenderSide);
  return true;
}

bool AppContext::LoadAppSettings() {
  LoadConfigIni();
  return LoadDiscInfoIni();
}

void AppContext::Finalize() {
  if (finalized_) return;
  finalized_ = true;
  WriteWaterPrintColor(appPath_, settings.WaterPrintColor);
  WriteWaterColorValue(appPath_, settings.WaterColorValue);
}

bool AppContext::CreateAppLog(std::string* error) {
  appLog_ = TLogHelper::Create(appPath_, error, &secrets_);
  return appLog_ != nullptr;
}

void AppContext::FreeAppLog() {
  appLog_.reset();
}

}  // namespace tl
