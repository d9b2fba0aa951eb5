// Parses arbitrary bytes as a rule file; whatever parses must write back to bytes that parse to
// the same rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tenderloom/checks/rule_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tl::TGroupList rules;
  std::string error;
  if (!tl::ParseRuleFile(bytes, rules, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  // Written with the editor's tag every record carries CdLimited.
  tl::TGroupList again;
  if (!tl::ParseRuleFile(tl::BuildRuleFile({{&rules, tl::kTagWholeProject}}, false), again))
    std::abort();
  if (again.size() != rules.size()) std::abort();
  for (size_t i = 0; i < rules.size(); ++i)
    if (again[i].Domain != rules[i].Domain || again[i].Digit != rules[i].Digit ||
        again[i].Checked != rules[i].Checked)
      std::abort();
  return 0;
}
