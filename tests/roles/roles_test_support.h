/*
 * Writes small project containers for the role tests and reads their bill rows back.
 * WriteContainer creates a new container at the path, then saves each section it is given from a
 * byte image, always under the bill record version. WriteSingle builds the bill section with
 * SectionWriter and hands it to WriteContainer. ReadBills reads the container's directory first,
 * because the bill list is then loaded from that section's offset, size and version.
 */
#pragma once
// Small section files made by the tests: a specialty file with bill items, and empty whole and
// unit project files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl::roles_test {

template <class C>
inline void WriteContainer(C& c, const std::string& path,
                           const std::vector<std::pair<TLHFile*, std::string>>& sections) {
  // A failed ASSERT here only leaves this helper, not the calling test, so callers keep running
  // after a failure.
  ASSERT_TRUE(c.CreateNew(path)) << c.LastError();
  for (const auto& [section, image] : sections) {
    std::string bytes = image;
    ASSERT_TRUE(c.SaveSectionWith(*section, [&](TLHFile& s) {
      s.Version = FBFXRecord::kVersion;
      s.Stream = bytes;
      return s.Save();
    })) << c.LastError();
  }
}

inline FBFXRecord Bill(const std::string& code, double amount, double price) {
  FBFXRecord r;
  r.iType = 9;
  r.Code = code;
  r.Amount = amount;
  r.UnitPrice = price;
  return r;
}

inline void WriteSingle(const std::string& path, const std::vector<FBFXRecord>& bills) {
  TLHSingleFile single;
  SectionWriter w(RecordTable::FBFX);
  for (const FBFXRecord& r : bills) w.Add(r);
  WriteContainer(single, path, {{&single.Section, w.Finish()}});
}

inline std::vector<FBFXRecord> ReadBills(const std::string& path) {
  TLHSingleFile f;
  f.SetFileName(path);
  EXPECT_TRUE(f.ReadDirectory());
  TLHFBFXDataList l(path, f.Section.Offset, f.Section.Size, f.Section.Version);
  EXPECT_TRUE(l.LoadRecords(false, true));
  std::vector<FBFXRecord> out;
  for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetItem(i)->Rec);
  return out;
}

}  // namespace tl::roles_test
