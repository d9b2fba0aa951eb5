#pragma once
// The application's process-wide state in one owned object: folders, settings, the edition
// record, the log, the container signatures and the MH.dat cache. Created once at start-up
// (main) and passed by reference to whoever needs it; tests make their own over a temporary
// program folder.
#include <memory>
#include <string>

#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/shell/app_log.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/mh_dat.h"
#include "tenderloom/shell/secret_scrubber.h"
#include "tenderloom/shell/set_info.h"

namespace tl {

class AppContext {
 public:
  // `appPath`: the program folder; `cacheRoot`: the folder standing in for drive C: and the
  // system drive (staging folders). A missing trailing '/' is added to both.
  // Reads the settings that are read once before any window exists (WaterPrintColor,
  // WaterColorValue, Qdps, CDLimited, ImportBySingle, XmlFilter/XmlDefaultExt, CA settings)
  // and the settings-archive password. Nothing is created on disk.
  AppContext(std::string appPath, std::string cacheRoot);
  // The program's context: ResolveAppPath() and ResolveCacheRoot().
  static std::unique_ptr<AppContext> CreateDefault();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // Folders, each ending with '/'.
  const std::string& AppPath() const { return appPath_; }
  const std::string& WorkDir() const { return workDir_; }  // AppPath + "我的工程/"
  const std::string& TempDir() const { return tempDir_; }  // WorkDir + "Temp/"
  const std::string& CacheRoot() const { return cacheRoot_; }

  // The start-up procedure: creates WorkDir and TempDir (failures ignored, as later steps
  // report them) and, when AppPath holds "setinfo", unpacks that settings archive into
  // WorkDir with the program's container signatures, overwriting files there and without
  // recreating folders stored in the archive. An absent or empty archive changes nothing.
  // False with a message when the archive exists but cannot be unpacked, and when WorkDir takes
  // no file (a read-only disk, no permission): "工作文件夹“…/我的工程/”不能写入（磁盘是只读的），
  // 不能在其中打开、新建或导入工程。请让工作文件夹所在的磁盘可以写入后再启动。". The edition files
  // of the archive are then read from the archive itself into heldEditionFiles, so the run keeps
  // its edition (side, title, region) all the same.
  bool InitAppEnvironment(std::string* error = nullptr);

  // Reads Config.ini into `settings`, sets setInfo.BillStandard from [MoBan] Type (default
  // "1") and setInfo.FileState to 0. Always true.
  bool LoadConfigIni();
  // Reads IsOriginal from 光盘信息.ini for the side in setInfo. Always true.
  bool LoadDiscInfoIni();
  // LoadConfigIni, then LoadDiscInfoIni: at main-window creation and at every project opening.
  bool LoadAppSettings();
  // True when the open project is a final bid file (FileState 255): editing is locked.
  bool IsFinalState() const { return setInfo.FileState == kFileStateBidFile; }

  // Program end: writes WaterPrintColor and WaterColorValue back to Config.ini so values
  // changed during the run persist. Errors are ignored. Runs once; later calls do nothing.
  void Finalize();

  // The run log, created with the main window and freed with it. Null while there is none.
  bool CreateAppLog(std::string* error = nullptr);
  void FreeAppLog();
  TLogHelper* AppLog() const { return appLog_.get(); }

  // Known secrets, masked in the log and the error records.
  const SecretScrubber& Secrets() const { return secrets_; }
  void AddSecret(const std::string& secret) { secrets_.AddSecret(secret); }

  MHDat& MHDatCache() { return mhDat_; }

  AppSettings settings;
  TsetInfo setInfo;
  ZipSignatures zipSignatures;
  std::string OpenedFilePath;  // work-folder copy of an opened tender-platform document
  std::string PackagePDFPath;  // PDF of an opened package or of the last batch print
  // The settings archive's edition files (setinfo.ini, start.jpg: their bytes, "" when the
  // archive has none) when the work folder could not take them; the splash applies them from
  // here (ApplyEditionFiles). `held` is false otherwise.
  struct THeldEditionFiles {
    bool held = false;
    std::string setInfoIni;
    std::string startJpg;
  };
  THeldEditionFiles heldEditionFiles;
  int ReselectRowIndex = -1;
  bool RenumberBillItems = true;

 private:
  std::string appPath_;
  std::string workDir_;
  std::string tempDir_;
  std::string cacheRoot_;
  SecretScrubber secrets_;
  MHDat mhDat_;
  std::unique_ptr<TLogHelper> appLog_;
  bool finalized_ = false;
};

}  // namespace tl
