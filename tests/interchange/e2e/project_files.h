#pragma once
// A computed project built through the project window, kept as copies of its working files, and
// two projects' section files compared table by table.
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/set_info.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/interchange/e2e/exchange_support.h"

namespace tl::test {

struct BillInput {
  int level;  // 0 a division, 1 a bill item under the division before it
  const char* type;
  const char* code;
  const char* name;
  const char* unit;
  const char* quantity;
  const char* price;
};

inline const BillInput kBills[] = {
    {0, "1", "0101", "土石方工程", "", "", ""},
    {1, "8", "010101001001", "平整场地", "m2", "2.345", "10.07"},
    {1, "8", "010101002001", "挖一般土方", "m3", "7", "15.5"},
    {0, "1", "0104", "砌筑工程", "", "", ""},
    {1, "8", "010401001001", "砖基础", "m3", "12.5", "420.6"},
};

// The copies of a project's working files taken before it was closed.
struct Files {
  std::string whole, unit, specialty;
};

class ProjectRun : public ExchangeRun {
 protected:
  // A new project named `name` with a unit and its specialty (AddUnitAndSpecialty): `child`.
  void NewProjectWithASpecialty(TfrmMain& w, const char* name, TFrmChild*& child) {
    NewProject(w, QString::fromUtf8(name));
    child = w.ProjectWindow();
    ASSERT_NE(child, nullptr);
    AddUnitAndSpecialty(*child);
  }
  // Bill rows as an outline (a division holding its bill items), quantities of two technical
  // measures; `prices` also gives the bill items and the measures their unit prices.
  static void FillProject(TFrmChild& w, bool quantities, bool prices) {
    TProjectSession& s = w.Session();
    ShowPage(w, "ts_SubSection");
    TreeList& bill = *s.Grid("TreeList_Section");
    auto col = [&](TreeList& g, const char* caption) {
      const int c = g.FindColumnByCaption(caption);
      EXPECT_GE(c, 0) << caption;
      return size_t(c);
    };
    if (quantities) {
      const int flag = bill.FindColumnByCaption("FLAGLOCK");
      ASSERT_GE(flag, 0);
      TreeListNode* division = nullptr;
      for (const BillInput& b : kBills) {
        TreeListNode* row = b.level == 0 ? bill.AddTop() : bill.AddChild(division);
        if (b.level == 0) division = row;
        row->SetText(size_t(flag), "6");  // typed on the tender side
        row->SetText(col(bill, "类别"), b.type);
        row->SetText(col(bill, "项目编码"), b.code);
        row->SetText(col(bill, "项目名称"), b.name);
        row->SetText(col(bill, "计量单位"), b.unit);
        row->SetText(col(bill, "工程量"), b.quantity);
      }
      bill.FullExpand();
      TTreeListRW::RenumberSequence(bill.First());  // the 序号 column, as row commands do
    }
    if (prices) {
      size_t i = 0;
      for (TreeListNode* row : bill.PreOrder()) row->SetText(col(bill, "综合单价(元)"), kBills[i++].price);
    }
    s.SectionModified = true;
    // Two of the shipped technical measures get a quantity, and a price on the pricing side.
    ShowPage(w, "ts_Measure_tec");
    TreeList& tec = *s.Grid("TreeList_Unit_Measure_Tec");
    int n = 0;
    for (TreeListNode* row : tec.PreOrder()) {
      if (row->Text(col(tec, "类别")) != "8" || n == 2) continue;
      if (quantities) row->SetText(col(tec, "工程量"), n == 0 ? "1250" : "86.4");
      if (prices) row->SetText(col(tec, "综合单价(元)"), n == 0 ? "18.6" : "42");
      ++n;
    }
    EXPECT_EQ(n, 2);
    s.CommitCurrentNode();
  }

