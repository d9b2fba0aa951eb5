#include "tenderloom/import/merge_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl {
namespace {

// A configuration table of n columns, every column visible for unit kind 1 on both sides;
// the columns in `locked` are locked on both sides.
std::unique_ptr<TfoTable> Table(int n, std::vector<int> locked = {}) {
  auto t = std::make_unique<TfoTable>();
  for (int i = 0; i < n; ++i) {
    auto* c = static_cast<TfoColumn*>(t->AddNew());
    c->ztVisible = c->ttVisible = true;
    for (int l : locked) c->ztLock = c->ttLock = c->ztLock || l == i;
  }
  return t;
}

TEST(WriteRule, FlagLockBySideAndKindOfTable) {
  using L = TWriteLevel;
  const TRowSide fee = TRowSide::FeeLike, bill = TRowSide::BillLike;
  struct Case {
    int flag;
    bool tender;
    TRowSide kind;
    L want;
  } cases[] = {
      {0, true, fee, L::None},        {0, false, bill, L::None},     {4, true, fee, L::None},
      {5, false, bill, L::None},      {21, true, fee, L::None},      {254, false, bill, L::None},
      {1, true, fee, L::Unlocked},    {1, false, fee, L::None},      {1, false, bill, L::None},
      {2, true, fee, L::GuidOnly},    {2, true, bill, L::GuidOnly},  {2, false, fee, L::Unlocked},
      {3, true, bill, L::Unlocked},   {3, false, fee, L::Unlocked},  {255, true, fee, L::Unlocked},
      {255, false, bill, L::Unlocked},
      // 6..10: fee-like tables hand locked columns to the bid side, bill-like to the tender side
      {6, false, fee, L::All},        {6, true, fee, L::Unlocked},   {7, true, bill, L::All},
      {7, false, bill, L::Unlocked},  {10, false, fee, L::All},      {10, true, bill, L::All},
      // 11..20 the other way round
      {11, true, fee, L::All},        {11, false, fee, L::Unlocked}, {13, false, bill, L::All},
      {13, true, bill, L::Unlocked},  {20, true, fee, L::All},       {20, false, bill, L::All},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WriteLevel(c.flag, c.tender, c.kind), c.want)
        << "flag " << c.flag << (c.tender ? " tender" : " bid")
        << (c.kind == fee ? " fee" : " bill");
}

// The write rule as the assigns apply it: a fee row (fee-like) and a resource row (bill-like),
// every column visible, the price column locked.
TEST(WriteRule, AssignsWriteGuidAndColumnsAsTheFlagAllows) {
  struct Case {
    int flag;
    bool tender;
    bool guid, name, lockedFee, lockedRcj;
  } cases[] = {
      {0, true, false, false, false, false}, {2, true, true, false, false, false},
      {2, false, true, true, false, false},  {3, false, true, true, false, false},
      {7, false, true, true, true, false},   {7, true, true, true, false, true},
      {12, true, true, true, true, false},   {12, false, true, true, false, true},
  };
  const TGUID g = GuidLiteral("{11111111-2222-3333-4444-555555555555}");
  for (const Case& c : cases) {
    TImportSettings s;
    s.TenderSide = c.tender;
    auto feeAssign = MakeFetchFeeAssign(s);
    feeAssign->SetColumns(*Table(18, {10}), 1);  // column 10: Price
    auto rcjAssign = MakeRCJUnitAssign(s);
    rcjAssign->SetColumns(*Table(13, {10}), 1);  // column 10: UnitPrice

    auto feeRows = std::make_shared<std::vector<TFetchFeeRowData>>(1);
    (*feeRows)[0].GUID = g;
    (*feeRows)[0].Name = "新名称";
    (*feeRows)[0].Price = 9.5;
    auto rcjRows = std::make_shared<std::vector<TRCJUnitRowData>>(1);
    (*rcjRows)[0].GUID = g;
    (*rcjRows)[0].Name = "新名称";
    (*rcjRows)[0].UnitPrice = 9.5;

    TLHFetchFeeData fee(nullptr, -1);
    fee.Rec.FlagLock = uint8_t(c.flag);
    fee.Rec.Price = 1;
    TLHRCJUnitData rcj(nullptr, -1);
    rcj.Rec.FlagLock = uint8_t(c.flag);
    rcj.Rec.UnitPrice = 1;
    feeAssign->Assign(fee, *MakeFetchFeeReader(feeRows).Query<ISourceRow>());
    rcjAssign->Assign(rcj, *MakeRCJUnitReader(rcjRows).Query<ISourceRow>());

    SCOPED_TRACE(testing::Message() << "flag " << c.flag << (c.tender ? " tender" : " bid"));
    EXPECT_EQ(fee.Rec.UniqueCode == g, c.guid);
    EXPECT_EQ(rcj.Rec.UniqueCode == g, c.guid);
    EXPECT_EQ(fee.Rec.Name == "新名称", c.name);
    EXPECT_EQ(rcj.Rec.Name == "新名称", c.name);
    EXPECT_EQ(fee.Rec.Price == 9.5, c.lockedFee);
    EXPECT_EQ(rcj.Rec.UnitPrice == 9.5, c.lockedRcj);
  }
}

TEST(Assigns, ColumnSwitchesFollowSideAndUnitKind) {
  TImportSettings s;
  auto a = MakeOOUnitAssign(s);
  auto t = std::make_unique<TfoTable>();
  for (int i = 0; i < 10; ++i) {
    auto* c = static_cast<TfoColumn*>(t->AddNew());
    c->zsVisible = i == 4;  // unit kind 3, tender side
    c->tsVisible = true;
    c->zsLock = i == 4;
  }
  a->SetColumns(*t, 3);
  EXPECT_TRUE(a->Visible(4));
  EXPECT_TRUE(a->Locked(4));
  EXPECT_FALSE(a->Visible(3));
  a->SetColumns(*t, 9);  // no such unit kind: all off
  EXPECT_FALSE(a->Visible(4));
  EXPECT_THROW(a->SetColumns(*Table(9), 1), std::out_of_range);
}

TEST(Assigns, TextsAreTrimmedAndCutToTheirFields) {
  TImportSettings s;
  auto a = MakeOOUnitAssign(s);
  a->SetColumns(*Table(10), 1);
  auto rows = std::make_shared<std::vector<TOOUnitRowData>>(1);
  (*rows)[0].Name = "  名称  ";
  (*rows)[0]._Unit = " 立方米立方米立方米立方米 ";  // 24 GBK bytes after trimming
  (*rows)[0].Code = std::string(70, 'C');
  TLHOOUnitData d(nullptr, -1);
  d.Rec.FlagLock = 3;
  a->Assign(d, *MakeOOUnitReader(rows).Query<ISourceRow>());
  EXPECT_EQ(d.Rec.Name, "名称");
  EXPECT_EQ(d.Rec._Unit, "立方米立方米立方米立");
  EXPECT_EQ(d.Rec.Code, std::string(64, 'C'));
}

TEST(Assigns, ProjectInformationKeepsTextualBidPriceAndRoundsWithTotaltoint) {
  struct Case {
    const char* mark;
    const char* value;
    bool totaltoint;
    const char* want;
  } cases[] = {
      {"Prj_BidderPrice", "一百万", false, "旧"},  {"Prj_BidderPrice", "12.5", true, "12"},
      {"Prj_BidderPrice", "13.5", true, "14"},     {"Prj_BidderPrice", "12.5", false, "12.5"},
      {"Prj_BidderTerm", "九十天", false, "旧"},    {"Prj_BidderPrice", "", true, ""},
      {"Prj_Other", "文本", true, "文本"},
  };
  for (const Case& c : cases) {
    TImportSettings s;
    s.Totaltoint = c.totaltoint;
    auto a = MakeInfoAssign(s);
    a->SetColumns(*Table(18), 1);
    auto rows = std::make_shared<std::vector<TFetchFeeRowData>>(1);
    (*rows)[0].MarkCode = c.mark;
    (*rows)[0].Name = c.value;
    TLHFetchFeeData d(nullptr, -1);
    d.Rec.FlagLock = 3;
    d.Rec.Name = "旧";
    a->Assign(d, *MakeFetchFeeReader(rows).Query<ISourceRow>());
    EXPECT_EQ(d.Rec.Name, c.want) << c.mark << " " << c.value;
  }
}

TEST(Assigns, DetailRowsBecomeTheBillItemsDetailPacket) {
  TImportSettings s;
  MemTable tmpl;
  CreateDetailFields(tmpl);
  MemTable ours;
  CreateDetailFields(ours);
  EXPECT_EQ(tmpl.Fields(), ours.Fields());

  auto a = MakeFBFXAssign(s, tmpl);
  a->SetColumns(*Table(33), 1);
  auto rows = std::make_shared<std::vector<TFBFXRowData>>(1);
  TSubRCJRowData sub;
  sub.Name = " 水泥 ";
  sub.Code = " C01 ";
  sub.Unit = "t";
  sub.UnitPrice = 400;
  sub.Amount = -1.0;  // absent: stays null
  sub.SumPrice = 800;
  sub.Type = Value(int32_t(2));
  (*rows)[0].SubRCJ = {sub, sub};
  TLHFBFXData d(nullptr, -1);
  d.Rec.FlagLock = 3;
  a->Assign(d, *MakeFBFXReader(rows).Query<ISourceRow>());
  MemTable back;
  ASSERT_TRUE(DecodeDetailPacket(d.LongText, back));
  ASSERT_EQ(back.RowCount(), 2u);
  EXPECT_EQ(back.Text(1, back.FieldIndex("Code")), "2");
  EXPECT_EQ(back.Text(0, back.FieldIndex("Name")), "水泥");
  EXPECT_EQ(back.Text(0, back.FieldIndex("aCode")), "C01");
  EXPECT_TRUE(back.IsNull(0, back.FieldIndex("Amount")));
  EXPECT_EQ(back.Float(0, back.FieldIndex("SumPrice")), 800);
  EXPECT_EQ(back.Text(0, back.FieldIndex("Type")), "2");

  (*rows)[0].SubRCJ.clear();
  a->Assign(d, *MakeFBFXReader(rows).Query<ISourceRow>());
  EXPECT_EQ(d.LongText, "");
}

TEST(NewRecords, DefaultsPerTable) {
  TfoFBFX bills;
  TfoOOUnit others;
  TfoRCJUnit res;
  TfoFetchFee fees;
  TImportSettings s;
  s.TenderSide = false;
  auto b = MakeTableImport(TImporterKind::FBFX, bills, s);
  b->Append();
  const FBFXRecord& x = bills.GetItem(0)->Rec;
  EXPECT_EQ(x.FlagLock, 13);
  EXPECT_EQ(x.iType, 255);
  EXPECT_EQ(x.Id, -1);
  EXPECT_EQ(x.Reserved1, -1.0);
  EXPECT_EQ(x.Reserved3, -1.0);
  EXPECT_EQ(x.UnitPriceLLimit, -1.0);
  EXPECT_EQ(x.AZF, 0.0);  // not an empty-value field of new rows

  auto o = MakeTableImport(TImporterKind::OOUnit, others, s);
  o->Append();
  o->Append();
  o->Insert(0);
  EXPECT_EQ(others.GetItem(0)->Rec.FlagLock, 255);
  EXPECT_EQ(others.GetItem(0)->Rec.Code, "");
  EXPECT_EQ(others.GetItem(2)->Rec.Code, "2");
  EXPECT_EQ(others.GetItem(2)->Rec.FlagLock, 13);
  EXPECT_EQ(others.GetItem(2)->Rec.ExtraValue, -1.0);

  auto f = MakeTableImport(TImporterKind::FetchFee, fees, s);
  f->Append();
  f->Insert(0);
  EXPECT_EQ(fees.GetItem(1)->Rec.SEFee, -1.0);
  EXPECT_EQ(fees.GetItem(0)->Rec.SEFee, 0.0);  // only Append sets these three
  EXPECT_EQ(fees.GetItem(0)->Rec.CalcResult, -1.0);
  EXPECT_EQ(fees.GetItem(0)->Rec.SameCount, -1);

  auto r = MakeTableImport(TImporterKind::RCJUnit, res, s);
  r->Append();
  EXPECT_EQ(res.GetItem(0)->Rec.JGType, -1);
  EXPECT_EQ(res.GetItem(0)->Rec.ExtraValue, -1.0);
}

TEST(DeletePasses, RemoveTheWritingSidesRows) {
  struct Case {
    bool tender;
    std::string standard;
    int flag, iType;
    bool deleted;
  } cases[] = {
      {true, "1", 5, 8, false},  {true, "1", 6, 8, true},    {false, "1", 12, 8, true},
      {false, "0", 11, 8, false}, {false, "0", 11, 3, true}, {false, "1", 11, 9, true},
      {false, "1", 11, 10, false}, {false, "0", 10, 10, true}, {false, "0", 10, 9, false},
  };
  for (const Case& c : cases) {
    TImportSettings s;
    s.TenderSide = c.tender;
    s.BillStandard = c.standard;
    TfoFBFX list;
    list.Append();
    list.GetItem(0)->Rec.FlagLock = uint8_t(c.flag);
    list.GetItem(0)->Rec.iType = uint8_t(c.iType);
    EXPECT_TRUE(MakePerpare(TPerpareKind::FBFXDelete, s)->Prepare(list));
    EXPECT_EQ(list.Count() == 0, c.deleted) << c.flag << " " << c.iType;
  }
  TImportSettings bid;
  bid.TenderSide = false;
  TfoRCJUnit res;
  for (int f : {6, 10, 11, 13}) res.GetItem(res.Append())->Rec.FlagLock = uint8_t(f);
  MakePerpare(TPerpareKind::RCJDelete, bid)->Prepare(res);
  ASSERT_EQ(res.Count(), 2);
  EXPECT_EQ(res.GetItem(1)->Rec.FlagLock, 10);
}

TEST(TableImport, GroupedOtherItemMerge) {
  TImportSettings s;
  s.TenderSide = false;
  TfoOOUnit list;
  auto im = MakeTableImport(TImporterKind::OOUnit, list, s);
  auto assign = MakeOOUnitAssign(s);
  assign->SetColumns(*Table(10), 1);
  im->Assigner = assign.get();
  im->Matcher = MakeMatch(TMatchKind::OOUnitMarkCode);
  const char* marks[] = {"A", "GBEGIN", "", "GTotal", "B"};  // the group's head row, then its rows
  for (const char* m : marks) {
    OOUnitRecord& r = list.GetItem(list.Append())->Rec;
    r.MarkCode = m;
    r.FlagLock = 3;
  }
  auto rows = std::make_shared<std::vector<TOOUnitRowData>>();
  auto add = [&](const char* mark, const char* name) {
    rows->push_back({});
    rows->back().MarkCode = mark;
    rows->back().Name = name;
  };
  add("X", "dropped");  // matches nothing while no group is open: dropped, j stays
  add("a", "first");
  add("GBEGIN", "");
  add("", "fills the empty row");
  add("", "inserted before the total");
  add("gtotal", "updates the total");
  add("B", "after the group");
  im->Import(MakeOOUnitReader(rows), false);
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list.GetItem(0)->Rec.Name, "first");
  EXPECT_EQ(list.GetItem(1)->Rec.Name, "");
  EXPECT_EQ(list.GetItem(2)->Rec.Name, "fills the empty row");
  EXPECT_EQ(list.GetItem(3)->Rec.Name, "inserted before the total");
  EXPECT_EQ(list.GetItem(3)->Rec.FlagLock, 255);
  EXPECT_EQ(list.GetItem(4)->Rec.Name, "updates the total");
  EXPECT_EQ(list.GetItem(5)->Rec.Name, "after the group");
}

