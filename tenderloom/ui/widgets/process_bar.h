#pragma once
// The small modeless progress window: a caption label over a bar, no border, no buttons,
// stays on top, 371 x 40, centred on its owner. It cannot be cancelled and closes when its
// creator deletes it.
#include <QElapsedTimer>
#include <QWidget>
#include <string>

#include "tenderloom/shell/process_bar_model.h"

class QLabel;
class QProgressBar;

namespace tl {

class TProcessBar : public QWidget, public IProgress {
  Q_OBJECT
 public:
  // Not shown yet; the first SetTotal shows it. The label is visible exactly when `caption`
  // is not empty.
  explicit TProcessBar(QWidget* owner = nullptr, const std::string& caption = "");
  ~TProcessBar() override;

  // Total parts, completed 0; shows the window and lets pending events be processed once so
  // it paints at once.
  void SetTotal(int total) override;
  // Steps and SetPercent let the window system's paint and timer events through (not input)
  // at most every kPaintIntervalMs, so the form moves while the work goes on.
  void Step(int by = 1) override;
  void StepIt() { Step(1); }
  // Completed parts := percent when 0..100, else 100.
  void SetPercent(int percent) override;
  void SetCaption(const std::string& caption) override;

  const ProcessBarModel& Model() const { return model_; }
  QLabel* CaptionLabel() const { return cxLblCaption; }
  QProgressBar* Bar() const { return RzProgressBar; }

 private:
  void Sync();
  void CentreOnOwner();
  void KeepPainting();

  static constexpr qint64 kPaintIntervalMs = 100;
  QElapsedTimer sincePaint_;

  ProcessBarModel model_;
  QLabel* cxLblCaption;
  QProgressBar* RzProgressBar;
};

}  // namespace tl
