// Exporting a large synthetic project as a standard-interface XML file, measured against
// `xmllint --noout` parsing the produced file in the same run.
//
// The project: 4 unit projects x 5 specialty projects, each specialty with 1,500 bill items
// (every item with 6 detail rows), 200 technical measures, 100 labour/material/machinery rows
// and a fee table; the whole project and each unit carry their own tables too.
//
// BM_ExportStdXml reports `x_xmllint`: its time per export divided by the time `xmllint --noout`
// needs for the file it wrote (best of three runs, timed with the same clock), and the file size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/exchange/xml_exporter.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each specialty gets 1,500 bill items, the first 200 of them reused as technical measures, and
// kRcj labour/material/machinery rows; the whole project's table holds five times kRcj.
constexpr int kUnits = 4, kSpecialties = 5, kBills = 1500, kMeasures = 200, kRcj = 100;

// Serializes `rows` into one section image keyed by R::kTable, pairing row i with texts[i], or ""
// once `texts` runs out (the default empty list gives every row ""). It then saves the image into
// `section` stamped with R::kVersion. Any failure aborts, since an export over missing data
// measures nothing.
template <class R>
void Put(tl::LHContainerBase& c, tl::TLHFile& section, const std::vector<R>& rows,
         const std::vector<std::string>& texts = {}) {
  tl::SectionWriter w(R::kTable);
  for (size_t i = 0; i < rows.size(); ++i) w.Add(rows[i], i < texts.size() ? texts[i] : "");
  std::string image = w.Finish();
  if (!c.SaveSectionWith(section, [&](tl::TLHFile& s) {
        s.Stream = image;
        s.Version = R::kVersion;
        return s.Save();
      }))
    std::abort();
}

// Thirteen columns, with only 5 to 7 (unitprice, Amount, SumPrice) Float; columns 3, 8, 9, 11 and
// 12 stay unset. Six rows; for r=0 the sum 10.6875 equals 85.5 x 0.125. The table is encoded as
// the detail packet carried by each bill item.
std::string Detail() {
  tl::MemTable t;
  const char* names[] = {"Code",     "Name", "aCode", "Spec", "unit", "unitprice", "Amount",
                         "SumPrice", "F8",   "F9",    "Type", "F11",  "F12"};
  for (int i = 0; i < 13; ++i)
    t.AddField(names[i], (i >= 5 && i <= 7) ? tl::FieldType::Float : tl::FieldType::String, 50);
  for (int r = 0; r < 6; ++r) {
    size_t row = t.Append();
    t.Set(row, 0, tl::Value(std::to_string(r + 1)));
    t.Set(row, 1, tl::Value("综合工日"));
    t.Set(row, 2, tl::Value("R00" + std::to_string(r)));
    t.Set(row, 4, tl::Value("工日"));
    t.Set(row, 5, tl::Value(85.5 + r));
    t.Set(row, 6, tl::Value(0.125 * (r + 1)));
    t.Set(row, 7, tl::Value(10.6875 * (r + 1)));
    t.Set(row, 10, tl::Value("1"));
  }
  return tl::EncodeDetailPacket(t);
}

// Each fee row has a fresh GUID and a numbered name; SumPrice rises by one per row.
std::vector<tl::FetchFeeRecord> Fees(int n) {
  std::vector<tl::FetchFeeRecord> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[size_t(i)].UniqueCode = tl::NewGUID();
    v[size_t(i)].Name = "费用" + std::to_string(i);
    v[size_t(i)].Expression = "RGF+CLF+JXF";
    v[size_t(i)].Fee = 3.41;
    v[size_t(i)].SumPrice = 123456.78 + i;
  }
  return v;
}

std::vector<tl::OOUnitRecord> Others(int n) {
  std::vector<tl::OOUnitRecord> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[size_t(i)].UniqueCode = tl::NewGUID();
    v[size_t(i)].Name = "其他项目" + std::to_string(i);
    v[size_t(i)].SumPrice = 1000.0 * i;
  }
  return v;
}

