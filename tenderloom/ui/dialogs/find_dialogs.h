#pragma once
// The find dialogs: one modeless dialog per kind of searched control, made on first use and
// kept by a TFindDialogs object (owned by the main window) until the program ends.
#include <QDialog>
#include <QPointer>
#include <QTextEdit>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QRadioButton;

namespace tl {

class IUserIO;
class MemTable;

class TQDCustomfindDialog : public QDialog {
  Q_OBJECT

 public:
  TQDCustomfindDialog(IUserIO& io, QWidget* parent = nullptr);
  ~TQDCustomfindDialog() override;
  QString FindText() const;
  void SetFindText(const QString& text);
  bool Down() const;
  void SetDown(bool down);
  // Called instead of the "没有找到 " message when set.
  std::function<void(const std::string& text)> OnNotFound;

  QLineEdit* EdtFind;
  QRadioButton* RbUp;
  QRadioButton* RbDown;

 public slots:
  // Without a control shows "请指定要搜索的对象!"; otherwise runs the search.
  void Find();

 protected:
  virtual void DoFind() {}
  virtual bool CanFind() const { return false; }
  void NotFound();
  IUserIO& io_;
};

// A TreeList grid shown in a QTreeView over a TTreeListModel, or a tree of its own items (the
// review windows): exact text, from the focused row.
class TTreeListFindDialog : public TQDCustomfindDialog {
  Q_OBJECT
 public:
  using TQDCustomfindDialog::TQDCustomfindDialog;
  void SetControl(QTreeView* view) { view_ = view; }

 protected:
  void DoFind() override;
  bool CanFind() const override { return !view_.isNull(); }
  QPointer<QTreeView> view_;
};

// A grid that holds all its rows: upper-cased texts, visible columns, focuses the cell.
class TQDDxTLFindDialog : public TQDCustomfindDialog {
  Q_OBJECT
 public:
  using TQDCustomfindDialog::TQDCustomfindDialog;
  void SetControl(QTreeView* view) { view_ = view; }

 protected:
  void DoFind() override;
  bool CanFind() const override { return !view_.isNull(); }
  QPointer<QTreeView> view_;
};

// A grid over a dataset: the focused field and the second field, record by record.
class TQDDxDBTLFindDialog : public TQDDxTLFindDialog {
  Q_OBJECT
 public:
  using TQDDxTLFindDialog::TQDDxTLFindDialog;
  struct Cursor {
    MemTable* data = nullptr;
    std::function<int()> current;     // the dataset's current record
    std::function<void(int)> moveTo;  // moves the cursor (and shows the row)
    int focusedField = 0;
  };
  void SetDataSet(Cursor c) { cursor_ = std::move(c); }

 protected:
  void DoFind() override;
  bool CanFind() const override { return cursor_.data != nullptr; }
  Cursor cursor_;
};

// A rich-text editor: case-insensitive, from the end of the selection.
class TQdRichEditFindDialog : public TQDCustomfindDialog {
  Q_OBJECT
 public:
  using TQDCustomfindDialog::TQDCustomfindDialog;
  void SetControl(QTextEdit* edit) { edit_ = edit; }

 protected:
  void DoFind() override;
  bool CanFind() const override { return !edit_.isNull(); }
  QPointer<QTextEdit> edit_;
};

class TFindDialogs {
 public:
  TFindDialogs(IUserIO& io, QWidget* parent = nullptr);
  ~TFindDialogs();
  // Picks the dialog for the control's kind (QTextEdit: rich text; QTreeView with the dynamic
  // property "loadAllRecords" true: in-memory grid; any other QTreeView: tree list), gives it
  // the control and shows it. Null for no control or an unknown kind.
  TQDCustomfindDialog* ShowTreeListFindDialog(QWidget* control);

  TTreeListFindDialog* TreeListDialog();
  TQDDxTLFindDialog* MemoryGridDialog();
  TQDDxDBTLFindDialog* DataSetDialog();
  TQdRichEditFindDialog* RichEditDialog();

 private:
  void KeepReachable(QDialog* dialog, QWidget* host);
  IUserIO& io_;
  QPointer<QWidget> parent_;
  // Guarded: a dialog lent to a modal window goes with it should that window be deleted first.
  QPointer<TTreeListFindDialog> treeList_;
  QPointer<TQDDxTLFindDialog> memoryGrid_;
  QPointer<TQDDxDBTLFindDialog> dataSet_;
  QPointer<TQdRichEditFindDialog> richEdit_;
};

}  // namespace tl
