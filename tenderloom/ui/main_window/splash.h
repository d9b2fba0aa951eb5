#pragma once
// Tfm_start: the splash window shown while the program starts. Showing it applies the edition
// files unpacked from the settings archive (the side, title and region of setinfo.ini and the
// picture start.jpg) and removes them from the work folder.
#include <QWidget>
#include <string>

class QLabel;

namespace tl {

class AppContext;

class Tfm_start : public QWidget {
  Q_OBJECT
 public:
  explicit Tfm_start(AppContext& ctx, QWidget* parent = nullptr);

  // FormShow: reads and removes the edition files; runs once.
  void FormShow();
  // The setinfo.ini title, empty when there was none.
  const std::string& EditionTitle() const { return title_; }
  bool HasPicture() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  AppContext& ctx_;
  bool shown_ = false;
  std::string title_;
  QLabel* image1_ = nullptr;
  QLabel* lbHint_ = nullptr;
};

}  // namespace tl
