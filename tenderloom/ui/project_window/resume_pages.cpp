/*
 * Builds one résumé sheet page whose boxes mirror a string record owned elsewhere. The constructor
 * lays out a captioned form from the shared field layout and then shows the record. Each box edit
 * rebuilds the whole record from all boxes, and import and export both go through the record.
 * ShowRecord sets a flag while it fills the boxes, so their change signals do not write back a
 * half-filled record. Memo text is converted between the boxes' '\n' line ends and the record's
 * "\r\n".
 */
#include "tenderloom/ui/project_window/resume_pages.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// Captions of the thirteen fields: the leaders' wording, then the staff's where it differs.
struct Caption {
  const char* leader;
  const char* staff;
};
// Indexed by layout position; the sheet's leader flag picks which of the two captions a row shows.
const Caption kCaptions[13] = {
    {"姓名", "姓名"},
    {"性别", "性别"},
    {"年龄", "年龄"},
    {"专业", "专业"},
    {"资质等级", "职称"},
    {"职称", "毕业学校"},
    {"学历", "学历"},
    {"参加工作时间", "参加工作时间"},
    {"从事技术负责人年限", "本岗年限"},
    {"证书号", "证书号"},
    {"身份证", "身份证"},
    {"简历", "简历"},
    {"备注", "备注"},
};
// Layout positions of the résumé text and the remark; on leader sheets both of these become memos.
constexpr size_t kInfoField = 11;
constexpr size_t kRemarkField = 12;

// Memos show '\n' line ends; records keep the "\r\n" of the stored files.
std::string ToRecordLines(const QString& text) {
  // Every '\r' is dropped and every '\n' becomes "\r\n", so "a\nb" and "a\r\nb" both give
  // "a\r\nb", and a lone '\r' disappears.
  std::string s = text.toStdString(), out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '\n') out += '\r';
    out += s[i];
  }
  return out;
}
QString FromRecordLines(const std::string& s) {
  QString t = QString::fromStdString(s);
  t.replace("\r\n", "\n");
  return t;
}

}  // namespace

TResumePage::TResumePage(TResumeKind kind, std::string& record, IUserIO& io, QWidget* parent)
    : QWidget(parent), kind_(kind), record_(record), io_(io) {
  const TResumeSheet& sheet = ResumeSheet(kind);
  setObjectName(QString("ResumePage_%1").arg(QChar(sheet.roleLetter)));
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* importButton = new QPushButton("导入");
  importButton->setObjectName(sheet.importButton);
  auto* exportButton = new QPushButton("导出");
  exportButton->setObjectName(sheet.exportButton);
  bar->addWidget(importButton);
  bar->addWidget(exportButton);
  bar->addStretch(1);
  outer->addLayout(bar);
  connect(importButton, &QPushButton::clicked, this, &TResumePage::ImportClick);
  connect(exportButton, &QPushButton::clicked, this, &TResumePage::ExportClick);

  auto* form = new QFormLayout;
  outer->addLayout(form, 1);
  const auto& layout = ResumeLayout();
  for (size_t i = 0; i < layout.size(); ++i) {
    // Staff sheets get no remark box, so that slot of boxes_ stays null and Fields, SetFields and
    // SetEditable skip it.
    if (i == kRemarkField && !sheet.leader) continue;
    const QString name = QString::fromStdString(ResumeControlName(kind, layout[i]));
    QWidget* box;
    const bool memo = sheet.leader && (i == kInfoField || i == kRemarkField);
    if (memo) {
      auto* m = new QPlainTextEdit;
      // The showing_ guard keeps ShowRecord's filling of the boxes from writing back; without it,
      // the first box set would rebuild the record from boxes still holding the earlier values.
      connect(m, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_) StoreRecord();
      });
      if (i == kInfoField) m->setMinimumHeight(160);
      box = m;
    } else {
      auto* e = new QLineEdit;
      connect(e, &QLineEdit::textChanged, this, [this] {
        if (!showing_) StoreRecord();
      });
      box = e;
    }
    box->setObjectName(name);
    boxes_[i] = box;
    form->addRow(QString::fromUtf8(sheet.leader ? kCaptions[i].leader : kCaptions[i].staff),
                 box);
  }
  // Every box is already connected at this point, which is why ShowRecord's guard matters even
  // during construction.
  ShowRecord();
}

