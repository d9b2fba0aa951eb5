/*
 * Lists, adds and deletes the files of one folder under the program folder. Every action first
 * calls RefusedFolder, which asks FirstForeignFolder about the folder and the folders between it
 * and the program folder; Fill stays silent on a refusal while adding and deleting report it.
 * Adding and deleting both end with Fill, so the list shows the folder as it stands after the
 * change. ShowOtherFiles checks placement and ownership before any window is made.
 */
#include "tenderloom/ui/dialogs/frm_other_files.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tenderloom/base/files.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/other_files.h"
#include "tenderloom/ui/widgets/file_dialogs.h"
#include "tenderloom/shell/utils.h"

namespace tl {

TFrm_OtherFiles::TFrm_OtherFiles(const AppContext& ctx, IUserIO& io, std::string folder,
                                 QWidget* parent)
    : QDialog(parent), ctx_(ctx), io_(io), folder_(std::move(folder)) {
  setObjectName("Frm_OtherFiles");
  setWindowTitle(QString::fromStdString(OtherFilesCaption(ctx_.setInfo.TenderSide)));
  // A trailing slash lets file names be appended directly; an empty folder stays empty.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  auto* v = new QVBoxLayout(this);
  list_ = new QTreeWidget;
  list_->setObjectName("dxTreeList1");
  list_->setColumnCount(1);
  list_->setHeaderLabels({QString::fromUtf8("文件名称")});
  list_->setRootIsDecorated(false);
  v->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(QString::fromUtf8("添加文件"));
  add->setObjectName("BitBtn1");
  auto* del = new QPushButton(QString::fromUtf8("删除文件"));
  del->setObjectName("BitBtn3");
  auto* close = new QPushButton(QString::fromUtf8("关闭"));
  close->setObjectName("BitBtn2");
  connect(add, &QPushButton::clicked, this, &TFrm_OtherFiles::BitBtn1Click);
  connect(del, &QPushButton::clicked, this, &TFrm_OtherFiles::BitBtn3Click);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(add);
  buttons->addWidget(del);
  buttons->addStretch(1);
  buttons->addWidget(close);
  v->addLayout(buttons);
  resize(480, 360);
  Fill();
}

bool TFrm_OtherFiles::RefusedFolder(const char* retry) {
  const ForeignFolder foreign = FirstForeignFolder(folder_, ctx_.AppPath(), ctx_.AppPath());
  // A null retry means nothing is said; the verdict is still returned.
  if (foreign && retry)
    io_.Inform(ForeignFolderText(foreign, "TENDERLOOM_HOME", retry), "提示", MsgKind::Warning);
  return bool(foreign);
}

void TFrm_OtherFiles::Fill() {
  list_->clear();
  if (RefusedFolder(nullptr)) return;
  for (const auto& name : ListOtherFiles(folder_))
    new QTreeWidgetItem(list_, {QString::fromStdString(name)});
}

void TFrm_OtherFiles::AddFiles(const QStringList& files) {
  if (RefusedFolder("添加")) return;
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(f.toStdString());
  // Another user's file of a chosen name is replaced only when the user says so, named.
  const AddedOtherFiles added = AddOtherFiles(
      folder_, paths, ctx_.AppPath(), [this](const std::string& place, const std::string& source) {
        return io_.AskYesNo(ReplaceTheirsQuestion(place, source), "提示");
      });
  Fill();
  // Info only when at least one file was copied and none was refused; everything else, including
  // nothing copied, is a warning.
  io_.Inform(AddOtherFilesMessage(added), "提示",
             added.copied > 0 && added.refused.empty() ? MsgKind::Info : MsgKind::Warning);
}

void TFrm_OtherFiles::DeleteFocused() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  // The question comes before the folder check, so a refused folder is reported only after the
  // user agreed; with no focused row nothing happens.
  if (!io_.AskYesNo(kDeleteOtherFileQuestion, "提示") || RefusedFolder("删除")) return;
  PlaceRefusal refused;
  DeleteOtherFile(folder_, item->text(0).toStdString(), ctx_.AppPath(), &refused);
  Fill();
  // The list is refilled before the refusal is shown, whether or not the file was deleted.
  if (refused) io_.Inform(refused.Text("TENDERLOOM_HOME", "删除"), "提示", MsgKind::Warning);
}

void TFrm_OtherFiles::BitBtn1Click() {
  const QStringList files = ExecuteOpenDialog(
      this, io_, QString(), QString::fromStdString(ctx_.AppPath()), "*.*|*.*", true);
  if (!files.isEmpty()) AddFiles(files);
}

void TFrm_OtherFiles::BitBtn3Click() {
  DeleteFocused();
}

void ShowOtherFiles(QWidget* parent, const AppContext& ctx, IUserIO& io,
                    const std::string& folder) {
  // An empty path, or one outside the program folder, is refused before ownership is checked.
  if (folder.empty() || !IsInsideFolder(folder, ctx.AppPath())) {
    io.Inform("其他文件目录不在程序目录内：" + folder, "提示", MsgKind::Warning);
    return;
  }
  if (ForeignFolder foreign = FirstForeignFolder(folder, ctx.AppPath(), ctx.AppPath())) {
    io.Inform(ForeignFolderText(foreign, "TENDERLOOM_HOME", "打开"), "提示", MsgKind::Warning);
    return;
  }
  TFrm_OtherFiles window(ctx, io, folder, parent);
  window.exec();
}

}  // namespace tl
