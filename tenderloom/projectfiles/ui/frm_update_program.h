#pragma once
// The file-version notice "文件版本提示": the program's and the file's version, region and pricing
// standard side by side, and a link to the program's update address.
#include <QDialog>

#include "tenderloom/projectfiles/version_compare.h"

class QLabel;

namespace tl {

class Tfrm_UpdateProgram : public QDialog {
  Q_OBJECT
 public:
  // Mode 0: the file cannot be opened with this program; mode 1: it opens, an update is advised.
  Tfrm_UpdateProgram(QWidget* parent, const TVersionInfo& program, const TVersionInfo& file,
                     int mode);
  QLabel* LinkLabel() const { return lblLink_; }

 private:
  QLabel* lblLink_ = nullptr;
};

// Shows the notice modally and returns when the user closes it.
void ShowVersionNotice(QWidget* parent, const TVersionInfo& program, const TVersionInfo& file,
                       int mode);

}  // namespace tl
