#pragma once
// The sample rows the import tests fill their sources with: row i of each table, every field the
// import carries given a value that differs from its default and from the other rows'. The
// same values fill an in-memory source row (its GUID in `GUID`) and a project record (its GUID
// in `UniqueCode`); each caller adds what only its side has.
#include <string>

namespace tl::test {

template <class Row>
void SampleFee(Row& r, const std::string& mark, int i) {
  r.MarkCode = mark;
  r.Code = std::to_string(i + 1);
  r.Name = "费用" + std::to_string(i);
  r.Expression = "RGF+JXF";
  r.Sbz = "备注";
  r.Fee = 3.5 + i;
  r.Price = 1000 + i;
  r.SumPrice = 35.25 * (i + 1);
  r.RGF = 1.25;
  r.CLF = 2.5;
  r.JXF = 3.75;
  r.AnZhuang = 4;
  r.GF = 5.5;
  r.Limited = 6;
  r.SEFee = 7.125;
  r.SameCount = i;
}

template <class Row>
void SampleItem(Row& r, const std::string& mark, int i) {
  r.MarkCode = mark;
  r.Code = std::to_string(i + 1);
  r.Name = "项目" + std::to_string(i);
  r._Unit = "项";
  r.Amount = 1 + i;
  r.UnitPrice = 250.5;
  r.SumPrice = 250.5 * (1 + i);
  r.Sbz = "说明";
  r.sWorkArea = "范围" + std::to_string(i);
}

template <class Row>
void SampleMeasure(Row& r, const std::string& mark, int i) {
  r.MarkCode = mark;
  r.Code = std::to_string(i + 1);
  r.Name = "措施" + std::to_string(i);
  r._Unit = "项";
  r.Amount = 1;
  r.Fee = 2.5;
  r.UnitPrice = 800 + i;
  r.SumPrice = 800 + i;
  r.RGF = 100;
  r.CLF = 200;
  r.JXF = 50;
  r.GLF = 30;
  r.Profit = 20;
  r.Risk = 10;
  r.Sbz = "按规定";
}

template <class Row>
void SampleResource(Row& r, int kind, int i) {
  r.Code = "R" + std::to_string(kind) + std::to_string(i);
  r.Name = "资源" + std::to_string(i);
  r.Spec = "φ" + std::to_string(10 + i);
  r.Specs = "规格说明";
  r._Unit = "t";
  r.iType = kind;
  r.Amount = 2.5 * (i + 1);
  r.UnitPrice = 4200 + i;
  r.SumPrice = r.Amount * r.UnitPrice;
  r.Sbz = "市场价";
}

// A bill row's kind and prices: the first row a heading (8), the others bill rows (10).
template <class Row>
void SampleBillPrices(Row& r, int i) {
  r.iType = i == 0 ? 8 : 10;
  r.BZ = "备注";
  r.GuoCode = 7;
  r.Amount = 120 + i;
  r.UnitPrice = 18.5;
  r.SumPrice = r.Amount * r.UnitPrice;
  r.RGF = 6;
  r.CLF = 8;
  r.JXF = 1;
  r.AZF = 0.5;
  r.GLF = 2;
  r.Profit = 0.75;
  r.Risk = 0.25;
  r.SumRGF = 6 * r.Amount;
  r.SumCLF = 8 * r.Amount;
  r.SumJXF = r.Amount;
  r.SumAZF = 0.5 * r.Amount;
  r.SumGLF = 2 * r.Amount;
  r.SumProfit = 0.75 * r.Amount;
  r.SumRisk = 0.25 * r.Amount;
  r.CLLimitedPrice = 3;
  r.LimitedPrice = 20;
  r.LimitedSumPrice = 20 * r.Amount;
  r.ControlPrice = 19;
  r.ControlSumPrice = 19 * r.Amount;
}

}  // namespace tl::test
