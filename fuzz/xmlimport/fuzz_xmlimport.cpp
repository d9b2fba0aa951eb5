// Feeds arbitrary bytes as a standard-interface XML file to the XML import into a small
// project (one unit, one specialty, every table and column of the import switched on): any
// input must end in an import or a clean failure, never a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/import/xml_importer.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  tl::SerializerRegistry registry;
  std::string dir;
  Fixture() {
    tl::RegisterStdXmlClasses(registry);
    tl::RegisterShiftCodeClasses(registry);
    dir = tl::fuzz::ScratchPath("import");
    fs::create_directories(dir + "/app");
    const std::pair<tl::ColumnConfigLevel, int> levels[] = {{tl::ColumnConfigLevel::Specialty, 16},
                                                            {tl::ColumnConfigLevel::Monomial, 7},
                                                            {tl::ColumnConfigLevel::Project, 14}};
    for (auto [level, tables] : levels) {
      tl::TfoConfigs cfg;
      for (int t = 0; t < tables; ++t) {
        auto* table = static_cast<tl::TfoTable*>(cfg.AddNew());
        table->Active = table->ZBActive = table->TBActive = true;
        for (int i = 0; i < 40; ++i) {
          auto* col = static_cast<tl::TfoColumn*>(table->AddNew());
          col->ztVisible = col->ttVisible = true;
        }
      }
      tl::WriteColumnConfigs(dir + "/app", level, cfg, nullptr);
    }
  }
};

Fixture& Fix() {
  static Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = Fix();
  const std::string work = f.dir + "/";
  tl::TLHProjectFile().CreateNew(work + "Temp.ids");
  tl::TLHMonomialFile().CreateNew(work + "U0");
  tl::TLHSingleFile().CreateNew(work + "U0S0");
  if (!tl::fuzz::WriteScratchFile("import/in.xml",
                                  std::string_view(reinterpret_cast<const char*>(data), size)))
    return 0;
  tl::TImportTree tree;
  tree.ProjectStem = "P";
  tree.Units.push_back({"U0", {{1, "U0S0"}}});
  tl::TImportEnv env;
  env.ProgramFolder = f.dir + "/app";
  env.Settings.TenderSide = (size & 1) == 0;
  tl::TXMLImporter importer(f.registry, tree, {work, work, f.dir + "/app"}, "P", work + "in.xml",
                            env);
  importer.Execute();
  return 0;
}