std::vector<tl::RCJUnitRecord> Rcj(int n) {
  std::vector<tl::RCJUnitRecord> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[size_t(i)].UniqueCode = tl::NewGUID();
    v[size_t(i)].Code = "C" + std::to_string(10000 + i);
    v[size_t(i)].Name = "普通硅酸盐水泥";
    v[size_t(i)].Spec = "P.O 42.5";
    v[size_t(i)]._Unit = "t";
    v[size_t(i)].Amount = 12.5;
    v[size_t(i)].UnitPrice = 420.0;
    v[size_t(i)].SumPrice = 5250.0;
    v[size_t(i)].iType = 2;
  }
  return v;
}

std::vector<tl::OrganiseMeasureRecord> Measures(int n) {
  std::vector<tl::OrganiseMeasureRecord> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[size_t(i)].UniqueCode = tl::NewGUID();
    v[size_t(i)].Name = "安全文明施工费";
    v[size_t(i)].Fee = 2.5;
    v[size_t(i)].SumPrice = 8800.0 + i;
  }
  return v;
}

// Set only inside Synthetic's initializer, so main can tell whether the project exists without
// calling Synthetic() and building it just to delete it.
bool g_built = false;  // whether the synthetic project was made (and needs removing)

struct Project {
  std::string root, temp, app, target;
  tl::XmlExportTree tree;
};

// Built once on first call and shared by all three benchmarks. It writes Temp.ids for the whole
// project, U<u>.ids for each unit and S<u>_<s>.ids for each specialty into `temp`, and records
// those ids in `tree`, which the exporter reads to find them.
const Project& Synthetic() {
  static const Project p = [] {
    Project q;
    g_built = true;
    q.root =
        (fs::temp_directory_path() / ("tl_bench_exporter_" + std::to_string(::getpid()))).string();
    // Clears anything left from an earlier run with the same process id.
    fs::remove_all(q.root);
    q.temp = q.root + "/temp";
    q.app = q.root + "/app";
    q.target = q.root + "/project.xml";
    fs::create_directories(q.temp);
    fs::create_directories(q.app);

    tl::TLHProjectFile whole;
    if (!whole.CreateNew(q.temp + "/Temp.ids")) std::abort();
    Put(whole, whole.ProjectInfo, Fees(20));
    Put(whole, whole.WorkPrjInfo, Fees(30));
    Put(whole, whole.Security, Measures(20));
    Put(whole, whole.AllMaterial, Rcj(kRcj * 5));
    whole.WriteDirectory();

    const std::string detail = Detail();
    std::vector<tl::FBFXRecord> bills(kBills);
    // Every bill item carries the same six-row detail packet, so each specialty holds 9,000 detail
    // rows.
    std::vector<std::string> texts(kBills, detail);
    for (int i = 0; i < kBills; ++i) {
      tl::FBFXRecord& b = bills[size_t(i)];
      b.UniqueCode = tl::NewGUID();
      b.Code = "0101010010" + std::to_string(10 + i % 90);
      b.Name = "挖一般土方";
      b.SpecialDiscription = "1.土壤类别：三类土\r\n2.挖土深度：2m以内\r\n3.弃土运距：5km";
      b._Unit = "m3";
      b.iType = 1;
      b.Amount = 1520.35;
      b.UnitPrice = 28.66;
      b.SumPrice = 43573.23;
      b.RGF = 12.1;
      b.CLF = 0.5;
      b.JXF = 10.2;
      b.GLF = 3.1;
      b.Profit = 2.76;
    }
    // The measures copy the first 200 bill records but are put without texts, so they carry no
    // detail packets.
    std::vector<tl::FBFXRecord> measures(bills.begin(), bills.begin() + kMeasures);

    q.tree.ProjectName = "综合楼工程";
    q.tree.ProjectId = tl::GUIDToString(tl::NewGUID());
    q.tree.Fingerprint = "BENCH";
    for (int u = 0; u < kUnits; ++u) {
      tl::XmlExportUnit unit;
      unit.UnitName = std::to_string(u + 1) + "#楼";
      unit.UnitId = "U" + std::to_string(u) + ".ids";
      tl::TLHMonomialFile mf;
      if (!mf.CreateNew(q.temp + "/" + unit.UnitId)) std::abort();
      Put(mf, mf.MFee, Fees(15));
      Put(mf, mf.MOther, Others(10));
      mf.WriteDirectory();
      for (int s = 0; s < kSpecialties; ++s) {
        tl::XmlExportSpecialty spec{"建筑工程" + std::to_string(s),
                                    "S" + std::to_string(u) + "_" + std::to_string(s) + ".ids"};
        tl::TLHSingleFile sf;
        if (!sf.CreateNew(q.temp + "/" + spec.FileId)) std::abort();
        Put(sf, sf.QF, Fees(25));
        Put(sf, sf.Section, bills, texts);
        Put(sf, sf.UnitMeasureTec, measures);
        Put(sf, sf.UnitC, Rcj(kRcj));
        Put(sf, sf.UnitOther, Others(10));
        sf.WriteDirectory();
        unit.Specialties.push_back(spec);
      }
      q.tree.Units.push_back(unit);
    }
    return q;
  }();
  return p;
}

