// Evaluates a typical bill-item check expression over 1,000,000 bill-item record views through
// the expression cache, as a rule run does, and reports member evaluations per second on one
// core (counter "member_evals_per_s"; the target is at least 5 million).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/dzpb_file.h"

namespace {

constexpr size_t kItems = 1000000;
constexpr const char* kRule =
    "(Amount * UnitPrice - SumPrice > 0.5) or (SumPrice < 0) or (iType = 8 and Amount = 0.0)";

void BM_RuleOverBillItems(benchmark::State& state) {
  std::vector<tl::FBFXRecord> records(kItems);
  std::vector<std::unique_ptr<tl::TFBFX>> views;
  views.reserve(kItems);
  for (size_t i = 0; i < kItems; ++i) {
    tl::FBFXRecord& r = records[i];
    r.Id = int32_t(i + 1);
    r.iType = (i % 10 == 0) ? 1 : 8;
    r.Amount = double(i % 97) + 0.25;
    r.UnitPrice = 12.5;
    r.SumPrice = (i % 13 == 0) ? -1.0 : r.Amount * r.UnitPrice;
    views.push_back(std::make_unique<tl::TFBFX>(&r));
  }
  tl::TCGSFactory factory;
  tl::RegisterCGSClasses(factory);
  tl::TCGSExpression expr(factory);
  size_t members = 0;
  for (const tl::TExprNode& n : expr.ParserFor(kRule).Nodes())
    if (n.kind == tl::nkOperand && n.operandType == tl::otMember) ++members;

  size_t findings = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    tl::Value v;
    for (const auto& view : views) {
      expr.Evaluate(kRule, view.get(), v);
      if (v.IsBool() && v.AsBool()) ++findings;
    }
    benchmark::DoNotOptimize(findings);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double evals = double(state.iterations()) * double(kItems) * double(members);
  state.counters["member_evals_per_s"] = benchmark::Counter(evals, benchmark::Counter::kIsRate);
  state.counters["members_per_rule"] = double(members);
  // Measured rate over the goal of 5 million member evaluations per second per core.
  state.counters["goal_ratio"] = seconds > 0 ? evals / seconds / 5.0e6 : 0.0;
}
BENCHMARK(BM_RuleOverBillItems)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
