/*
 * Keeps the progress form's state in plain fields. SetTotal resets the count and shows the bar,
 * Step and SetPercent move the completed count, and Fraction derives the filled share from the two
 * counts.
 */
#include "tenderloom/shell/process_bar_model.h"

#include <algorithm>

namespace tl {

ProcessBarModel::ProcessBarModel(std::string caption)
    : caption_(std::move(caption)), captionVisible_(!caption_.empty()) {}

void ProcessBarModel::SetTotal(int total) {
  total_ = total;
  completed_ = 0;
  shown_ = true;
}

void ProcessBarModel::Step(int by) {
  completed_ += by;
}

void ProcessBarModel::SetPercent(int percent) {
  completed_ = (percent >= 0 && percent <= 100) ? percent : 100;
}

void ProcessBarModel::SetCaption(const std::string& caption) {
  if (captionVisible_) caption_ = caption;
}

double ProcessBarModel::Fraction() const {
  // A zero or negative total reads as an empty bar, which also avoids dividing by zero before
  // SetTotal is called.
  if (total_ <= 0) return 0.0;
  return std::clamp(double(completed_) / double(total_), 0.0, 1.0);
}

}  // namespace tl
