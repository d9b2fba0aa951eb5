#pragma once
// Rows counted as the user sees them: the bill's rows (分部分项, what the bill page shows) apart
// from the rows of every other table (fees, measures, other items, resources, information). A
// user who brings in a file of five bill items expects to read "5", not the sum of every table.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// Rows of one table of one part of the project: `part` "专业工程“教学楼/建筑”", "单位工程“教学楼”"
// or "整体工程", `table` as the user reads it ("清单", "技术措施", "人工"…).
struct TTableRows {
  std::string part;
  std::string table;
  int64_t rows = 0;
  bool operator==(const TTableRows& o) const {
    return part == o.part && table == o.table && rows == o.rows;
  }
};

struct TRowCounts {
  int64_t bill = 0;   // rows of the bill (分部分项)
  int64_t other = 0;  // rows of every other table
  // Where the rows are, part by part and table by table, in the order they were counted, when
  // the counter tells (the import engine does for the rows it removes); empty when it does not.
  std::vector<TTableRows> tables;
  int64_t Total() const { return bill + other; }
  TRowCounts& operator+=(const TRowCounts& o) {
    bill += o.bill;
    other += o.other;
    for (const TTableRows& t : o.tables) {
      auto same = std::find_if(tables.begin(), tables.end(), [&t](const TTableRows& m) {
        return m.part == t.part && m.table == t.table;
      });
      if (same != tables.end())
        same->rows += t.rows;
      else
        tables.push_back(t);
    }
    return *this;
  }
  bool operator==(const TRowCounts& o) const {
    return bill == o.bill && other == o.other && tables == o.tables;
  }
};

}  // namespace tl
