#pragma once
// Shared fixtures of the rule tests: a factory with the generic adapters, an adapter keyed by
// Id for bill-item views (what the bill-item check adapters do), and record helpers.
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/checks/cgs.h"
#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/cgs_object.h"
#include "tenderloom/checks/dzpb_file.h"

namespace tl::testing_support {

// A bill-item adapter whose key member is Id.
class TKeyedFBFXAdapter : public TCGSObject {
  TL_DECLARE_CLASS(TKeyedFBFXAdapter)
 public:
  static const ClassInfo& ObjectClass() { return TFBFX::StaticClassInfo(); }
  int32_t KeyHash() override { return CGSNameHash("Id"); }
};

struct RuleWorld {
  TCGSFactory factory;
  TCGSExpression expr{factory};
  std::vector<std::unique_ptr<FBFXRecord>> records;
  std::vector<std::unique_ptr<TFBFX>> views;

  RuleWorld() {
    factory.Register<TKeyedFBFXAdapter>();
    RegisterCGSClasses(factory);
  }
  TFBFX* AddItem(int32_t id, double amount, std::string code = "") {
    records.push_back(std::make_unique<FBFXRecord>());
    records.back()->Id = id;
    records.back()->Amount = amount;
    records.back()->Code = std::move(code);
    views.push_back(std::make_unique<TFBFX>(records.back().get()));
    return views.back().get();
  }
  Value Eval(const std::string& text, TObject* obj) {
    Value v;
    expr.Evaluate(text, obj, v);
    return v;
  }
};

}  // namespace tl::testing_support
