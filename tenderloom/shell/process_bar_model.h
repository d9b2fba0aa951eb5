#pragma once
// The state of the progress form without a window: a caption label and a bar counting
// completed parts out of total parts. Operations that report progress take an IProgress;
// the window TProcessBar (ui/) shows this state, tests use it as it is.
#include <string>

#include "tenderloom/base/user_io.h"

namespace tl {

class ProcessBarModel : public IProgress {
 public:
  // The label shows `caption` and is visible exactly when the caption is not empty.
  explicit ProcessBarModel(std::string caption = "");

  // Total parts := total, completed parts := 0; the form is shown (a second call restarts the
  // bar without hiding it).
  void SetTotal(int total) override;
  // Completed parts + by.
  void Step(int by = 1) override;
  void StepIt() { Step(1); }
  // Completed parts := percent when 0 <= percent <= 100, else 100. It sets parts, not a
  // percentage: with a total of 500, SetPercent(100) fills one fifth of the bar.
  void SetPercent(int percent) override;
  // Changes the label text when the label is visible; a model created with an empty caption
  // keeps its label hidden and ignores the call.
  void SetCaption(const std::string& caption) override;

  const std::string& Caption() const { return caption_; }
  bool CaptionVisible() const { return captionVisible_; }
  int Total() const { return total_; }
  int Completed() const { return completed_; }
  bool Shown() const { return shown_; }
  // The filled share of the bar, 0..1 (completed parts beyond the total show as full).
  double Fraction() const;

 private:
  std::string caption_;
  bool captionVisible_;
  int total_ = 0;
  int completed_ = 0;
  bool shown_ = false;
};

}  // namespace tl