TEST(TableImport, BillItemKindsByExtend) {
  struct Case {
    int extend;
    std::vector<int> imported;
  } cases[] = {{0, {1, 5, 8, 9, 10, 120}}, {3, {8, 9}}, {10, {1, 5, 10, 120}}};
  for (const Case& c : cases) {
    TImportSettings s;
    TfoFBFX list;
    auto im = MakeTableImport(TImporterKind::FBFX, list, s);
    auto assign = MakeFBFXAssign(s, MemTable());
    assign->SetColumns(*Table(33), 1);
    im->Assigner = assign.get();
    im->Extend = c.extend;
    auto rows = std::make_shared<std::vector<TFBFXRowData>>();
    for (int k : {0, 1, 5, 6, 7, 8, 9, 10, 120}) {
      rows->push_back({});
      rows->back().iType = uint8_t(k);
    }
    im->Import(MakeFBFXReader(rows), false);
    std::vector<int> got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(list.GetItem(i)->Rec.iType);
    EXPECT_EQ(got, c.imported) << "Extend " << c.extend;
  }
}

// Rows an import makes take their depth from the rows above them: a division holds what follows
// up to the next division of its rank or higher, a bill item holds its quota rows.
TEST(TableImport, NewBillRowsTakeTheirPlaceInTheOutline) {
  for (auto kind : {TImporterKind::FBFX, TImporterKind::Tec}) {
    TImportSettings s;  // tender side: every row is appended
    TfoFBFX list;
    auto im = MakeTableImport(kind, list, s);
    auto assign = MakeFBFXAssign(s, MemTable());
    assign->SetColumns(*Table(33), 1);
    im->Assigner = assign.get();
    auto rows = std::make_shared<std::vector<TFBFXRowData>>();
    for (int k : {1, 2, 8, 10, 10, 8, 1, 9, 3, 8}) {
      rows->push_back({});
      rows->back().iType = uint8_t(k);
    }
    im->Import(MakeFBFXReader(rows), false);
    std::vector<int> depth;
    for (int i = 0; i < list.Count(); ++i) depth.push_back(list.GetItem(i)->Rec.NodeLevel);
    EXPECT_EQ(depth, (std::vector<int>{0, 1, 2, 3, 3, 2, 0, 1, 1, 2}));
  }

  // Bid side, national bill standard: the tender's rows keep their place and the quota rows
  // inserted under a bill item go one level below it.
  TImportSettings s;
  s.TenderSide = false;
  s.BillStandard = "0";
  TfoFBFX list;
  const TGUID division = NewGUID(), item = NewGUID();
  for (auto [g, k, d] : {std::tuple{division, 1, 0}, {item, 8, 3}}) {
    FBFXRecord& r = list.GetItem(list.Append())->Rec;
    r.UniqueCode = g;
    r.iType = uint8_t(k);
    r.NodeLevel = d;
    r.FlagLock = 3;
  }
  auto im = MakeTableImport(TImporterKind::FBFX, list, s);
  auto assign = MakeFBFXAssign(s, MemTable());
  assign->SetColumns(*Table(33), 1);
  im->Assigner = assign.get();
  im->Matcher = MakeMatch(TMatchKind::FBFXUIDMatch);
  auto rows = std::make_shared<std::vector<TFBFXRowData>>(4);
  (*rows)[0].GUID = division;
  (*rows)[0].iType = 1;
  (*rows)[1].GUID = item;
  (*rows)[1].iType = 8;
  (*rows)[2].iType = (*rows)[3].iType = 10;
  (*rows)[2].GUID = NewGUID();
  (*rows)[3].GUID = NewGUID();
  im->Import(MakeFBFXReader(rows), false);
  std::vector<int> depth;
  for (int i = 0; i < list.Count(); ++i) depth.push_back(list.GetItem(i)->Rec.NodeLevel);
  EXPECT_EQ(depth, (std::vector<int>{0, 3, 4, 4}));
}

