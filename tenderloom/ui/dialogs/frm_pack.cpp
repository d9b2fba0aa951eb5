/*
 * Asks for the existing project file that goes with a supplement file. The supplement's path is
 * shown read-only; the project file is typed or picked with the browse button, and 确定 accepts only
 * when that field holds more than blanks. SelectExistingProjectFile runs the dialog modally and
 * copies the field's text out only on accept, leaving projectFile untouched otherwise.
 */
#include "tenderloom/ui/dialogs/frm_pack.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/widgets/file_dialogs.h"

namespace tl {

TPackDialog::TPackDialog(IUserIO& io, const std::string& supplementFile, QWidget* parent)
    : QDialog(parent), io_(io) {
  setObjectName("PackDialog");
  setWindowTitle(QString::fromUtf8("选择已有工程文件"));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  packFile_ = new QLineEdit(QString::fromStdString(supplementFile));
  packFile_->setObjectName("PackFile");
  packFile_->setReadOnly(true);
  lhFileName_ = new QLineEdit;
  lhFileName_->setObjectName("LHFileName");
  auto* browse = new QToolButton;
  browse->setObjectName("SpeedButton1");
  browse->setText("...");
  connect(browse, &QToolButton::clicked, this, &TPackDialog::SpeedButton1Click);
  auto* row = new QHBoxLayout;
  row->addWidget(lhFileName_, 1);
  row->addWidget(browse);
  form->addRow(QString::fromUtf8("补丁文件"), packFile_);
  form->addRow(QString::fromUtf8("已有工程文件"), row);
  v->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QString::fromUtf8("确定"));
  ok->setObjectName("BitBtn1");
  auto* cancel = new QPushButton(QString::fromUtf8("取消"));
  cancel->setObjectName("BitBtn2");
  connect(ok, &QPushButton::clicked, this, &TPackDialog::BitBtn1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  v->addLayout(buttons);
  resize(520, 140);
}

void TPackDialog::SpeedButton1Click() {
  const QStringList files =
      ExecuteOpenDialog(this, io_, windowTitle(), lhFileName_->text(), "*.LH|*.LH", false);
  // A cancelled pick leaves the field as it was.
  if (!files.isEmpty()) lhFileName_->setText(files.first());
}

void TPackDialog::BitBtn1Click() {
  // 确定 means "take the bid work of this file": with no file named there is none to take, and
  // the supplement would open bare. 取消 is the way to open it alone.
  if (lhFileName_->text().trimmed().isEmpty()) {
    io_.Inform("请选择【已有工程文件】，或点【取消】只打开补丁文件。", "提示", MsgKind::Warning);
    lhFileName_->setFocus();
    return;
  }
  accept();
}

bool SelectExistingProjectFile(QWidget* parent, IUserIO& io, const std::string& supplementFile,
                               std::string& projectFile) {
  TPackDialog dialog(io, supplementFile, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The text is returned untrimmed, so spaces around the typed name are kept.
  projectFile = dialog.LHFileName()->text().toStdString();
  return true;
}

}  // namespace tl
