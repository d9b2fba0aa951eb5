#pragma once
// TFrm_OtherFiles: the project's folder of attached files; add (copy in) and delete.
#include <QDialog>
#include <QStringList>
#include <string>

class QTreeWidget;

namespace tl {

class AppContext;
class IUserIO;

class TFrm_OtherFiles : public QDialog {
  Q_OBJECT
 public:
  TFrm_OtherFiles(const AppContext& ctx, IUserIO& io, std::string folder,
                  QWidget* parent = nullptr);

  QTreeWidget* List() const { return list_; }
  // Empties the list and shows every file of the folder (created when missing).
  void Fill();
  // Copies the files in, refills and shows how many were imported.
  void AddFiles(const QStringList& files);
  // Asks, then deletes the file of the focused row and refills.
  // Each of the three first judges the folder (and those on the way to it from the program
  // folder): a link, another user's folder, a mount or not a folder is not the program's, and
  // nothing is listed, copied into it or deleted from it (AddFiles and DeleteFocused say why).
  void DeleteFocused();

 public slots:
  void BitBtn1Click();  // 添加文件
  void BitBtn3Click();  // 删除文件

 private:
  // The folder's judgement at this moment, said (with `retry`) when it is not the program's own.
  bool RefusedFolder(const char* retry);

  const AppContext& ctx_;
  IUserIO& io_;
  std::string folder_;
  QTreeWidget* list_ = nullptr;
};

// Shows the window modally over `folder`, which must lie inside the program folder and be the
// program's own (anything else is refused with a message).
void ShowOtherFiles(QWidget* parent, const AppContext& ctx, IUserIO& io, const std::string& folder);

}  // namespace tl