// The bid side's bill and technical measures: a bill item (kind 8 or 9) of the file that the
// bill lacks is handed to Dropped, so its price not coming in can be said; a matched item, a
// division the bill lacks and a technical measure the bidder adds are not. Under the national
// standard a bill item the tender fixed (FlagLock 10) and the bill lacks is dropped from the
// technical measures too, where one of the bidder's own (13) is added.
TEST(TableImport, TheBidSideHandsOnTheBillItemsTheBillLacks) {
  struct Case {
    const char* what;
    TImporterKind kind;
    const char* standard;
    std::vector<std::string> dropped;  // the codes handed to Dropped, in order
  };
  const Case cases[] = {
      {"bill, not national", TImporterKind::FBFX, "1", {"010302001001", "010303001001"}},
      {"bill, national", TImporterKind::FBFX, "0", {"010302001001", "010303001001"}},
      {"technical measures, not national", TImporterKind::Tec, "1", {}},
      {"technical measures, national", TImporterKind::Tec, "0", {"010302001001"}},
  };
  const TGUID ours = NewGUID();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImportSettings s;
    s.TenderSide = false;
    s.BillStandard = c.standard;
    TfoFBFX list;
    FBFXRecord& r = list.GetItem(list.Append())->Rec;
    r.UniqueCode = ours;
    r.iType = 8;
    r.Code = "010101001001";
    r.FlagLock = 10;
    auto im = MakeTableImport(c.kind, list, s);
    auto assign = MakeFBFXAssign(s, MemTable());
    assign->SetColumns(*Table(33), 1);
    im->Assigner = assign.get();
    im->Matcher = MakeMatch(TMatchKind::FBFXUIDMatch);
    std::vector<std::string> dropped;
    im->Dropped = [&dropped](ISourceRow& row) {
      IPtr<IFBFXRow> b = IPtr<ISourceRow>(&row).Query<IFBFXRow>();
      dropped.push_back(b ? b->GetCode() : "?");
    };
    auto rows = std::make_shared<std::vector<TFBFXRowData>>(4);
    (*rows)[0].GUID = ours;  // the bill's own item
    (*rows)[0].Code = "010101001001";
    (*rows)[1].GUID = NewGUID();  // a division the bill lacks
    (*rows)[1].iType = 1;
    (*rows)[1].Code = "0103";
    (*rows)[2].GUID = NewGUID();  // an item of the tender's the bill lacks
    (*rows)[2].Code = "010302001001";
    (*rows)[2].FlagLock = 10;
    (*rows)[2].HasFlagLock = true;
    (*rows)[3].GUID = NewGUID();  // one the bidder added
    (*rows)[3].iType = 9;
    (*rows)[3].Code = "010303001001";
    (*rows)[3].FlagLock = 13;
    (*rows)[3].HasFlagLock = true;
    im->Import(MakeFBFXReader(rows), false);
    EXPECT_EQ(dropped, c.dropped);
  }
}

