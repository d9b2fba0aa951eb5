#include "tenderloom/ui/widgets/qt_user_io.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {
using ::tl::Q;

// Message texts carry names and values from opened files. Shown as plain text they can hold no
// markup and no link: Qt would otherwise take a text that looks like HTML as rich text and hand a
// clicked link of any scheme to the desktop.
// A box without a caption would carry the program's file name as its title: it says 提示.
int ExecPlain(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
              QMessageBox::StandardButtons buttons, QWidget* parent) {
  QMessageBox box(icon, Q(caption.empty() ? std::string("提示") : caption), QString(), buttons,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(text));
  return box.exec();
}
}  // namespace

void QtUserIO::Inform(const std::string& text, const std::string& caption, MsgKind kind) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MsgKind::Warning) icon = QMessageBox::Warning;
  if (kind == MsgKind::Error) icon = QMessageBox::Critical;
  if (kind == MsgKind::Question) icon = QMessageBox::Question;
  ExecPlain(icon, caption, text, QMessageBox::Ok, parent_);
}

bool QtUserIO::AskOkCancel(const std::string& text, const std::string& caption) {
  return ExecPlain(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                   parent_) == QMessageBox::Ok;
}

bool QtUserIO::AskYesNo(const std::string& text, const std::string& caption) {
  return ExecPlain(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                   parent_) == QMessageBox::Yes;
}

Answer QtUserIO::AskYesNoCancel(const std::string& text, const std::string& caption) {
  switch (ExecPlain(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_)) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return Answer::Cancel;
  }
}

bool QtUserIO::InputText(const std::string& caption, const std::string& prompt, std::string& value,
                         bool password) {
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(Q(caption.empty() ? std::string("提示") : caption));
  dialog.setLabelText(Q(prompt));
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setTextValue(Q(value));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

QString QtUserIO::QtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << parts[i] + " (" + patterns + ")";
  }
  return out.join(";;");
}

bool QtUserIO::ChooseOpenFile(const std::string& caption, const std::string& filter,
                              std::string& path) {
  QString s = QFileDialog::getOpenFileName(parent_, Q(caption), Q(path), QtFilter(filter));
  if (s.isEmpty()) return false;
  path = s.toStdString();
  return true;
}

bool QtUserIO::ChooseSaveFile(const std::string& caption, const std::string& filter,
                              std::string& path) {
  // The dialog asks nothing about an existing file: the command asks once, for the name it
  // writes (the name chosen here may still get its extension), see ReplaceConfirmed.
  QString s = QFileDialog::getSaveFileName(parent_, Q(caption), Q(path), QtFilter(filter), nullptr,
                                           QFileDialog::DontConfirmOverwrite);
  if (s.isEmpty()) return false;
  path = s.toStdString();
  return true;
}

bool QtUserIO::ChooseFolder(const std::string& caption, std::string& path) {
  QString s = QFileDialog::getExistingDirectory(parent_, Q(caption), Q(path));
  if (s.isEmpty()) return false;
  path = s.toStdString();
  return true;
}

}  // namespace tl
