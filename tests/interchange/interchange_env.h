#pragma once
// A synthetic project for the interchange tests: a project tree with its section files in a
// folder of the test's own (program folder with open column configurations, work folder,
// working folder), filled with rows whose texts carry quotes, semicolons and SQL fragments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/import/merge_rules.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/project_tree.h"
#include "tests/common/temp_folder.h"
#include "tests/common/import_env.h"

namespace tl::test {

namespace fs = std::filesystem;

// Texts an interchange file must carry unchanged into SQL-backed tables and back.
inline const char* const kHostileName = "名称'; DROP TABLE Single;-- \"引号\" ' OR 1=1";

inline void FillFee(FetchFeeRecord& r, int i) {
  r.UniqueCode = NewGUID();
  r.MarkCode = "F" + std::to_string(i);
  r.Code = std::to_string(i + 1);
  r.Name = i == 0 ? kHostileName : "费用" + std::to_string(i);
  r.Expression = "RGF+JXF";
  r.Sbz = "备注;'x'";
  r.Fee = 3.5 + i;
  r.SumPrice = 35.25 * (i + 1);
}

inline void FillItem(OOUnitRecord& r, int i) {
  r.UniqueCode = NewGUID();
  r.MarkCode = "O" + std::to_string(i);
  r.Code = std::to_string(i + 1);
  r.Name = i == 0 ? kHostileName : "项目" + std::to_string(i);
  r._Unit = "项";
  r.Amount = 1 + i;
  r.UnitPrice = 250.5;
  r.SumPrice = 250.5 * (1 + i);
  r.Sbz = "说明";
  r.sWorkArea = "范围" + std::to_string(i);
}

inline void FillMeasure(OrganiseMeasureRecord& r, int i) {
  r.UniqueCode = NewGUID();
  r.MarkCode = "M" + std::to_string(i);
  r.Code = std::to_string(i + 1);
  r.Name = "措施" + std::to_string(i);
  r._Unit = "项";
  r.Amount = 1;
  r.Fee = 2.5;
  r.UnitPrice = 800 + i;
  r.SumPrice = 800 + i;
  r.Expression = "ZJF";
  r.Sbz = "按规定";
}

inline void FillResource(RCJUnitRecord& r, int kind, int i) {
  r.UniqueCode = NewGUID();
  r.Id = i + 1;
  r.Code = "R" + std::to_string(kind) + std::to_string(i);
  r.Name = i == 0 ? kHostileName : "资源" + std::to_string(i);
  r.Spec = "φ" + std::to_string(10 + i);
  r._Unit = "t";
  r.CLType = kind == 2 ? "主材" : "";
  r.Amount = 2.5 * (i + 1);
  r.UnitPrice = 4200 + i;
  r.SumPrice = r.Amount * r.UnitPrice;
  r.Sbz = kind == 2 ? "市场价" : "";
}

// Row 0 a division (iType 1), the others bill items (8) each with one detail row.
inline void FillBill(TLHFBFXData& d, int i) {
  FBFXRecord& r = d.Rec;
  r.UniqueCode = NewGUID();
  r.Id = i + 1;
  r.iType = i == 0 ? 1 : 8;
  r.NodeLevel = i == 0 ? 0 : 1;
  r.Code = i == 0 ? "0101" : "01010100" + std::to_string(1000 + i);  // 12 digits
  r.Name = i == 1 ? kHostileName : "挖土方" + std::to_string(i);
  r.SpecialDiscription = "1.土壤类别:\"三类\"\n2.挖土深度;2m";
  r.Special = "暂估";
  r._Unit = "m3";
  r.BZ = "备注";
  r.Amount = 120 + i;
  r.UnitPrice = 18.5;
  r.SumPrice = r.Amount * r.UnitPrice;
  r.RGF = 6;
  r.CLF = 8;
  r.JXF = 1;
  r.GLF = 2;
  r.Profit = 0.75;
  r.Risk = 0.25;
  r.SumRGF = 6 * r.Amount;
  r.SumJXF = r.Amount;
  r.LimitedPrice = 20;
  r.ControlPrice = 19;
  r.ControlSumPrice = 19 * r.Amount;
  if (i == 0) return;
  MemTable detail;
  CreateDetailFields(detail);
  size_t row = detail.Append();
  detail.Set(row, "Code", Value("1"));
  detail.Set(row, "Name", Value("综合工日"));
  detail.Set(row, "aCode", Value("00010101"));
  detail.Set(row, "unit", Value("工日"));
  detail.Set(row, "unitprice", Value(96.0));
  detail.Set(row, "Amount", Value(0.0625));
  detail.Set(row, "SumPrice", Value(6.0));
  detail.Set(row, "Type", Value("1001"));  // sub-item kinds are 1000..9999 in the interchange
  d.LongText = EncodeDetailPacket(detail);
}

// A program folder, a work folder with the project folder "P", and the working folder.
struct TInterchangeEnvFolders {
  explicit TInterchangeEnvFolders(const std::string& name) {
    // A folder of this process's own: test cases of the suite run side by side.
    root = MakeFreshTempFolder("interchange_" + name + "_");
    app = root + "app/";
    work = root + "work/";
    temp = work + "Temp/";
    for (const std::string& d : {app, work + "P", temp}) fs::create_directories(d);
    WriteOpenConfigs(app);
  }
  ~TInterchangeEnvFolders() { fs::remove_all(root); }
  std::string root, app, work, temp;
};

// A tree of `units` units with `specs` specialties each (unit names "单位n", specialty names
// from `specName`), empty section files for every node in `dir` and `Temp.ids`.
inline TProjectTree MakeTree(const std::string& dir, int units, int specs,
                             const std::string& prefix = "") {
  TProjectTree tree;
  auto prj = std::make_unique<TPrjAttri>();
  prj->ProjectName = "测试工程";
  prj->ProjectId = "{00000000-0000-0000-0000-00000000000A}";
  tree.SetRoot("测试工程", std::move(prj));
  EXPECT_TRUE(TLHProjectFile().CreateNew(dir + "Temp.ids"));
  for (int u = 0; u < units; ++u) {
    auto unit = std::make_unique<TProgramAttri>();
    unit->UnitName = u == 0 ? kHostileName : "单位" + std::to_string(u);
    unit->UnitId = GUIDToString(NewGUID());
    EXPECT_TRUE(TLHMonomialFile().CreateNew(dir + unit->UnitId));
    const std::string text = unit->UnitName;
    TProjectTree::Node* un = tree.AddUnit(text, std::move(unit));
    for (int s = 0; s < specs; ++s) {
      auto spec = std::make_unique<TUnitAttri>();
      spec->SpecialtyName = prefix + "专业" + std::to_string(u) + "-" + std::to_string(s);
      spec->SpecialtyType = 1;
      spec->FileId = GUIDToString(NewGUID());
      EXPECT_TRUE(TLHSingleFile().CreateNew(dir + spec->FileId));
      const std::string stext = spec->SpecialtyName;
      tree.AddSpecialty(un, stext, std::move(spec));
    }
  }
  tree.RebuildLists();
  return tree;
}

// Fills every section the interchange carries with rows.
inline void FillProject(const std::string& dir, const TProjectTree& tree) {
  WriteSectionFile<TfoProjectFile>(dir + "Temp.ids", [&](TfoProjectFile& f) {
    AddRows(f.ProjectInfo, 2, [](auto& d, int i) {
      FillFee(d.Rec, i);
      d.Rec.MarkCode = i == 0 ? "Prj_ProjectName" : "Prj_BuildCompany";
      d.Rec.Code = i == 0 ? "工程名称" : "招标人名称";
    });
    AddRows(f.WorkPrjInfo, 3, [](auto& d, int i) { FillFee(d.Rec, i); });
    AddRows(f.Security, 2, [](auto& d, int i) { FillMeasure(d.Rec, i); });
    // The unit totals: a WorkPrjInfo row whose GUID field names the unit.
    for (const auto& u : tree.Root()->children) {
      auto& x = f.WorkPrjInfo.GetItem(f.WorkPrjInfo.Append())->Rec;
      FillFee(x, 9);
      x.GUID = u->unit->UnitId;
      x.SumPrice = 1234.5;
    }
  });
  for (const auto& u : tree.Root()->children) {
    WriteSectionFile<TfoMonFile>(dir + u->unit->UnitId, [](TfoMonFile& f) {
      AddRows(f.MFee, 2, [](auto& d, int i) { FillFee(d.Rec, i); });
    });
    for (const auto& s : u->children)
      WriteSectionFile<TfoSingleFile>(dir + s->specialty->FileId, [](TfoSingleFile& f) {
        AddRows(f.QF, 3, [](auto& d, int i) { FillFee(d.Rec, i); });
        f.QF.GetItem(2)->Rec.MarkCode = "Unit_Total";
        AddRows(f.Section, 3, [](auto& d, int i) { FillBill(d, i); });
        AddRows(f.UnitMeasureTec, 2, [](auto& d, int i) { FillBill(d, i); });
        AddRows(f.UnitMeasureOrg, 2, [](auto& d, int i) { FillMeasure(d.Rec, i); });
        for (TfoOOUnit* l : {&f.UnitOther, &f.SLimited, &f.SCLLimited, &f.SUnitLimited,
                             &f.SRGLimited, &f.SServerFee})
          AddRows(*l, 2, [](auto& d, int i) { FillItem(d.Rec, i); });
        int kind = 1;
        for (TfoRCJUnit* l : {&f.UnitWorkerPrice, &f.UnitC, &f.UnitJ}) {
          AddRows(*l, 2, [kind](auto& d, int i) { FillResource(d.Rec, kind, i); });
          ++kind;
        }
      });
  }
}

}  // namespace tl::test