// Rows the delete pass takes but the source brings back are updated where they stand and keep
// their lock flag; only the taken rows no source row claims go. Before, the grouped merge found
// nothing to update once the pass had run: a tender project's service fees, imported from its own
// export, kept only their total row.
TEST(TableImport, RowsTheDeletePassTookAreUpdatedWhenTheSourceBringsThemBack) {
  struct Target {
    const char* mark;
    int flag;
  };
  const Target target[] = {{"ServerFee_Gl", 6}, {"ServerFee_Ph", 6}, {"ServerFee_Old", 6},
                           {"ServerFee_Bg", 6}, {"ServerFee_Total", 3}};
  for (bool grouped : {true, false}) {
    SCOPED_TRACE(grouped ? "grouped merge" : "update only");
    TImportSettings s;  // tender side: the pass takes flags 6 and above
    TfoOOUnit list;
    for (const Target& t : target) {
      OOUnitRecord& r = list.GetItem(list.Append())->Rec;
      r.UniqueCode = NewGUID();
      r.MarkCode = t.mark;
      r.FlagLock = uint8_t(t.flag);
      r.Name = "旧";
    }
    auto im = MakeTableImport(grouped ? TImporterKind::OOUnit : TImporterKind::ImOther, list, s);
    auto assign = MakeOOUnitAssign(s);
    assign->SetColumns(*Table(10), 1);
    im->Assigner = assign.get();
    im->Matcher = MakeMatch(TMatchKind::OOUnitMarkCodeOrUID);
    im->Perpare = MakePerpare(TPerpareKind::OODelete, s);
    auto rows = std::make_shared<std::vector<TOOUnitRowData>>();
    for (const char* m : {"ServerFee_Gl", "ServerFee_Ph", "ServerFee_Bg", "ServerFee_Total"}) {
      rows->push_back({});
      rows->back().MarkCode = m;
      rows->back().Name = std::string("新") + m;
    }
    im->Import(MakeOOUnitReader(rows), false);
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < 4; ++i) {
      const OOUnitRecord& r = list.GetItem(i)->Rec;
      EXPECT_EQ(r.Name, std::string("新") + (*rows)[size_t(i)].MarkCode);
      EXPECT_EQ(r.FlagLock, i < 3 ? 6 : 3);
    }
  }
}

