// Export and import through the real interchange library of the binary folder: a synthetic
// project exported by TExteriorExport and imported by TImportExterior into a fresh project of
// the same shape reads back equal on every field the interchange carries; and the runs'
// failures (library missing, lacking its export, a root focused in single-specialty mode).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "interchange_env.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/interchange/exterior_export.h"
#include "tenderloom/interchange/import_exterior.h"
#include "tenderloom/shell/process_bar_model.h"

namespace tl::test {
namespace {

// Folder the build puts the interchange library in. Every test here looks for it there, unless
// EnvOf is given another folder so that the library is missing or unusable.
const std::string kBin = TL_BINARY_DIR;

// Sets one switch in the program folder's XchgIO.ini to "1" and writes the file. The ASSERT ends
// only this helper, so the calling test goes on after a failed write.
void SetIni(const std::string& app, const char* section, const char* key) {
  IniFile ini(app + "XchgIO.ini");
  ini.WriteString(section, key, "1");
  ASSERT_TRUE(ini.UpdateFile());
}

// True when the lookup finds the library in kBin under any letter case of its name, as
// XchgIOLibraryLookup shows. The tests that need the real library assert this first.
bool LibraryBuilt() {
  return FindXchgIOLibrary(kBin).has_value();
}

// One environment for both export and import. The library folder defaults to kBin. A cache folder
// under the test's own root is created here. The working folder and the work folder are listed in
// that order.
TExteriorEnv EnvOf(const TInterchangeEnvFolders& d, const std::string& libraryFolder = kBin) {
  TExteriorEnv env;
  env.LibraryFolder = libraryFolder;
  env.AppPath = d.app;
  env.TempRoot = d.root + "cache/";
  fs::create_directories(env.TempRoot);
  env.Folders = {d.temp, d.work};
  return env;
}

// Every log line is appended to *log with a newline. The clean runs expect an empty log, so any
// line shows up in the failure message. The string behind `log` must outlive the returned
// environment.
TImportEnv ImportEnvOf(const TInterchangeEnvFolders& d, std::string* log) {
  TImportEnv env;
  env.ProgramFolder = d.app;
  // The tender side adds the file's rows to a fresh project (the bid side only prices the
  // rows the tender gave it).
  env.Settings.TenderSide = true;
  env.Log = [log](const std::string& line) { *log += line + "\n"; };
  return env;
}

// Points the section file at `name`, then reads the header and the tables. Because of &&, the
// tables are not read when the header fails, and the file's last error goes into the message.
template <class File>
void Load(File& f, const std::string& name) {
  f.SetFileName(name);
  EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
}

// The GUID is not compared; only the fields listed here are. Fee and SumPrice use exact equality.
// That holds because FillFee's values (3.5 + i, 35.25 * (i + 1)) are exact binary fractions, so a
// faithful round trip gives equal doubles.
void ExpectFee(const FetchFeeRecord& x, const FetchFeeRecord& r) {
  EXPECT_EQ(x.Code, r.Code);
  EXPECT_EQ(x.Name, r.Name);
  EXPECT_EQ(x.MarkCode, r.MarkCode);
  EXPECT_EQ(x.Expression, r.Expression);
  EXPECT_EQ(x.Fee, r.Fee);
  EXPECT_EQ(x.SumPrice, r.SumPrice);
  EXPECT_EQ(x.Sbz, r.Sbz);
}

// d is the imported row and s the source row. Control prices are compared only when `control` is
// set: the Section list passes true, UnitMeasureTec passes false. The detail packets are decoded
// and compared after the record fields.
void ExpectBill(const TLHFBFXData& d, const TLHFBFXData& s, bool control) {
  const FBFXRecord& x = d.Rec;
  const FBFXRecord& r = s.Rec;
  EXPECT_EQ(x.UniqueCode, r.UniqueCode);
  EXPECT_EQ(x.iType, r.iType);
  EXPECT_EQ(x.Code, r.Code);
  EXPECT_EQ(x.Name, r.Name);
  EXPECT_EQ(x.SpecialDiscription, r.SpecialDiscription);
  EXPECT_EQ(x.Special, r.Special);
  EXPECT_EQ(x._Unit, r._Unit);
  EXPECT_EQ(x.BZ, r.BZ);
  // Pairs of imported and source values, checked in one loop. The index in a failure message names
  // the pair: for example, "number 4" is RGF and "number 10" is SumRGF.
  const std::vector<std::pair<double, double>> numbers = {
      {x.Amount, r.Amount},     {x.UnitPrice, r.UnitPrice},
      {x.SumPrice, r.SumPrice}, {x.LimitedPrice, r.LimitedPrice},
      {x.RGF, r.RGF},           {x.CLF, r.CLF},
      {x.JXF, r.JXF},           {x.GLF, r.GLF},
      {x.Profit, r.Profit},     {x.Risk, r.Risk},
      {x.SumRGF, r.SumRGF},     {x.SumJXF, r.SumJXF}};
  for (size_t i = 0; i < numbers.size(); ++i)
    EXPECT_EQ(numbers[i].first, numbers[i].second) << "number " << i;
  if (control) {
    EXPECT_EQ(x.ControlPrice, r.ControlPrice);
    EXPECT_EQ(x.ControlSumPrice, r.ControlSumPrice);
  }
  // a receives the imported detail rows and b the source detail rows.
  MemTable a, b;
  // FillBill returns before building a packet for row 0, the division. Such a row must come back
  // without a packet too.
  if (s.LongText.empty()) {
    EXPECT_TRUE(d.LongText.empty());
    return;
  }
  ASSERT_TRUE(DecodeDetailPacket(d.LongText, a));
  ASSERT_TRUE(DecodeDetailPacket(s.LongText, b));
  // The row counts are checked first, so the loop below never reads past either table. FillBill
  // gives each bill item one detail row.
  ASSERT_EQ(a.RowCount(), b.RowCount());
  // Values are compared as text, so unitprice 96.0 and Amount 0.0625 must keep their text form.
  // "Code" is set by FillBill but is not checked.
  for (size_t row = 0; row < a.RowCount(); ++row)
    for (const char* f : {"Name", "aCode", "unit", "unitprice", "Amount", "SumPrice", "Type"})
      EXPECT_EQ(a.Get(row, f).AsText(), b.Get(row, f).AsText()) << "detail field " << f;
}

// The fields every other-items list is checked on. Each caller adds its list's own extra fields,
// and the trace names the list.
void ExpectItem(const OOUnitRecord& x, const OOUnitRecord& r, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(x.Code, r.Code);
  EXPECT_EQ(x.Name, r.Name);
  EXPECT_EQ(x.Sbz, r.Sbz);
}

// Counts must match first. Because the ASSERT returns from this helper only, a count mismatch
// skips that list's row checks but still lets the later lists be checked. Rows are paired by
// index.
template <class List, class Expect>
void ExpectRows(const List& target, const List& source, Expect expect, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(target.GetCount(), source.GetCount());
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    SCOPED_TRACE(i);
    expect(*target.GetItem(i), *source.GetItem(i));
  }
}

// What a fresh project's templates give the tables the tender side only updates by mark code
// (project information, project-level measures, fee summaries, other items, day work): rows
// with the source's mark codes and nothing else. Contract-service fees are left out: their rows
// carry no mark code in the interchange file, so the tender side has nothing to match them by.
void SeedTemplates(const std::string& srcDir, const TProjectTree& srcTree,
                   const std::string& dstDir, const TProjectTree& dstTree) {
  // Appends one row per source row. Each new row carries only the source's mark code, a new GUID
  // and FlagLock 3, which gives the tender-side import rows to match by mark code.
  auto seed = [](auto& to, const auto& from) {
    for (int32_t i = 0; i < from.GetCount(); ++i) {
      auto& x = to.GetItem(to.Append())->Rec;
      x.FlagLock = 3;
      x.UniqueCode = NewGUID();
      x.MarkCode = from.GetItem(i)->Rec.MarkCode;
    }
  };
  // The source project file is read only to copy its mark codes.
  TfoProjectFile ps;
  Load(ps, srcDir + "Temp.ids");
  WriteSectionFile<TfoProjectFile>(dstDir + "Temp.ids", [&](TfoProjectFile& f) {
    seed(f.ProjectInfo, ps.ProjectInfo);
    seed(f.Security, ps.Security);
  });
  // Source and target specialties are paired by the same unit and specialty positions. The target
  // tree needs at least as many units, and specialties per unit, as the source tree, or the
  // indexing runs out of range.
  for (size_t u = 0; u < srcTree.UnitCount(); ++u)
    for (size_t s = 0; s < srcTree.Unit(u)->children.size(); ++s) {
      TfoSingleFile ss;
      Load(ss, srcDir + srcTree.Unit(u)->children[s]->specialty->FileId);
      WriteSectionFile<TfoSingleFile>(dstDir + dstTree.Unit(u)->children[s]->specialty->FileId,
                                      [&](TfoSingleFile& f) {
                                        seed(f.QF, ss.QF);
                                        seed(f.UnitOther, ss.UnitOther);
                                        seed(f.SRGLimited, ss.SRGLimited);
                                      });
    }
}

// Two separate folder sets, source and target, each removed with its root when the fixture is
// destroyed. `log` gathers the import's log lines for one test.
class InterchangeRoundTrip : public ::testing::Test {
 protected:
  // The names become part of the temp folder prefixes.
  InterchangeRoundTrip() : src("rt_src"), dst("rt_dst") {}

