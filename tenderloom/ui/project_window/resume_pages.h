#pragma once
// The controls of one résumé sheet: the fields of the record as edit boxes named after the
// sheet's role letter (dxEdtPName, dxEdtQEdu, ...), the résumé text (a memo for the two leaders,
// a one-line box for the staff), the leaders' remark, and the import / export buttons.
// Every edit writes the whole record back (controls -> record), so the record the project saves
// always matches what the page shows.
#include <QWidget>
#include <string>

#include "tenderloom/project/resume_record.h"

class QLineEdit;
class QPlainTextEdit;

namespace tl {

class IUserIO;

class TResumePage : public QWidget {
  Q_OBJECT
 public:
  // `record` (the session's record of this sheet) must outlive the page.
  TResumePage(TResumeKind kind, std::string& record, IUserIO& io, QWidget* parent = nullptr);

  TResumeKind Kind() const { return kind_; }
  // Record -> controls.
  void ShowRecord();
  // Controls -> record.
  void StoreRecord();
  TResumeFields Fields() const;
  void SetFields(const TResumeFields& fields);
  // Enables or disables every box (final bid files are read-only).
  void SetEditable(bool editable);

 public slots:
  void ImportClick();  // SpeedButton114Click, SpeedButton131Click, SpeedButton134Click, btn41Click, btn43Click
  void ExportClick();  // SpeedButton113Click, SpeedButton132Click, SpeedButton135Click, btn42Click, btn44Click

 private:
  QString Text(size_t field) const;
  void SetText(size_t field, const std::string& utf8);

  TResumeKind kind_;
  std::string& record_;
  IUserIO& io_;
  bool showing_ = false;
  // One box per layout field (nullptr for the remark of a staff sheet).
  QWidget* boxes_[13] = {};
};

}  // namespace tl