// The insert-all merge of provisional sums: a row whose match the delete pass kept moves it up
// and updates it, instead of becoming a second copy beside it; the others are appended.
TEST(TableImport, InsertAllUpdatesAKeptMatchInsteadOfCopyingIt) {
  TImportSettings s;
  TfoOOUnit list;
  for (const char* m : {"Limited_Pc", "Limited_Fx", "Limited_Total"}) {
    OOUnitRecord& r = list.GetItem(list.Append())->Rec;
    r.UniqueCode = NewGUID();
    r.MarkCode = m;
    r.FlagLock = 1;  // kept by the tender side's delete pass
  }
  auto im = MakeTableImport(TImporterKind::OOUnit, list, s);
  auto assign = MakeOOUnitAssign(s);
  assign->SetColumns(*Table(10), 1);
  im->Assigner = assign.get();
  im->Matcher = MakeMatch(TMatchKind::OOUnitMarkCodeOrUID);
  im->Perpare = MakePerpare(TPerpareKind::OODelete, s);
  auto rows = std::make_shared<std::vector<TOOUnitRowData>>();
  for (const char* m : {"Limited_Fx", "", "Limited_Pc", "Limited_Total"}) {
    rows->push_back({});
    rows->back().GUID = NewGUID();
    rows->back().MarkCode = m;
    rows->back().SumPrice = 100;
  }
  im->Import(MakeOOUnitReader(rows), true);
  std::vector<std::string> marks;
  for (int i = 0; i < list.Count(); ++i) marks.push_back(list.GetItem(i)->Rec.MarkCode);
  EXPECT_EQ(marks, (std::vector<std::string>{"Limited_Fx", "Limited_Pc", "Limited_Total", ""}));
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetItem(i)->Rec.SumPrice, 100);
}

