/*
 * Implements the user dialogs with Qt's modal message boxes, input dialog and file dialogs, all
 * parented to parent_. Each question returns the button that was pressed. The text input and the
 * file and folder choosers write into the passed string only when the user confirms, and report
 * whether they did. File filters arrive as caption|patterns pairs, and QtFilter turns them into
 * QFileDialog's form.
 */
#include "tenderloom/shell/ui/qt_user_io.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

namespace tl {

namespace {
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

void QtUserIO::Inform(const std::string& text, const std::string& caption, MsgKind kind) {
  // Any kind other than Warning, Error or Question shows the information icon.
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MsgKind::Warning) icon = QMessageBox::Warning;
  if (kind == MsgKind::Error) icon = QMessageBox::Critical;
  if (kind == MsgKind::Question) icon = QMessageBox::Question;
  QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, parent_);
  box.exec();
}

bool QtUserIO::AskOkCancel(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                  parent_);
  return box.exec() == QMessageBox::Ok;
}

bool QtUserIO::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                  parent_);
  return box.exec() == QMessageBox::Yes;
}

Answer QtUserIO::AskYesNoCancel(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    // Cancel and any other result of the box count as Cancel.
    default:
      return Answer::Cancel;
  }
}

bool QtUserIO::InputText(const std::string& caption, const std::string& prompt, std::string& value,
                         bool password) {
  bool ok = false;
  QString s =
      QInputDialog::getText(parent_, Q(caption), Q(prompt),
                            password ? QLineEdit::Password : QLineEdit::Normal, Q(value), &ok);
  // On cancel, value keeps what was passed in, which was also the text the dialog started with.
  if (ok) value = s.toStdString();
  return ok;
}

QString QtUserIO::QtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList out;
  // Parts are taken in caption/pattern pairs, and a trailing caption without patterns is dropped.
  // Example: "LH文件|*.LH;*.LHZ" becomes "LH文件 (*.LH *.LHZ)"; several pairs are joined with ";;".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << parts[i] + " (" + patterns + ")";
  }
  return out.join(";;");
}

bool QtUserIO::ChooseOpenFile(const std::string& caption, const std::string& filter,
                              std::string& path) {
  // path is both the starting place and the result; an empty result means cancelled, and then path
  // is left as it was.
  QString s = QFileDialog::getOpenFileName(parent_, Q(caption), Q(path), QtFilter(filter));
  if (s.isEmpty()) return false;
  path = s.toStdString();
  return true;
}

bool QtUserIO::ChooseSaveFile(const std::string& caption, const std::string& filter,
                              std::string& path) {
  QString s = QFileDialog::getSaveFileName(parent_, Q(caption), Q(path), QtFilter(filter));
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