  TInterchangeEnvFolders src, dst;
  std::string log;
};

TEST_F(InterchangeRoundTrip, ExportedProjectImportsEqualOnEveryCarriedField) {
  ASSERT_TRUE(LibraryBuilt()) << "no XchgIO.Dll in " << kBin;  // the build makes it first
  // The project-level measures are written only when the export setting asks for them.
  SetIni(src.app, "Export", "Project_A");
  // Two units of two specialties each. Unit 0 is named kHostileName.
  TProjectTree srcTree = MakeTree(src.temp, 2, 2);
  FillProject(src.temp, srcTree);
  // The output path holds a space, a quote and a semicolon, so the library has to handle such a
  // path unchanged.
  const std::string file = src.root + "out/项目 'a';.xml";
  fs::create_directories(src.root + "out");

  // Progress forms: caption, total and the parts done when the form closes.
  struct Form {
    std::string caption;
    int total = -1, done = 0;
  };
  // Shared, so each progress model can still record itself after the lambda has returned. The list
  // outlives both the export run and the import run.
  auto forms = std::make_shared<std::vector<Form>>();
  // Takes the environment by value and returns a copy with MakeProgress installed. The export and
  // the import each get one.
  auto withForms = [forms](TExteriorEnv env) {
    env.MakeProgress = [forms](const std::string& caption) -> std::unique_ptr<IProgress> {
      struct Model : ProcessBarModel {
        Model(std::string c, std::shared_ptr<std::vector<Form>> f)
            : ProcessBarModel(std::move(c)), forms(std::move(f)) {}
        // A form's record is written only when its model is destroyed. The counts seen are
        // therefore those at the moment the run drops the progress object.
        ~Model() override { forms->push_back({Caption(), Total(), Completed()}); }
        std::shared_ptr<std::vector<Form>> forms;
      };
      return std::make_unique<Model>(caption, forms);
    };
    return env;
  };
  // TenderSide false with ImportAsZB false is the only combination for which
  // WithoutBidderBySideAndSetting expects WithoutBidder to be false.
  TExteriorExport ex(srcTree, "P", file, withForms(EnvOf(src)), /*TenderSide=*/false,
                     /*ImportAsZB=*/false);
  EXPECT_FALSE(ex.WithoutBidder());
  ASSERT_TRUE(ex.Execute()) << ex.LastError();
  ASSERT_TRUE(fs::exists(file));

  // Same shape as the source, but the specialty names get the prefix "新". Names therefore cannot
  // pair nodes; only positions can.
  TProjectTree dstTree = MakeTree(dst.temp, 2, 2, "新");
  // Seeded before the import, so the tender side finds rows to update by mark code.
  SeedTemplates(src.temp, srcTree, dst.temp, dstTree);
  // The export opens exactly one form. The list is then cleared, so the import's forms start at
  // index 0.
  ASSERT_EQ(forms->size(), 1u);
  EXPECT_EQ((*forms)[0].caption, "正在导出数据。。。");
  forms->clear();
  TImportExterior im(file, "P", dstTree, withForms(EnvOf(dst)), ImportEnvOf(dst, &log));
  ASSERT_TRUE(im.Execute()) << im.LastError() << log;
  EXPECT_EQ(im.Warning(), "");
  ASSERT_EQ(forms->size(), 6u);  // reading the file, the whole project, four specialties
  // The reading form counts in percent: it closes at 100 of 100.
  EXPECT_EQ((*forms)[0].caption, "正在处理数据,请耐心等待......");
  EXPECT_EQ((*forms)[0].total, 100);
  EXPECT_EQ((*forms)[0].done, 100);
  EXPECT_EQ((*forms)[1].caption, "正在导入【测试工程】。。。");
  EXPECT_EQ((*forms)[2].caption, "正在导入【新专业0-0】......");
  // One step per row read; the total also counts rows no reader hands out (organisation
  // measures), so a form may close short of its total.
  for (size_t i = 1; i < forms->size(); ++i) {
    EXPECT_GT((*forms)[i].done, 0) << (*forms)[i].caption;
    EXPECT_LE((*forms)[i].done, (*forms)[i].total) << (*forms)[i].caption;
  }
  // An empty log means the import reported no line at all.
  EXPECT_EQ(log, "");
  // No IOTemp.mdb is left in the program folder after the run.
  EXPECT_FALSE(fs::exists(dst.app + "IOTemp.mdb"));

  TfoProjectFile ps;
  Load(ps, src.temp + "Temp.ids");
  TfoProjectFile pd;
  Load(pd, dst.temp + "Temp.ids");
  // Project information travels as the attributes of the project element, by code.
  for (int32_t i = 0; i < ps.ProjectInfo.GetCount(); ++i) {
    const FetchFeeRecord& x = ps.ProjectInfo.GetItem(i)->Rec;
    const FetchFeeRecord* found = nullptr;
    // A linear search by mark code. A later match overwrites an earlier one, so a duplicate mark
    // code pairs with the last such row.
    for (int32_t j = 0; j < pd.ProjectInfo.GetCount(); ++j)
      if (pd.ProjectInfo.GetItem(j)->Rec.MarkCode == x.MarkCode)
        found = &pd.ProjectInfo.GetItem(j)->Rec;
    ASSERT_NE(found, nullptr) << x.MarkCode;
    EXPECT_EQ(found->Name, x.Name) << x.MarkCode;
  }
  ExpectRows(
      pd.Security, ps.Security,
      [](const auto& t, const auto& s) {
        EXPECT_EQ(t.Rec.Code, s.Rec.Code);
        EXPECT_EQ(t.Rec.Name, s.Rec.Name);
        EXPECT_EQ(t.Rec.MarkCode, s.Rec.MarkCode);
        EXPECT_EQ(t.Rec._Unit, s.Rec._Unit);
        EXPECT_EQ(t.Rec.Amount, s.Rec.Amount);
        EXPECT_EQ(t.Rec.UnitPrice, s.Rec.UnitPrice);
        EXPECT_EQ(t.Rec.SumPrice, s.Rec.SumPrice);
        EXPECT_EQ(t.Rec.Sbz, s.Rec.Sbz);
      },
      "Security");

  // Two by two, matching MakeTree(src.temp, 2, 2) above.
  for (size_t u = 0; u < 2; ++u)
    for (size_t sp = 0; sp < 2; ++sp) {
      SCOPED_TRACE("unit " + std::to_string(u) + " specialty " + std::to_string(sp));
      const TProjectTree::Node* sn = srcTree.Unit(u)->children[sp].get();
      const TProjectTree::Node* dn = dstTree.Unit(u)->children[sp].get();
      TfoSingleFile s;
      Load(s, src.temp + sn->specialty->FileId);
      TfoSingleFile d;
      Load(d, dst.temp + dn->specialty->FileId);
      ExpectRows(
          d.QF, s.QF, [](const auto& t, const auto& x) { ExpectFee(t.Rec, x.Rec); }, "QF");
      ExpectRows(
          d.Section, s.Section, [](const auto& t, const auto& x) { ExpectBill(t, x, true); },
          "Section");
      ExpectRows(
          d.UnitMeasureTec, s.UnitMeasureTec,
          [](const auto& t, const auto& x) { ExpectBill(t, x, false); }, "UnitMeasureTec");
      ExpectRows(
          d.UnitOther, s.UnitOther,
          [](const auto& t, const auto& x) {
            ExpectItem(t.Rec, x.Rec, "UnitOther");
            EXPECT_EQ(t.Rec.MarkCode, x.Rec.MarkCode);
            EXPECT_EQ(t.Rec._Unit, x.Rec._Unit);
            EXPECT_EQ(t.Rec.SumPrice, x.Rec.SumPrice);
          },
          "UnitOther");
      ExpectRows(
          d.SLimited, s.SLimited,
          [](const auto& t, const auto& x) {
            ExpectItem(t.Rec, x.Rec, "SLimited");
            EXPECT_EQ(t.Rec._Unit, x.Rec._Unit);
            EXPECT_EQ(t.Rec.SumPrice, x.Rec.SumPrice);
          },
          "SLimited");
      ExpectRows(
          d.SCLLimited, s.SCLLimited,
          [](const auto& t, const auto& x) {
            ExpectItem(t.Rec, x.Rec, "SCLLimited");
            EXPECT_EQ(t.Rec._Unit, x.Rec._Unit);
            EXPECT_EQ(t.Rec.UnitPrice, x.Rec.UnitPrice);
          },
          "SCLLimited");
      ExpectRows(
          d.SUnitLimited, s.SUnitLimited,
          [](const auto& t, const auto& x) {
            ExpectItem(t.Rec, x.Rec, "SUnitLimited");
            EXPECT_EQ(t.Rec.sWorkArea, x.Rec.sWorkArea);
            EXPECT_EQ(t.Rec.SumPrice, x.Rec.SumPrice);
          },
          "SUnitLimited");
      ExpectRows(
          d.SRGLimited, s.SRGLimited,
          [](const auto& t, const auto& x) {
            EXPECT_EQ(t.Rec.Code, x.Rec.Code);
            EXPECT_EQ(t.Rec.Name, x.Rec.Name);
            EXPECT_EQ(t.Rec.MarkCode, x.Rec.MarkCode);
            EXPECT_EQ(t.Rec._Unit, x.Rec._Unit);
            EXPECT_EQ(t.Rec.Amount, x.Rec.Amount);
            EXPECT_EQ(t.Rec.UnitPrice, x.Rec.UnitPrice);
            EXPECT_EQ(t.Rec.SumPrice, x.Rec.SumPrice);
          },
          "SRGLimited");
      // The lists are in FillResource's kind order, 1 to 3. Only UnitC, kind 2, gets CLType and
      // Sbz filled, so only it has Spec, CLType and Sbz compared.
      for (auto [a, b, material] :
           {std::tuple{&d.UnitWorkerPrice, &s.UnitWorkerPrice, false},
            std::tuple{&d.UnitC, &s.UnitC, true}, std::tuple{&d.UnitJ, &s.UnitJ, false}})
        ExpectRows(
            *a, *b,
            [material](const auto& t, const auto& x) {
              EXPECT_EQ(t.Rec.Code, x.Rec.Code);
              EXPECT_EQ(t.Rec.Name, x.Rec.Name);
              EXPECT_EQ(t.Rec._Unit, x.Rec._Unit);
              EXPECT_EQ(t.Rec.Amount, x.Rec.Amount);
              EXPECT_EQ(t.Rec.UnitPrice, x.Rec.UnitPrice);
              EXPECT_EQ(t.Rec.SumPrice, x.Rec.SumPrice);
              if (material) {
                EXPECT_EQ(t.Rec.Spec, x.Rec.Spec);
                EXPECT_EQ(t.Rec.CLType, x.Rec.CLType);
                EXPECT_EQ(t.Rec.Sbz, x.Rec.Sbz);
              }
            },
            "resources");
    }
  // The tree (names, kinds, files) is the target's own: the import pairs by position only.
  EXPECT_EQ(dstTree.Unit(0)->children[0]->specialty->SpecialtyName, "新专业0-0");
}

TEST_F(InterchangeRoundTrip, SingleSpecialtyModeFillsTheFocusedSpecialtyAndRefusesOtherLevels) {
  ASSERT_TRUE(LibraryBuilt()) << "no XchgIO.Dll in " << kBin;  // the build makes it first
  // Both program folders switch on single-specialty import, so the export and the import agree on
  // the mode.
  for (const auto* d : {&src, &dst}) SetIni(d->app, "Import", "ImportBySingle");
  TProjectTree srcTree = MakeTree(src.temp, 1, 2);
  FillProject(src.temp, srcTree);
  // The export takes the focused node, here the second specialty of unit 0, with TenderSide true.
  srcTree.focused = srcTree.Unit(0)->children[1].get();
  const std::string file = src.root + "single.xml";
  TExteriorExport ex(srcTree, "P", file, EnvOf(src), true, false);
  ASSERT_TRUE(ex.Execute()) << ex.LastError();

  TProjectTree dstTree = MakeTree(dst.temp, 1, 2);
  // A focused root and a focused unit are both refused. The mode stays reported on, and the error
  // names the specialty level.
  for (TProjectTree::Node* focus : {dstTree.Root(), dstTree.Unit(0)}) {
    dstTree.focused = focus;
    TImportExterior im(file, "P", dstTree, EnvOf(dst), ImportEnvOf(dst, &log));
    EXPECT_FALSE(im.Execute());
    EXPECT_TRUE(im.ImportBySingle());
    EXPECT_NE(im.LastError().find("专业工程"), std::string::npos) << im.LastError();
  }
  // The file's specialty from index 1 goes into the target's index 0. In single-specialty mode the
  // focus, not the position, chooses the target.
  dstTree.focused = dstTree.Unit(0)->children[0].get();
  TImportExterior im(file, "P", dstTree, EnvOf(dst), ImportEnvOf(dst, &log));
  ASSERT_TRUE(im.Execute()) << im.LastError() << log;
  TfoSingleFile s;
  Load(s, src.temp + srcTree.focused->specialty->FileId);
  TfoSingleFile d;
  Load(d, dst.temp + dstTree.focused->specialty->FileId);
  EXPECT_EQ(d.Section.GetCount(), s.Section.GetCount());
  // Row 1 is the first bill item, the row FillBill names kHostileName.
  ASSERT_GT(d.Section.GetCount(), 1);
  EXPECT_EQ(d.Section.GetItem(1)->Rec.Name, kHostileName);
  // The other specialty stays empty.
  TfoSingleFile other;
  Load(other, dst.temp + dstTree.Unit(0)->children[1]->specialty->FileId);
  EXPECT_EQ(other.Section.GetCount(), 0);
}

TEST_F(InterchangeRoundTrip, WithoutBidderBySideAndSetting) {
  TProjectTree tree = MakeTree(src.temp, 1, 1);
  struct Case {
    bool tender, asZB, without;
  };
  // WithoutBidder is expected true in every case except tender false with asZB false.
  for (Case c : {Case{true, false, true}, Case{true, true, true}, Case{false, false, false},
                 Case{false, true, true}}) {
    TExteriorExport ex(tree, "P", src.root + "x.xml", EnvOf(src), c.tender, c.asZB);
    EXPECT_EQ(ex.WithoutBidder(), c.without);
  }
}

// All runs here point at a folder without a usable library. Both kinds of run must fail, and none
// may write the output file.
TEST_F(InterchangeRoundTrip, MissingOrUnusableLibraryFailsWithoutWritingAndLeavesNoTempFile) {
  TProjectTree tree = MakeTree(src.temp, 1, 1);
  const std::string empty = src.root + "nolib/";
  fs::create_directories(empty);
  const std::string file = src.root + "never.xml";
  {
    // An empty folder. The message names the folder that was searched.
    TExteriorExport ex(tree, "P", file, EnvOf(src, empty), true, false);
    EXPECT_FALSE(ex.Execute());
    EXPECT_EQ(ex.LastError(), "缺少程序库“XchgIO.Dll”（在“" + empty + "”中没有找到），请重新安装程序。");
  }
  {
    { std::ofstream(src.app + "IOTemp.mdb") << "stale"; }
    // A stale IOTemp.mdb is planted before the import, to see that it is removed.
    TImportExterior im(file, "P", tree, EnvOf(src, empty), ImportEnvOf(src, &log));
    EXPECT_FALSE(im.Execute());
    EXPECT_EQ(im.LastError(), "缺少程序库“XchgIO.Dll”（在“" + empty + "”中没有找到），请重新安装程序。");
    EXPECT_FALSE(fs::exists(src.app + "IOTemp.mdb"));  // deleted even when the library is missing
  }
  // A file of that name that is no library, and a library without the two exports.
  { std::ofstream(empty + "xchgio.DLL") << "not a library"; }
  {
    // The lookup accepts any letter case, so this name is found. Loading fails, and the message
    // starts with the load-failure text naming the path; rfind at 0 tests only the start.
    TExteriorExport ex(tree, "P", file, EnvOf(src, empty), true, false);
    EXPECT_FALSE(ex.Execute());
    EXPECT_EQ(ex.LastError().rfind("无法加载程序库“" + empty + "xchgio.DLL”（", 0), 0u) << ex.LastError();
  }
  // Runs only when kBin holds that other plugin. Copied under the library's name, it loads but
  // lacks the exports. The export's error names "Output" and the import's names "Exterior".
  if (auto other = FindFileNoCase(kBin, "CostHubPlugIn.dll")) {
    fs::copy_file(*other, empty + "xchgio.DLL", fs::copy_options::overwrite_existing);
    TExteriorExport ex(tree, "P", file, EnvOf(src, empty), true, false);
    EXPECT_FALSE(ex.Execute());
    EXPECT_NE(ex.LastError().find("Output"), std::string::npos) << ex.LastError();
    TImportExterior im(file, "P", tree, EnvOf(src, empty), ImportEnvOf(src, &log));
    EXPECT_FALSE(im.Execute());
    EXPECT_NE(im.LastError().find("Exterior"), std::string::npos) << im.LastError();
  }
  // None of the failed runs created the output file.
  EXPECT_FALSE(fs::exists(file));
}

TEST(XchgIOLibraryLookup, FileNameLetterCaseDoesNotMatter) {
  const std::string dir = MakeFreshTempFolder("xchg_lookup_");
  // An empty folder yields no library.
  EXPECT_FALSE(FindXchgIOLibrary(dir));
  // Each spelling is found, and the returned path keeps the name as it is on disk. The file is
  // removed afterwards, so each pass has a single candidate.
  for (const char* name : {"XchgIO.Dll", "XchgIO.dll", "XCHGIO.DLL"}) {
    { std::ofstream(dir + name) << "x"; }
    auto found = FindXchgIOLibrary(dir);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(*found, dir + name);
    fs::remove(dir + name);
  }
  // A folder with the library's name is not taken as a library.
  fs::create_directories(dir + "XchgIO.Dll");  // a folder of that name is no library
  EXPECT_FALSE(FindXchgIOLibrary(dir));
  fs::remove_all(dir);
}

// A file the library takes but that holds no project is refused as the standard-interface
// import refuses it, before anything is written: no success for nothing.
TEST_F(InterchangeRoundTrip, AFileWithoutAProjectIsRefusedAndChangesNothing) {
  ASSERT_TRUE(LibraryBuilt()) << "no XchgIO.Dll in " << kBin;  // the build makes it first
  TProjectTree tree = MakeTree(dst.temp, 1, 1);
  FillProject(dst.temp, tree);
  // Reads a whole file as bytes, so the before and after copies can be compared exactly.
  auto bytes = [](const std::string& path) {
    std::string out;
    EXPECT_TRUE(ReadWholeFile(path, out)) << path;
    return out;
  };
  const std::string spec = dst.temp + tree.Unit(0)->children[0]->specialty->FileId;
  const std::string wholeBefore = bytes(dst.temp + "Temp.ids"), specBefore = bytes(spec);
  const std::string file = dst.root + "empty.xml";
  { std::ofstream(file) << "<Data Schema=\"\" Version=\"1.0\"></Data>"; }
  auto env = ImportEnvOf(dst, &log);
  // A row counter is attached, to prove that no row was counted as imported.
  env.Imported = std::make_shared<TRowCounts>();
  TImportExterior im(file, "P", tree, EnvOf(dst), env);
  EXPECT_FALSE(im.Execute());
  EXPECT_EQ(im.LastError(), "文件中没有工程数据，不能导入。");
  EXPECT_EQ(env.Imported->Total(), 0);
  EXPECT_TRUE(bytes(dst.temp + "Temp.ids") == wholeBefore);
  EXPECT_TRUE(bytes(spec) == specBefore);
}

TEST_F(InterchangeRoundTrip, ImportOfADamagedFileFailsAndChangesNothing) {
  ASSERT_TRUE(LibraryBuilt()) << "no XchgIO.Dll in " << kBin;  // the build makes it first
  TProjectTree tree = MakeTree(dst.temp, 1, 1);
  FillProject(dst.temp, tree);
  // A byte copy of the specialty file, taken before the import.
  const std::string before = [&] {
    std::ifstream in(dst.temp + tree.Unit(0)->children[0]->specialty->FileId, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const std::string file = dst.root + "bad.xml";
  { std::ofstream(file) << "<Data><Zygc Mc=\"x\"'; DROP TABLE Single;--"; }
  TImportExterior im(file, "P", tree, EnvOf(dst), ImportEnvOf(dst, &log));
  EXPECT_FALSE(im.Execute());
  EXPECT_FALSE(im.LastError().empty());
  std::ifstream in(dst.temp + tree.Unit(0)->children[0]->specialty->FileId, std::ios::binary);
  // The specialty file is byte for byte unchanged after the failed import.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

TEST_F(InterchangeRoundTrip, UnitsAndSpecialtiesArePairedByPositionSurplusLeftAlone) {
  ASSERT_TRUE(LibraryBuilt()) << "no XchgIO.Dll in " << kBin;  // the build makes it first
  TProjectTree srcTree = MakeTree(src.temp, 3, 1);  // three units of one specialty
  FillProject(src.temp, srcTree);
  const std::string file = src.root + "three.xml";
  TExteriorExport ex(srcTree, "P", file, EnvOf(src), false, false);
  ASSERT_TRUE(ex.Execute()) << ex.LastError();

  TProjectTree dstTree = MakeTree(dst.temp, 2, 2);  // two units of two specialties
  TImportExterior im(file, "P", dstTree, EnvOf(dst), ImportEnvOf(dst, &log));
  ASSERT_TRUE(im.Execute()) << im.LastError() << log;
  auto bills = [&](size_t u, size_t s) {
    TfoSingleFile f;
    Load(f, dst.temp + dstTree.Unit(u)->children[s]->specialty->FileId);
    return f.Section.GetCount();
  };
  // The file's units 0 and 1 fill the target units 0 and 1. FillProject gives each specialty three
  // Section rows.
  EXPECT_EQ(bills(0, 0), 3);
  EXPECT_EQ(bills(0, 1), 0);  // the unit of the file has one specialty only
  EXPECT_EQ(bills(1, 0), 3);
  EXPECT_EQ(bills(1, 1), 0);
  // The file's third unit has no node: named, not passed over.
  EXPECT_EQ(im.Warning(), "单位工程“单位2”：工程中没有对应的单位工程");
}

TEST_F(InterchangeRoundTrip, SpecialtiesTheUnitHasNoNodeForAreNamed) {
  ASSERT_TRUE(LibraryBuilt()) << "no XchgIO.Dll in " << kBin;
  TProjectTree srcTree = MakeTree(src.temp, 1, 2);
  FillProject(src.temp, srcTree);
  const std::string file = src.root + "two.xml";
  TExteriorExport ex(srcTree, "P", file, EnvOf(src), false, false);
  ASSERT_TRUE(ex.Execute()) << ex.LastError();

  TProjectTree dstTree = MakeTree(dst.temp, 1, 1);
  TImportExterior im(file, "P", dstTree, EnvOf(dst), ImportEnvOf(dst, &log));
  ASSERT_TRUE(im.Execute()) << im.LastError() << log;
  // The warning names the file's unit, kHostileName, and its second specialty "专业0-1", which the
  // target unit has no node for.
  EXPECT_EQ(im.Warning(), std::string("专业工程“") + kHostileName +
                              "/专业0-1”：工程的单位工程中没有对应的专业工程");
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

TEST_F(InterchangeRoundTrip, ExportWhoseProjectFileIsMissingFailsAndLeavesTheOldFile) {
  ASSERT_TRUE(LibraryBuilt()) << "no XchgIO.Dll in " << kBin;  // the build makes it first
  TProjectTree tree = MakeTree(src.temp, 1, 1);
  FillProject(src.temp, tree);
  fs::remove(src.temp + tree.Unit(0)->children[0]->specialty->FileId);  // at neither place
  const std::string file = src.root + "old.xml";
  { std::ofstream(file) << "old"; }
  // The target file already exists with the content "old".
  TExteriorExport ex(tree, "P", file, EnvOf(src), false, false);
  EXPECT_FALSE(ex.Execute());
  // The failure text comes through as the underlying library worded it.
  EXPECT_NE(ex.LastError().find("does not exist"), std::string::npos) << ex.LastError();
  // The failed export left the earlier file in place.
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

}  // namespace
}  // namespace tl::test