TEST(Matchers, OtherItemsByMarkCodeOrByGuid) {
  TfoOOUnit list;
  OOUnitRecord& r = list.GetItem(list.Append())->Rec;
  r.MarkCode = " Odd_Rg ";
  r.UniqueCode = NewGUID();
  auto match = MakeMatch(TMatchKind::OOUnitMarkCodeOrUID);
  struct Case {
    const char* mark;
    bool sameGuid;
    bool matches;
  } cases[] = {{"odd_rg", false, true}, {"", true, true}, {"Odd_Cl", true, true},
               {"Odd_Cl", false, false}, {"", false, false}};
  for (const Case& c : cases) {
    auto rows = std::make_shared<std::vector<TOOUnitRowData>>(1);
    (*rows)[0].MarkCode = c.mark;
    (*rows)[0].GUID = c.sameGuid ? r.UniqueCode : NewGUID();
    IPtr<ISourceReader> reader = MakeOOUnitReader(rows);
    EXPECT_EQ(match->Match(*list.GetItem(0), *reader.Query<ISourceRow>()), c.matches) << c.mark;
  }
  // A zero GUID matches nothing by GUID.
  r.UniqueCode = TGUID{};
  auto rows = std::make_shared<std::vector<TOOUnitRowData>>(1);
  IPtr<ISourceReader> reader = MakeOOUnitReader(rows);
  EXPECT_FALSE(match->Match(*list.GetItem(0), *reader.Query<ISourceRow>()));
}

