/*
 * Builds the message from the text (or a default), the unit and the line, then throws it.
 */
#include "tenderloom/Adapter/assertion.h"

namespace tl {

void AssertFail(std::string_view text, const char* unit, int line) {
  std::string msg = text.empty() ? std::string("Assertion failure") : std::string(text);
  msg += " (";
  msg += unit;
  msg += ", line ";
  msg += std::to_string(line);
  msg += ")";
  throw EAssertionFailed(msg);
}

}  // namespace tl
