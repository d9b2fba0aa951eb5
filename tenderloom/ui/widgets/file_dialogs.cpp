/*
 * Shows the Qt open dialog for one file or several, converting the program's filter form through
 * QtUserIO, then runs the choice through the shared path check, returning an empty list on cancel
 * or refusal.
 */
#include "tenderloom/ui/widgets/file_dialogs.h"

#include <QFileDialog>

#include "tenderloom/shell/file_dialog_rules.h"
#include "tenderloom/ui/widgets/qt_user_io.h"

namespace tl {

QStringList ExecuteOpenDialog(QWidget* parent, IUserIO& io, const QString& caption,
                              const QString& startDir, const std::string& filter, bool multiple) {
  QStringList files;
  const QString qtFilter = QtUserIO::QtFilter(filter);
  if (multiple) {
    files = QFileDialog::getOpenFileNames(parent, caption, startDir, qtFilter);
  } else {
    QString f = QFileDialog::getOpenFileName(parent, caption, startDir, qtFilter);
    if (!f.isEmpty()) files << f;
  }
  if (files.isEmpty()) return {};
  if (!CheckOpenedPath(io, files.first().toStdString())) return {};
  return files;
}

}  // namespace tl