// A column the rows do not carry keeps the record's value.
TEST(Assigns, ColumnsTheRowsDoNotCarryAreLeftAlone) {
  TImportSettings s;
  auto assign = MakeOOUnitAssign(s);
  assign->SetColumns(*Table(10), 1);
  TfoOOUnit list;
  OOUnitRecord& r = list.GetItem(list.Append())->Rec;
  r.FlagLock = 3;
  r.MarkCode = "Limited_Pc";
  r.Amount = 1;
  r.UnitPrice = 500;
  auto rows = std::make_shared<std::vector<TOOUnitRowData>>(1);
  (*rows)[0].Name = "新名称";
  (*rows)[0].SumPrice = 600;
  IPtr<ISourceReader> reader = MakeOOUnitReader(rows);
  // Carried: Code, Name, SumPrice (columns 1, 4, 6); not Amount, MarkCode, UnitPrice.
  std::vector<bool> carried(10, false);
  carried[1] = carried[4] = carried[6] = true;
  assign->SetCarried(carried);
  assign->Assign(*list.GetItem(0), *reader.Query<ISourceRow>());
  EXPECT_EQ(r.Name, "新名称");
  EXPECT_EQ(r.SumPrice, 600);
  EXPECT_EQ(r.MarkCode, "Limited_Pc");
  EXPECT_EQ(r.Amount, 1);
  EXPECT_EQ(r.UnitPrice, 500);
  assign->SetCarried({});  // every column again
  assign->Assign(*list.GetItem(0), *reader.Query<ISourceRow>());
  EXPECT_EQ(r.MarkCode, "");
  EXPECT_EQ(r.UnitPrice, -1);
}

// The tender side lays the rows out anew, but a row the list already holds (same GUID) is that
// record updated: it keeps what the row does not carry and its place in the outline. Before, the
// record was deleted and a new one appended, which lost the prices a file without the bidder's
// data leaves out.
TEST(TableImport, TenderBillRowsUpdateTheRecordOfTheirGuid) {
  TImportSettings s;
  TfoFBFX list;
  const TGUID division = NewGUID(), item = NewGUID();
  for (auto [g, k, d] : {std::tuple{division, 1, 0}, {item, 8, 1}}) {
    FBFXRecord& r = list.GetItem(list.Append())->Rec;
    r.UniqueCode = g;
    r.iType = uint8_t(k);
    r.NodeLevel = d;
    r.FlagLock = 6;
    r.UnitPrice = k == 8 ? 10.07 : -1;
  }
  auto im = MakeTableImport(TImporterKind::FBFX, list, s);
  auto assign = MakeFBFXAssign(s, MemTable());
  assign->SetColumns(*Table(33), 1);
  std::vector<bool> carried(33, true);
  carried[24] = false;  // the unit price is not in the file
  assign->SetCarried(carried);
  im->Assigner = assign.get();
  im->Matcher = MakeMatch(TMatchKind::FBFXUIDMatch);
  im->Perpare = MakePerpare(TPerpareKind::FBFXDelete, s);
  auto rows = std::make_shared<std::vector<TFBFXRowData>>(3);
  (*rows)[0].GUID = division;
  (*rows)[0].iType = 1;
  (*rows)[1].GUID = item;
  (*rows)[1].Name = "平整场地";
  (*rows)[2].GUID = NewGUID();  // a new bill item
  (*rows)[2].Name = "挖一般土方";
  im->Import(MakeFBFXReader(rows), false);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(1)->Rec.UniqueCode, item);
  EXPECT_EQ(list.GetItem(1)->Rec.Name, "平整场地");
  EXPECT_EQ(list.GetItem(1)->Rec.UnitPrice, 10.07);
  EXPECT_EQ(list.GetItem(1)->Rec.FlagLock, 6);
  EXPECT_EQ(list.GetItem(2)->Rec.Name, "挖一般土方");
  EXPECT_EQ(list.GetItem(2)->Rec.FlagLock, 10);
  std::vector<int> depth;
  for (int i = 0; i < list.Count(); ++i) depth.push_back(list.GetItem(i)->Rec.NodeLevel);
  EXPECT_EQ(depth, (std::vector<int>{0, 1, 1}));
}