QString TResumePage::Text(size_t field) const {
  if (auto* e = qobject_cast<QLineEdit*>(boxes_[field])) return e->text();
  if (auto* m = qobject_cast<QPlainTextEdit*>(boxes_[field])) return m->toPlainText();
  return {};
}

void TResumePage::SetText(size_t field, const std::string& utf8) {
  if (auto* e = qobject_cast<QLineEdit*>(boxes_[field])) e->setText(QString::fromStdString(utf8));
  if (auto* m = qobject_cast<QPlainTextEdit*>(boxes_[field])) {
    m->clear();
    m->setPlainText(FromRecordLines(utf8));
  }
}

TResumeFields TResumePage::Fields() const {
  TResumeFields f;
  const auto& layout = ResumeLayout();
  for (size_t i = 0; i < layout.size(); ++i) {
    if (!boxes_[i]) continue;
    const bool memo = qobject_cast<QPlainTextEdit*>(boxes_[i]) != nullptr;
    // Assigns through the layout's member pointer; memo text is stored with "\r\n" line ends and
    // one-line text is stored as typed.
    f.*(layout[i].field) = memo ? ToRecordLines(Text(i)) : Text(i).toStdString();
  }
  return f;
}

void TResumePage::SetFields(const TResumeFields& fields) {
  const auto& layout = ResumeLayout();
  for (size_t i = 0; i < layout.size(); ++i)
    if (boxes_[i]) SetText(i, fields.*(layout[i].field));
}

void TResumePage::ShowRecord() {
  showing_ = true;
  // The fields are parsed from record_ before any box changes, so each box gets the stored value.
  SetFields(ResumeFieldsFromRecord(kind_, record_));
  showing_ = false;
}

void TResumePage::StoreRecord() { record_ = ResumeRecordFromFields(kind_, Fields()); }

void TResumePage::SetEditable(bool editable) {
  for (QWidget* b : boxes_)
    if (b) b->setEnabled(editable);
}

void TResumePage::ImportClick() {
  const TResumeSheet& sheet = ResumeSheet(kind_);
  std::string path;
  if (!io_.ChooseOpenFile("", sheet.filter, path)) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    io_.Inform(kResumeFileMissing, "提示", MsgKind::Warning);
    return;
  }
  // Imports into a copy, so a failed import leaves both the sheet's record and its boxes
  // unchanged.
  std::string record = record_;
  if (!ImportResumeFile(kind_, path, record)) {
    io_.Inform(kResumeImportFailed, "提示", MsgKind::Warning);
    return;
  }
  record_ = std::move(record);
  ShowRecord();
  io_.Inform(kResumeImported, "提示");
}

void TResumePage::ExportClick() {
  const TResumeSheet& sheet = ResumeSheet(kind_);
  std::string path;
  if (!io_.ChooseSaveFile("", sheet.filter, path)) return;
  // The default extension is added when the chosen name has none.
  if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += sheet.extension;
  if (!ReplaceConfirmed(io_, path)) return;
  // Writes the boxes into the record first, so the file holds exactly what the page shows.
  StoreRecord();
  int notWritten = 0;
  // A nonzero notWritten adds FileNotWrittenText's detail to the failure message; zero gives the
  // plain failure message.
  if (!ExportResumeFile(kind_, path, record_, nullptr, &notWritten)) {
    // The file that was there stays as it was; a disk that refused the new one says why.
    if (notWritten)
      io_.Inform(std::string(kResumeExportFailed) + FileNotWrittenText(path, notWritten, "导出"),
                 "提示", MsgKind::Warning);
    else
      io_.Inform(kResumeExportFailed, "提示", MsgKind::Warning);
    return;
  }
  io_.Inform(kResumeExported, "提示");
}

}  // namespace tl
