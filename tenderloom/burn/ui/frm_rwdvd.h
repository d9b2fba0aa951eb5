#pragma once
// Tfrm_RWDVD ("数据刻录"): the burn window. The user picks a device and burns the chosen file to
// one or more discs; "本地刻录" only fills the staging folder. On the bid side the file's watermark
// code is confirmed first and, when Config.ini [CA] asks for it, the staging copy is signed and
// encrypted through the wizard before it is written.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "tenderloom/projectfiles/zip_project.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tl {

class IDiscBurner;
class IUserIO;
struct ZipSignatures;

// What the window needs from the program.
struct TBurnRequest {
  std::string appPath;        // program folder (Config.ini, 招标文件/)
  std::string stagingFolder;  // BurnStagingFolder(system drive)
  bool tenderSide = true;
  std::string region;
  bool caSignature = false;    // Config.ini [CA] Signature
  bool caEncryption = false;   // Config.ini [CA] Encryption
  std::string keyLibraryPath;  // "Crypt.dll"; empty: the binary folder's
  ZipSignatures* sigs = nullptr;
  // [Other] PackageMaxSize: the chosen file may come from another party, so its unpacking for
  // the watermark code is bounded like every other (0: the shipped cap, never none).
  uint64_t maxUnpackedSize = kDefaultMaxUnpackedSize;
  bool* isOriginal = nullptr;  // set when a disc was written
};

class Tfrm_RWDVD : public QDialog {
  Q_OBJECT
 public:
  Tfrm_RWDVD(QWidget* parent, IUserIO& io, IDiscBurner& burner, const TBurnRequest& request,
             std::string chosenFile, std::string projectName);
  ~Tfrm_RWDVD() override;

  void SetLocalButtonHidden(bool hidden);
  bool Burning() const { return burning_; }
  int DiscCounter() const { return counter_; }

 public slots:
  void btnWriteClick();
  void BtnLocalClick();
  void btnShowProgressClick();
  void btnExitClick();
  void cbDeviceChange(int index);

 signals:
  void debugMessage(QString text);
  void writeDone(bool ok, QString error);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void FormShow();
  bool Burn();
  bool PrepareBurnFiles();
  bool SetupAndWrite();
  void Post(const std::string& text);
  void SetProgress(int p);
  void MCDBurnerDebugMessage(const QString& text);
  void MCDBurnerWriteDone(bool ok, const QString& error);

  IUserIO& io_;
  IDiscBurner& burner_;
  TBurnRequest request_;
  std::string chosenFile_;
  std::string projectName_;
  std::string watermarkCode_;
  int counter_ = 1;
  bool burning_ = false;
  bool shown_ = false;
  bool copiesShown_ = true;

  QComboBox* cbDevice_ = nullptr;
  QLineEdit* edtDiscId_ = nullptr;
  QLabel* lblDiscId_ = nullptr;
  QLineEdit* edtCopies_ = nullptr;
  QLabel* lblCopies_ = nullptr;
  QPushButton* btnSetting_ = nullptr;
  QPushButton* btnWrite_ = nullptr;
  QPushButton* btnLocal_ = nullptr;
  QPushButton* btnShowProgress_ = nullptr;
  QPushButton* btnExit_ = nullptr;
  QWidget* pnlDetail_ = nullptr;
  QPlainTextEdit* memoLog_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

// Asks for the file to burn and shows the burn window. True when the window was closed after a
// disc had been written without an error reported before ("刻录完成" follows). A drive interface
// that is not available says "刻录机初始化失败！".
bool ShowBurnDialog(QWidget* parent, IUserIO& io, IDiscBurner& burner, const TBurnRequest& request,
                    const std::string& ProjectName, const std::string& FileName,
                    const std::string& BidderName, bool HideLocalButton);

}  // namespace tl