// The number of existing records a merge deletes is what the import asks about: the records the
// delete pass takes that no row claims. Records a row claims are updated, not removed, and
// records the pass leaves (the other side's, or typed by hand) are not counted.
TEST(TableImport, CountsTheRecordsItDeletes) {
  TImportSettings s;  // tender side
  const TGUID claimed = NewGUID();
  struct Case {
    const char* name;
    std::vector<std::pair<int, bool>> records;  // flag, claimed by a row of the file
    int64_t removed;
    int32_t after;  // records once the file's two rows are merged
  };
  const Case cases[] = {
      {"two unclaimed of the pass", {{6, true}, {10, false}, {6, false}, {3, false}}, 2, 3},
      {"every taken record claimed", {{10, true}, {0, false}, {5, false}}, 0, 4},
      {"none taken", {{1, false}, {5, false}}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfoFBFX list;
    for (auto [flag, isClaimed] : c.records) {
      FBFXRecord& r = list.GetItem(list.Append())->Rec;
      r.UniqueCode = isClaimed ? claimed : NewGUID();
      r.iType = 8;
      r.FlagLock = uint8_t(flag);
    }
    auto im = MakeTableImport(TImporterKind::FBFX, list, s);
    auto assign = MakeFBFXAssign(s, MemTable());
    assign->SetColumns(*Table(33), 1);
    im->Assigner = assign.get();
    im->Matcher = MakeMatch(TMatchKind::FBFXUIDMatch);
    im->Perpare = MakePerpare(TPerpareKind::FBFXDelete, s);
    im->Removed = std::make_shared<int64_t>(0);
    auto rows = std::make_shared<std::vector<TFBFXRowData>>(2);
    (*rows)[0].GUID = claimed;
    (*rows)[0].Name = "平整场地";
    (*rows)[1].GUID = NewGUID();
    (*rows)[1].Name = "挖一般土方";
    im->Import(MakeFBFXReader(rows), false);
    EXPECT_EQ(*im->Removed, c.removed);
    EXPECT_EQ(list.Count(), c.after);
  }
  // The grouped other items: of the service fees the pass takes, the one the file lacks goes.
  TfoOOUnit other;
  for (auto [mark, flag] :
       {std::pair{"ServerFee_Gl", 6}, {"ServerFee_Old", 6}, {"ServerFee_Total", 3}}) {
    OOUnitRecord& r = other.GetItem(other.Append())->Rec;
    r.UniqueCode = NewGUID();
    r.MarkCode = mark;
    r.FlagLock = uint8_t(flag);
  }
  auto im = MakeTableImport(TImporterKind::OOUnit, other, s);
  auto assign = MakeOOUnitAssign(s);
  assign->SetColumns(*Table(10), 1);
  im->Assigner = assign.get();
  im->Matcher = MakeMatch(TMatchKind::OOUnitMarkCodeOrUID);
  im->Perpare = MakePerpare(TPerpareKind::OODelete, s);
  im->Removed = std::make_shared<int64_t>(0);
  auto rows = std::make_shared<std::vector<TOOUnitRowData>>(2);
  (*rows)[0].MarkCode = "ServerFee_Gl";
  (*rows)[1].MarkCode = "ServerFee_Total";
  im->Import(MakeOOUnitReader(rows), false);
  EXPECT_EQ(*im->Removed, 1);
  EXPECT_EQ(other.Count(), 2);
}

TEST(TableImport, FailingRowIsReportedByCodeAndName) {
  TImportSettings s;
  TfoRCJUnit list;
  auto im = MakeTableImport(TImporterKind::RCJUnit, list, s);
  auto assign = MakeRCJUnitAssign(s);
  assign->SetColumns(*Table(13), 1);
  im->Assigner = assign.get();
  im->Matcher = MakeMatch(TMatchKind::RCJUnitUIDMatch);
  auto rows = std::make_shared<std::vector<TRCJUnitRowData>>(2);
  try {
    im->Import(MakeRCJUnitReader(rows, {1, "boom"}), false);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "编码:;名称:");
  }
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace tl
