/*
 * Notice shown when a program's version and a file's version differ. It holds a message, linked to
 * the program's update address when that is a web address, and two groups listing version, area
 * and 计价规范 for the program and for the file. `mode` 0 says the file needs another program; any
 * other value says the versions are compatible. ShowVersionNotice runs the window modally.
 */
#include "tenderloom/projectfiles/ui/frm_update_program.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "tenderloom/base/web_address.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {

using ::tl::Q;

QGroupBox* VersionGroup(QWidget* parent, const char* title, const char* prefix,
                        const TVersionInfo& info) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(prefix);
  auto* form = new QFormLayout(box);
  auto add = [&](const char* caption, const char* suffix, const std::string& value) {
    auto* label = new QLabel(box);
    label->setTextFormat(Qt::PlainText);  // the file's record comes from the opened file
    label->setText(Q(value));
    // Object names join the prefix and the suffix, e.g. "gbProgramVersion".
    label->setObjectName(QString("%1%2").arg(prefix, suffix));
    form->addRow(caption, label);
  };
  add("版 本 号：", "Version", info.Version);
  add("地    区：", "Area", info.Area);
  add("计价规范：", "GF", info.GF);
  return box;
}

}  // namespace

Tfrm_UpdateProgram::Tfrm_UpdateProgram(QWidget* parent, const TVersionInfo& program,
                                       const TVersionInfo& file, int mode)
    : QDialog(parent) {
  setObjectName("frm_UpdateProgram");
  setWindowTitle("文件版本提示");
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  const QString text = mode == 0 ? "主程序版本与文件版本不一致，请下载相应的程序打开此文件"
                                 : "当前版本不一致,但可以兼容使用，建议更新";
  lblLink_ = new QLabel(this);
  lblLink_->setObjectName("lblLink");
  lblLink_->setWordWrap(true);
  if (!IsWebAddress(program.URL)) {
    // No update address, or one that is no web page: nothing to open.
    lblLink_->setTextFormat(Qt::PlainText);
    lblLink_->setText(text);
  } else {
    lblLink_->setTextFormat(Qt::RichText);
    // The address is HTML-escaped, so quotes or angle brackets in it cannot alter the link markup.
    lblLink_->setText(QString("<a href=\"%1\">%2</a>").arg(Q(program.URL).toHtmlEscaped(), text));
    lblLink_->setToolTip(Q(program.URL));
    // Opened here rather than by the label, after the same check as the program's other web
    // addresses.
    lblLink_->setOpenExternalLinks(false);
    // A copy, because the handler runs after the constructor returns while `program` is only a
    // reference.
    const std::string url = program.URL;
    connect(lblLink_, &QLabel::linkActivated, this, [url] {
      // The address is checked again at click time before it is handed to the desktop to open.
      if (IsWebAddress(url)) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    });
  }
  layout->addWidget(lblLink_);
  layout->addWidget(VersionGroup(this, "主程序版本", "gbProgram", program));
  layout->addWidget(VersionGroup(this, "文件版本", "gbFile", file));

  auto* ok = new QPushButton("确定", this);
  ok->setObjectName("btnOK");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

void ShowVersionNotice(QWidget* parent, const TVersionInfo& program, const TVersionInfo& file,
                       int mode) {
  Tfrm_UpdateProgram notice(parent, program, file, mode);
  // Blocks until the user presses OK or closes the window.
  notice.exec();
}

}  // namespace tl