  // 计算 on the toolbar and 修正 in the result window, as often as it finds something to
  // correct (totals built on amounts the same run corrects need a second run).
  void Compute(TfrmMain& w) {
    for (int run = 0; run < 4; ++run) {
      int findings = -1;
      WhenModal(
          [](QWidget* m) {
            auto* form = qobject_cast<TfrmCheckResult*>(m);
            return form && form->RunDone();
          },
          [&findings](QWidget* m) {
            auto* form = qobject_cast<TfrmCheckResult*>(m);
            findings = form->FindingCount();
            QPushButton* fix = form->findChild<QPushButton*>("BtnUpDate");
            if (findings > 0 && fix->isEnabled())
              QTest::mouseClick(fix, Qt::LeftButton);
            else
              form->findChild<QPushButton*>("BtnCancel")->click();
          });
      io_.shown.clear();
      ClickButton(w, "Btn_CalMark");
      if (findings == 0) return;
      EXPECT_TRUE(Shown("修正完成")) << Informs();
    }
    ADD_FAILURE() << "计算 still finds something to correct";
  }

  // Copies of the project's working files, taken with the grids stored.
  Files Keep(TFrmChild& w, const std::string& to) {
    TProjectSession& s = w.Session();
    // The unit's file is written when its node is left: visit it and come back.
    w.TreeListProject()->setCurrentItem(Root(w)->child(0));
    w.TreeListProject()->setCurrentItem(Specialty(w));
    s.CommitCurrentNode();
    s.SaveGridsToTemp();
    fs::create_directories(to);
    Files f{to + "whole.ids", to + "unit.ids", to + "specialty.ids"};
    const TProjectNode* unit = s.Tree.Unit(0);
    fs::copy_file(s.TempDir() + "Temp.ids", f.whole, fs::copy_options::overwrite_existing);
    fs::copy_file(s.GetMonomialFileName(unit), f.unit, fs::copy_options::overwrite_existing);
    fs::copy_file(s.GetNodeFileName(unit->children[0].get()), f.specialty,
                  fs::copy_options::overwrite_existing);
    return f;
  }

  std::string Export(TFrmChild& w, const std::string& name) {
    const std::string file = root_ + name;
    io_.inputs = {file};
    io_.shown.clear();
    ChooseFromTreeMenu(w, Root(w), "N2");
    return file;
  }
  // An import that deletes rows the project holds asks first: answered 确定.
  void Import(TFrmChild& w, const std::string& file) {
    io_.shown.clear();
    io_.answers = {Answer::Ok};
    if (w.Session().ProjectName.empty()) io_.answers.push_front(Answer::No);  // not saved first
    io_.inputs = {file};
    ChooseFromTreeMenu(w, Specialty(w), "XML2");
    io_.answers.clear();
  }
};

// ---- comparing two projects' section files ----

template <class File>
inline bool Load(File& f, const std::string& path) {
  f.SetFileName(path);
  const bool ok = f.ReadHeader() && f.LoadTables();
  EXPECT_TRUE(ok) << path << ": " << f.LastError();
  return ok;
}

inline void ExpectNumber(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-9) << what;
}

template <class List, class Each>
inline void ExpectRows(const List& got, const List& want, const char* table, Each each) {
  SCOPED_TRACE(table);
  ASSERT_EQ(got.GetCount(), want.GetCount());
  for (int32_t i = 0; i < want.GetCount(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    each(got.GetItem(i)->Rec, want.GetItem(i)->Rec);
  }
}

inline void SameBill(const FBFXRecord& a, const FBFXRecord& b) {
  EXPECT_EQ(a.Code, b.Code);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.iType, b.iType);
  EXPECT_EQ(a.NodeLevel, b.NodeLevel);
  EXPECT_EQ(a._Unit, b._Unit);
  EXPECT_EQ(a.SpecialDiscription, b.SpecialDiscription);
  ExpectNumber(a.Amount, b.Amount, "工程量");
  ExpectNumber(a.UnitPrice, b.UnitPrice, "综合单价");
  ExpectNumber(a.SumPrice, b.SumPrice, "合价");
}
inline void SameMeasure(const OrganiseMeasureRecord& a, const OrganiseMeasureRecord& b) {
  EXPECT_EQ(a.Code, b.Code);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.MarkCode, b.MarkCode);
  ExpectNumber(a.Fee, b.Fee, "费率");
  ExpectNumber(a.SumPrice, b.SumPrice, "金额");
}
inline void SameItem(const OOUnitRecord& a, const OOUnitRecord& b) {
  EXPECT_EQ(a.Code, b.Code);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.MarkCode, b.MarkCode);
  ExpectNumber(a.Amount, b.Amount, "数量");
  ExpectNumber(a.UnitPrice, b.UnitPrice, "单价");
  ExpectNumber(a.SumPrice, b.SumPrice, "金额");
}
inline void SameFee(const FetchFeeRecord& a, const FetchFeeRecord& b) {
  EXPECT_EQ(a.Code, b.Code);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.MarkCode, b.MarkCode);
  ExpectNumber(a.Fee, b.Fee, "费率");
  ExpectNumber(a.SumPrice, b.SumPrice, "金额");
}
inline void SameResource(const RCJUnitRecord& a, const RCJUnitRecord& b) {
  EXPECT_EQ(a.Code, b.Code);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a._Unit, b._Unit);
  ExpectNumber(a.Amount, b.Amount, "数量");
  ExpectNumber(a.UnitPrice, b.UnitPrice, "单价");
  ExpectNumber(a.SumPrice, b.SumPrice, "金额");
}

