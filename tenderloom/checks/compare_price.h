#pragma once
// The unit-price check: recomputes the comprehensive unit price (综合单价) of every bill item
// and technical measure of every specialty project and lists the items whose filled price
// differs from it by more than a tolerance. It only reads.
//
// Computed price = Σ over the item's labour/material/machine detail rows of
// RoundTo(Amount × unitPrice, -3), plus the per-unit overhead (GLF), profit and risk; a value
// that is absent or no number counts 0. Difference = RoundTo(filled − computed, -3); the item is
// listed when |difference| > CalError.
//
// The records are read from the working section files (the caller writes the project window's
// grids into them first), each specialty file from the working folder, else the project folder.
#include <cstdint>
#include <string>
#include <vector>

#include "tenderloom/checks/check_engine.h"

namespace tl {

struct TComparePriceRow {
  bool Measure = false;      // 技术措施 (else 分部分项)
  int32_t UnitIndex = -1;    // into the request's Project.Units
  int32_t SingleIndex = -1;  // into that unit's Singles
  std::string Code;          // 项目编码
  std::string Name;          // 项目名称 (the 编码 cell outside the national bill standard)
  std::string Unit;          // 计量单位
  std::string Quantity;      // 工程数量
  std::string Filled;        // 填报综合单价（元）, as the cell shows it
  std::string Computed;      // 计算综合单价（元）
  std::string Difference;    // 差额（元）
  std::string Deviation;     // 偏差率（%）
  double ComputedValue = 0, DifferenceValue = 0, DeviationValue = 0;
};

struct TComparePriceRequest {
  std::string WorkingFolder;
  std::string ProjectFolder;
  TCheckProjectRecord Project;
  std::string BillStandard = "1";  // "0": bill items are kinds 8 and 9; else kinds 10..999
  double CalError = 0.5;
};

struct TComparePriceResult {
  bool Ok = true;
  std::string Message;  // the first file that could not be read
  std::vector<TComparePriceRow> Rows;
};

// RoundTo(x, -digits): x rounded to `digits` decimals (ties to even, as the grid figures are).
double RoundPriceTo(double x, int digits);

// The computed price of one item from its detail packet and fee fields (-1.0 counts 0).
double ComputedUnitPrice(const std::string& detailPacket, double manageFee, double profit,
                         double risk);

TComparePriceResult RunComparePrice(const TComparePriceRequest& request);

}  // namespace tl
