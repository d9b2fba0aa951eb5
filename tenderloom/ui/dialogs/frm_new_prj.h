#pragma once
// TfrmPrjName: project name, construction company and the two passwords of a new project
// (mode 1, "新建工程") or of the open project's properties (mode 0, "工程项目属性"). Passwords
// leave the dialog only as digests.
#include <QDialog>

#include "tenderloom/shell/new_project_rules.h"

class QLineEdit;
class QPushButton;

namespace tl {

class AppContext;
class IUserIO;

// The project password of the edition that fixes it (Config.ini [Other] IsZhenHai): read from
// Config.ini [Other] ZhenHaiPassword, this value by default.
inline constexpr const char* kDefaultZhenHaiPassword = "1";

class TfrmPrjName : public QDialog {
  Q_OBJECT
 public:
  TfrmPrjName(AppContext& ctx, IUserIO& io, int mode, TProjectNameFields& record,
              QWidget* parent = nullptr);

  QLineEdit* Field(const char* name) const;

 public slots:
  void BtnOkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* AddEdit(const char* name, int maxLength);
  AppContext& ctx_;
  IUserIO& io_;
  TProjectNameFields& record_;
  QLineEdit *edtPrjName_, *edtFirstCompany_, *edtGcpw1_, *edtGcpw2_, *edtSectionpw1_,
      *edtSectionpw2_;
};

// Mode 1: new project; mode 0: properties of the open project. True when closed with OK (the
// record is filled); Cancel leaves the record as it was.
bool ShowNewProjectDialog(QWidget* parent, AppContext& ctx, IUserIO& io, int mode,
                          TProjectNameFields& record);

}  // namespace tl
