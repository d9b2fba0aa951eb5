#pragma once
// The Qt open dialog for windows that need more than IUserIO offers (several files at once,
// a starting folder). It applies the same path-length rule as every other dialog of the
// program (file_dialog_rules.h): a refused choice counts as cancelled.
#include <QString>
#include <QStringList>

class QWidget;

namespace tl {

class IUserIO;

// Files chosen in an open dialog (existing files only); empty when cancelled or refused.
// `filter` in the "描述|*.ext" form. Only the first file's path length is tested, as the
// program always has.
QStringList ExecuteOpenDialog(QWidget* parent, IUserIO& io, const QString& caption,
                              const QString& startDir, const std::string& filter, bool multiple);

}  // namespace tl
