#pragma once
// TPackDialog ("选择已有工程文件"): asks for the existing project file (.LH) that a supplement
// file belongs to.
#include <QDialog>
#include <string>

class QLineEdit;

namespace tl {

class IUserIO;

class TPackDialog : public QDialog {
  Q_OBJECT
 public:
  TPackDialog(IUserIO& io, const std::string& supplementFile, QWidget* parent = nullptr);
  QLineEdit* PackFile() const { return packFile_; }
  QLineEdit* LHFileName() const { return lhFileName_; }

 public slots:
  void SpeedButton1Click();
  // 确定: closes with OK when an existing project file is named; with the field empty it says
  // so and the dialog stays.
  void BitBtn1Click();

 private:
  IUserIO& io_;
  QLineEdit* packFile_ = nullptr;
  QLineEdit* lhFileName_ = nullptr;
};

// True with the chosen file when the dialog ended with OK.
bool SelectExistingProjectFile(QWidget* parent, IUserIO& io, const std::string& supplementFile,
                               std::string& projectFile);

}  // namespace tl
