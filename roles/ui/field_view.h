#pragma once
// The field dialog (字段设置): picks, from the members of the object a rule writes, the members
// that label a finding's 序号, 编码 and 名称 columns.
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QGridLayout;
class QPushButton;

namespace tl {

class TObject;
class TCGSFactory;

class TFieldView : public QDialog {
  Q_OBJECT
 public:
  explicit TFieldView(QWidget* parent = nullptr);

  // The three choices (Field1..Field3); "" for none.
  void SetChoice(int kind, const QString& member);
  QString Choice(int kind) const { return choices_[kind]; }
  // Shows the members of `obj` (its adapter's member lines cut before '@') and "无", and selects
  // the choice of the selected kind.
  void SetObject(TObject* obj, TCGSFactory& factory);
  QStringList FieldNames() const { return names_; }

 public slots:
  void PathListClick();
  void FieldListClick();

 private:
  void SelectChoice();

  QGroupBox* pathBox_;
  QButtonGroup* PathList;
  QGroupBox* fieldBox_;
  QGridLayout* fieldGrid_;
  QButtonGroup* FieldList;
  QPushButton* RzOk;
  QPushButton* RzCancel;
  TObject* shown_ = nullptr;
  bool everShown_ = false;
  QStringList names_;     // member names
  QStringList captions_;  // each name with its type in words
  QString choices_[3];
};

}  // namespace tl
