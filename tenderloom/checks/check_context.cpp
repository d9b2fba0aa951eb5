#include "tenderloom/checks/check_context.h"

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

const std::vector<std::string>& TCheckContext::MeasureCodes(int32_t discipline) {
  auto it = measureCodes_.find(discipline);
  if (it != measureCodes_.end()) return it->second;
  std::vector<std::string> codes;
  if (!AppPath.empty()) {
    IniFile ini(AppPath + "组织措施编码检查.ini");
    std::string list = ini.ReadString("Org", std::to_string(discipline), "");
    size_t start = 0;
    while (start <= list.size()) {
      size_t sc = list.find(';', start);
      if (sc == std::string::npos) sc = list.size();
      std::string piece = list.substr(start, sc - start);
      if (!piece.empty()) codes.push_back(AsciiUpper(piece));
      start = sc + 1;
    }
  }
  return measureCodes_.emplace(discipline, std::move(codes)).first->second;
}

bool TCheckContext::IsMeasureCode(int32_t discipline, const std::string& markCode) {
  const std::string up = AsciiUpper(markCode);
  for (const std::string& c : MeasureCodes(discipline))
    if (c == up) return true;
  return false;
}

TL_DEFINE_CLASS(TCGSCheckObject, TCGSObject) {}

void TCGSCheckObject::SetValue(std::string_view name, const Value& value) {
  if (name.find('.') != std::string_view::npos) {
    TCGSObject::SetValue(name, value);
    return;
  }
  bool allow = true;
  Value newValue = value;
  ICheckRow* row = Row();
  TCheckAdapter* adapter = row ? row->CheckAdapter() : nullptr;
  // The member is looked up once: the old value is read from it (as GetValue reads a plain
  // member) and the new one written to it, when it is a plain value. A rule writes one member
  // of one class over many rows, so the last lookup is kept (a class's members live as long as
  // the program).
  struct LastWrite {
    const ClassInfo* cls = nullptr;
    std::string name, upper;
    const PropInfo* prop = nullptr;
  };
  thread_local LastWrite last;
  const ClassInfo* cls = &FObject->ClassType();
  if (last.cls != cls || last.name != name) {
    last.prop = Table().Find(name);
    last.cls = cls;
    last.name = name;
    last.upper = AsciiUpper(name);
  }
  const PropInfo* p = last.prop;
  if (adapter && adapter->OnSetValue()) {
    if (!p)
      throw EPropertyError("Property " + std::string(name) + " not found in " +
                           FObject->ClassName());
    const Value oldValue = GetPropValueAsNames(*FObject, *p);
    const std::string upper = last.upper;  // a handler may write another member
    adapter->OnSetValue()(FObject, upper, oldValue, newValue, allow);
  }
  if (allow && p && IsValueKind(p->kind)) SetPropValue(*FObject, *p, newValue);
}

ICheckRow* TCGSCheckObject::Row() const { return dynamic_cast<ICheckRow*>(FObject); }

}  // namespace tl