// Every table of the specialty the file carries, row by row. The fee table's amounts are the
// project's own computation (the import leaves them to it): `fees` after 计算.
inline void ExpectSameSpecialty(const std::string& got, const std::string& want, bool fees) {
  TfoSingleFile a, b;
  if (!Load(a, got) || !Load(b, want)) return;
  if (fees) {
    ExpectRows(a.QF, b.QF, "取费表", SameFee);
    return;
  }
  ExpectRows(a.Section, b.Section, "分部分项", SameBill);
  ExpectRows(a.UnitMeasureTec, b.UnitMeasureTec, "技术措施", SameBill);
  ExpectRows(a.UnitMeasureOrg, b.UnitMeasureOrg, "组织措施", SameMeasure);
  ExpectRows(a.UnitOther, b.UnitOther, "其他项目", SameItem);
  ExpectRows(a.UnitOdd, b.UnitOdd, "零星项目", SameItem);
  ExpectRows(a.SLimited, b.SLimited, "暂列金额", SameItem);
  ExpectRows(a.SCLLimited, b.SCLLimited, "材料暂估", SameItem);
  ExpectRows(a.SUnitLimited, b.SUnitLimited, "专业工程暂估", SameItem);
  ExpectRows(a.SRGLimited, b.SRGLimited, "计日工", SameItem);
  ExpectRows(a.SServerFee, b.SServerFee, "总承包服务费", SameItem);
  ExpectRows(a.UnitWorkerPrice, b.UnitWorkerPrice, "人工", SameResource);
  ExpectRows(a.UnitC, b.UnitC, "材料", SameResource);
  ExpectRows(a.UnitJ, b.UnitJ, "机械", SameResource);
}

// The standard-interface file also carries the unit project's and the whole project's tables.
inline void ExpectSameUnitAndWhole(const Files& got, const Files& want) {
  TfoMonFile ua, ub;
  if (Load(ua, got.unit) && Load(ub, want.unit)) {
    ExpectRows(ua.MFee, ub.MFee, "单位取费", SameFee);
    ExpectRows(ua.MOther, ub.MOther, "单位其他项目", SameItem);
    ExpectRows(ua.MServerFee, ub.MServerFee, "单位总承包服务费", SameItem);
  }
  TfoProjectFile pa, pb;
  if (Load(pa, got.whole) && Load(pb, want.whole)) {
    ExpectRows(pa.WorkPrjInfo, pb.WorkPrjInfo, "工程项目汇总", SameFee);
    ExpectRows(pa.Security, pb.Security, "安全施工措施", SameMeasure);
  }
}

// The amounts the computation gave are there to compare: not a round trip of empty values.
inline void ExpectComputed(const Files& f) {
  TfoSingleFile s;
  if (!Load(s, f.specialty)) return;
  ASSERT_EQ(s.Section.GetCount(), 5);
  ExpectNumber(s.Section.GetItem(1)->Rec.SumPrice, 23.61, "平整场地 合价");
  ExpectNumber(s.Section.GetItem(4)->Rec.SumPrice, 5257.5, "砖基础 合价");
  EXPECT_EQ(s.Section.GetItem(4)->Rec.NodeLevel, 1);
  double total = 0;
  for (int32_t i = 0; i < s.QF.GetCount(); ++i)
    if (s.QF.GetItem(i)->Rec.MarkCode == "Unit_Total") total = s.QF.GetItem(i)->Rec.SumPrice;
  EXPECT_GT(total, 5257.5) << "the fee table was computed";
}

}  // namespace tl::test
