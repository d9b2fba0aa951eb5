#include "tenderloom/checks/check_engine.h"

namespace tl {

struct TCheckEngine::Impl {};

TCheckEngine::TCheckEngine(TCGSFactory&, TCGSExpression&) : impl_(std::make_unique<Impl>()) {}
TCheckEngine::~TCheckEngine() = default;
void TCheckEngine::SetHandler(int, TCheckSetEvent) {}
void TCheckEngine::SetOnStatus(TStatusEvent) {}
void TCheckEngine::SetSettings(TCheckSettings) {}
void TCheckEngine::SetAppPath(std::string) {}
void TCheckEngine::SetProjectWindow(const TCheckProjectWindow*) {}
void TCheckEngine::CheckWholeProject(uint8_t, const std::string&, const std::string&,
                                     const TCheckProjectRecord&) {
  throw ECheckError("not built yet");
}
const TGroup* TCheckEngine::CurrentRule() const { return nullptr; }
const TCheckLevelRef& TCheckEngine::CurrentLevel() const {
  static TCheckLevelRef none;
  return none;
}
std::string TCheckLevelRef::FileId() const { return {}; }
std::string TCheckLevelRef::Name() const { return {}; }
TCheckSettings ReadCheckSettings(const std::string&) { return {}; }
const std::vector<std::string>& CheckCategoryNames(TCheckLevel) {
  static std::vector<std::string> none;
  return none;
}
std::string CheckCategoryGrid(TCheckLevel, int) { return {}; }
TCheckRunResult RunCheck(const TCheckRunRequest&, const std::function<void(const std::string&)>&) {
  TCheckRunResult r;
  r.Message = "not built yet";
  return r;
}
TCheckRunResult RunSilentCheck(const TCheckRunRequest&,
                               const std::function<void(const std::string&)>&) {
  TCheckRunResult r;
  r.Message = "not built yet";
  return r;
}
bool CopyCorrectedFilesBack(const std::string&, const std::string&, const std::string&,
                            std::string* error) {
  if (error) *error = "not built yet";
  return false;
}

}  // namespace tl