// Runs xmllint three times through the shell and keeps the fastest run; shell start-up is inside
// each timing. A nonzero exit, which includes xmllint being absent, returns -1 at once.
double XmllintSeconds(const std::string& file) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    int rc = std::system(("xmllint --noout '" + file + "'").c_str());
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (rc != 0) return -1;
    best = std::min(best, s);
  }
  return best;
}

// Only the exporter's construction and Execute are timed; the registry is built once outside the
// loop. This benchmark also registers the shift-code classes, which BM_BuildModel does not.
void BM_ExportStdXml(benchmark::State& state) {
  const Project& p = Synthetic();
  tl::SerializerRegistry registry;
  tl::RegisterStdXmlClasses(registry);
  tl::RegisterShiftCodeClasses(registry);
  tl::XmlExportFolders folders{p.temp, p.root + "/work", p.app};
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    tl::TXMlExporter exporter(registry, p.tree, folders, "prj", p.target);
    benchmark::DoNotOptimize(exporter.Execute());
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  // Average per export; xmllint then parses the file the last iteration wrote. With 900 ms per
  // export and 300 ms for xmllint, x_xmllint is 3.0.
  const double perExport = total / double(state.iterations());
  const double lint = XmllintSeconds(p.target);
  // Catches the -1 returned by a failed xmllint run.
  if (lint <= 0) {
    state.SkipWithError("xmllint rejected the exported file (or is not installed)");
    return;
  }
  state.counters["x_xmllint"] = perExport / lint;
  state.counters["xmllint_ms"] = lint * 1000.0;
  state.counters["file_MB"] = double(fs::file_size(p.target)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportStdXml)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two halves of an export: reading the section files into the model, and writing the model.
void BM_BuildModel(benchmark::State& state) {
  const Project& p = Synthetic();
  tl::SerializerRegistry registry;
  tl::RegisterStdXmlClasses(registry);
  tl::XmlExportFolders folders{p.temp, p.root + "/work", p.app};
  for (auto _ : state) {
    tl::TXMlExporter exporter(registry, p.tree, folders, "prj", p.target);
    // A new exporter is made inside the loop each time, so its construction is timed together with
    // the model build.
    benchmark::DoNotOptimize(exporter.BuildProject());
  }
}
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteModel(benchmark::State& state) {
  const Project& p = Synthetic();
  tl::SerializerRegistry registry;
  tl::RegisterStdXmlClasses(registry);
  tl::XmlExportFolders folders{p.temp, p.root + "/work", p.app};
  // The model is built once before the loop, so each iteration times only serializing it into an
  // in-memory stream; no file is written.
  auto model = tl::TXMlExporter(registry, p.tree, folders, "prj", p.target).BuildProject();
  for (auto _ : state) {
    std::ostringstream out;
    tl::MakeStdXmlSerializer(registry, {})->Serialize(out, model.get());
    benchmark::DoNotOptimize(out.str().size());
  }
}
BENCHMARK(BM_WriteModel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// A hand-written main, so the synthetic folder can be removed after every benchmark has run, and
// only when one of them built it.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (g_built) fs::remove_all(Synthetic().root, ec);
  return 0;
}
