#pragma once
// Qt's own texts in Chinese, for both programs (header only: the rule editor links no shell
// library). Qt's zh_CN catalogue (qtbase_zh_CN.qm, package qt6-translations-l10n) covers the
// message-box buttons and most of the file dialog; what it lacks is added here:
//  - the file dialog's 类型 column words for folders and files without a known type
//    (QAbstractFileIconProvider, not in the catalogue of this Qt version);
//  - the file types by their Chinese names (the MIME comments follow the default locale);
//  - sizes and dates in the file list in the Chinese way ("11.7 kB", "2026/12/14 12:17") instead
//    of the system locale's ("11.72 KiB", "14 Dec 2026"): every QFileDialog that the program
//    shows gets a proxy over its file list that formats those two columns by the default
//    locale.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tl {

// The texts Qt asks for that its Chinese catalogue does not hold.
class TQtMissingTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr,
                    int = -1) const override {
    static const struct {
      const char* context;
      const char* source;
      const char* text;
    } kTexts[] = {{"QAbstractFileIconProvider", "Folder", "文件夹"},
                  {"QAbstractFileIconProvider", "Drive", "驱动器"},
                  {"QAbstractFileIconProvider", "File", "文件"},
                  {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
                  {"QAbstractFileIconProvider", "Alias", "快捷方式"},
                  {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
                  {"QAbstractFileIconProvider", "Unknown", "未知"}};
    for (const auto& t : kTexts)
      if (qstrcmp(context, t.context) == 0 && qstrcmp(source, t.source) == 0)
        return QString::fromUtf8(t.text);
    return {};
  }
};

// The file list of a file dialog with its sizes and dates in the default locale.
class TChineseFileList : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == 1 && !files->isDir(source))
      return QLocale().formattedDataSize(files->size(source), 1,
                                         QLocale::DataSizeTraditionalFormat);
    if (index.column() == 3)
      return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }
};

// Gives every file dialog the program shows (its own and Qt's static ones) the Chinese list,
// when the dialog is Qt's own (a desktop's native dialog speaks the desktop's language).
class TChineseFileDialogs : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QFileDialog*>(watched))
        if (!dialog->proxyModel() && dialog->findChild<QFileSystemModel*>())
          dialog->setProxyModel(new TChineseFileList(dialog));
    return QObject::eventFilter(watched, event);
  }
};

// Installs Qt's Chinese catalogue with the texts it lacks, makes Chinese the default locale and
// watches the file dialogs. False (Qt's own texts stay English) when the catalogue is missing.
inline bool InstallChineseQt(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* qt = new QTranslator(&app);
  const bool loaded =
      qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded)
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  // Installed last: asked first, for the few texts the catalogue lacks only.
  QCoreApplication::installTranslator(new TQtMissingTexts(&app));
  app.installEventFilter(new TChineseFileDialogs(&app));
  return loaded;
}

}  // namespace tl
