#include "tenderloom/interchange/import_exterior.h"

#include <cstdlib>
#include <filesystem>

#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/import/level_names.h"
#include "tenderloom/import/xml_importer.h"
#include "tenderloom/interchange/exterior_reader.h"
#include "tenderloom/interchange/exterior_source.h"
#include "tenderloom/interchange/exterior_tables.h"
#include "tenderloom/interchange/interchange_preflight.h"
#include "tenderloom/shell/app_settings.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// The engine asks its source for the row total (which makes the source fill its tables) only
// through OnTotal: both callbacks are always set, with or without a progress form.
void Wire(TImportLevel& importer, IProgress* form) {
  importer.OnProgress = [form] {
    if (form) form->Step(1);
  };
  importer.OnTotal = [form](int32_t total) {
    if (form) form->SetTotal(total);
  };
}

}  // namespace

TImportExterior::TImportExterior(std::string FileName, std::string ProjectFolder,
                                 const TProjectTree& TreeList, TExteriorEnv env,
                                 TImportEnv importEnv)
    : fileName_(std::move(FileName)),
      projectFolder_(std::move(ProjectFolder)),
      tree_(TreeList),
      env_(std::move(env)),
      importEnv_(std::move(importEnv)) {}

namespace {

// A file the library's parser refused is said to be damaged, with the line when the parser
// named one; its own words go to the log only.
std::string ForTheUser(const std::string& message) {
  if (message.rfind("XML parse error", 0) != 0) return message;
  const size_t at = message.rfind("(line ");
  int line = 0;
  if (at != std::string::npos) line = std::atoi(message.c_str() + at + 6);
  return line > 0 ? "文件已损坏：第" + std::to_string(line) +
                        "行的XML格式有误（文件不完整或内容有误），不能导入。"
                  : std::string("文件是空的或不是XML文件，不能导入。");
}

}  // namespace

bool TImportExterior::Fail(const std::string& message) {
  lastError_ = ForTheUser(message);
  if (env_.Log) env_.Log("导入标准接口数据：" + message);
  return false;
}

std::unique_ptr<IProgress> TImportExterior::Progress(const std::string& caption) const {
  return env_.MakeProgress ? env_.MakeProgress(caption) : nullptr;
}

bool TImportExterior::Execute() {
  lastError_.clear();
  warning_.clear();
  failedParts_.clear();
  paired_.clear();
  withoutBidder_ = false;
  report_->Lines.clear();
  bool ok = false;
  try {
    ok = Run();
  } catch (const std::exception& e) {
    Exterior = nullptr;
    ok = Fail(e.what());
  }
  DeleteIOTempFile(env_.AppPath);
  return ok;
}

bool TImportExterior::Run() {
  importBySingle_ = ReadImportBySingle(env_.AppPath);
  const TProjectTree::Node* focused = tree_.focused;
  if (importBySingle_ && !(focused && focused->level == 2 && focused->specialty))
    return Fail("请先在工程树中选中要导入的专业工程");
  // The configurations first: a refusal half-way would leave the upper levels imported.
  const std::string problem =
      importBySingle_ ? ColumnConfigProblem(importEnv_.ProgramFolder, ColumnConfigLevel::Specialty,
                                            importEnv_.Classes)
                      : ColumnConfigsProblem(importEnv_.ProgramFolder, importEnv_.Classes);
  if (!problem.empty()) return Fail(problem);

  const std::optional<std::string> path = FindXchgIOLibrary(env_.LibraryFolder);
  if (!path) return Fail(MissingLibraryText(kXchgIOLibraryName, env_.LibraryFolder));
  DynLib lib;  // declared first: unloaded after every reference below is released
  if (!lib.Load(*path)) return Fail(lib.error());
  auto exterior = reinterpret_cast<TXchgExteriorFn>(lib.Symbol(kXchgExteriorName));
  if (!exterior) return Fail(lib.error());

  struct Release {
    IPtr<I_Exterior_1_0>& ref;
    ~Release() { ref = nullptr; }
  } release{Exterior};

  {
    IPtr<IDataPublish> publisher = MakeInterfaced<IDataPublish, TDataPublish>(
        tree_, projectFolder_, env_.Folders, importBySingle_, report_);
    std::unique_ptr<IProgress> form = Progress("正在处理数据,请耐心等待......");
    if (form) {
      form->SetTotal(100);
      form->Step(50);
    }
    TXchgOptions options;
    options.AppPath = env_.AppPath.c_str();
    options.TempRoot = env_.TempRoot.empty() ? nullptr : env_.TempRoot.c_str();
    char message[2048] = {};
    IInterface* raw = nullptr;
    const int32_t rc = exterior(&raw, publisher.get(), fileName_.c_str(), &options, message,
                                int32_t(sizeof message));
    IPtr<IInterface> reader = IPtr<IInterface>::Adopt(raw);
    if (form) form->Step(50);
    if (rc != kXchgOk || !reader) {
      // The library's refusal of another structure says no more than that: the file's own
      // structure is named, with the way out.
      if (rc == kXchgRefused && std::string(message) == "结构不匹配")
        return Fail(StructureMismatchText(fileName_, importBySingle_,
                                          focused ? SpecialtyCaption(*focused) : std::string()));
      return Fail(message[0] ? std::string(message) : "XchgIO Exterior gave no reader");
    }
    Exterior = reader.Query<I_Exterior_1_0>();
    if (!Exterior) return Fail("XchgIO Exterior gave no I_Exterior_1_0 reader");
    if (IPtr<I_ExteriorFile> file = reader.Query<I_ExteriorFile>())
      withoutBidder_ = file->WithoutBidder() != 0;
    // Rows the library's temporary database refused: missing from the import, shown as a warning.
    warning_ = message;
    if (!warning_.empty() && env_.Log) env_.Log("导入标准接口数据：" + warning_);
  }
  // The texts the provider found too long belong to the host's rows, not to the file.
  report_->Lines.clear();

  auto list = [this](TExteriorTableDef def, auto&& fill, const char* table) {
    MemTable t;
    CreateFieldsFromDefs(t, def);
    if (fill(&t) != kXchgOk)
      throw std::runtime_error(std::string("XchgIO ") + table + ": " +
                               ExteriorErrorText(*Exterior));
    return t;
  };
  auto intOf = [](const MemTable& t, size_t row, const char* field, int32_t none) {
    const Value& v = t.Get(row, t.FieldIndex(field));
    int64_t n = 0;
    return v.TryAsInt64(n) ? int32_t(n) : none;
  };
  auto handleOf = [&intOf](const MemTable& t, size_t row) { return intOf(t, row, "Handle", 0); };
  auto kindOf = [&intOf](const MemTable& t, size_t row) { return intOf(t, row, "lx", -1); };

  if (importBySingle_) {
    MemTable specs = list(
        exterior_tables::SingleList, [this](MemTable* t) { return Exterior->GetSingle(-1, t); },
        "Single");
    // The file's one specialty is always addressed by handle 1 under parent -1.
    if (!specs.Empty()) ImportSingle(*focused, -1, 1, kindOf(specs, 0));
    return true;
  }

  // A file the library took but that holds no project is refused before anything is written,
  // as the standard-interface import refuses it: importing it would say success for nothing.
  if (const std::string none = InterchangeProjectProblem(fileName_); !none.empty())
    return Fail(none);
  if (!ImportProject()) return Fail("整体工程导入失败");
  MemTable units = list(
      exterior_tables::MonomialList, [this](MemTable* t) { return Exterior->GetMonomial(t); },
      "Monomial");
  const TProjectTree::Node* root = tree_.Root();
  if (!root) return true;
  const size_t unitPairs = std::min(units.RowCount(), root->children.size());
  for (size_t u = 0; u < unitPairs; ++u) {
    const TProjectTree::Node& unitNode = *root->children[u];
    const int32_t unitHandle = handleOf(units, u);
    MemTable specs = list(
        exterior_tables::SingleList,
        [this, unitHandle](MemTable* t) { return Exterior->GetSingle(unitHandle, t); }, "Single");
    const size_t specPairs = std::min(specs.RowCount(), unitNode.children.size());
    for (size_t s = 0; s < specPairs; ++s)
      ImportSingle(*unitNode.children[s], unitHandle, handleOf(specs, s), kindOf(specs, s));
  }
  return true;
}

bool TImportExterior::ImportProject() {
  TImportProject importer(importEnv_);
  importer.Name = "整体工程";
  importer.SetFileName(env_.Folders.ProjectFile.empty()
                           ? (fs::path(env_.Folders.TempDir) / "Temp.ids").string()
                           : env_.Folders.ProjectFile);
  auto* source = new TExteriorProject(Exterior, report_);
  source->WithoutBidder = withoutBidder_;
  importer.Source = IPtr<IDataProject>(source);
  const std::string name = tree_.Root() ? tree_.Root()->text : std::string();
  std::unique_ptr<IProgress> form = Progress("正在导入【" + name + "】。。。");
  Wire(importer, form.get());
  const bool ok = importer.Execute();
  importer.Source = nullptr;
  return ok;
}

void TImportExterior::ImportSingle(const TProjectTree::Node& node, int32_t MonomialHandle,
                                   int32_t SingleHandle, int32_t fileKind) {
  if (node.level != 2 || !node.specialty) return;  // never read another record as a specialty's
  const TUnitAttri& spec = *node.specialty;
  paired_.push_back({&node, fileKind});
  if (!IsPlainFileName(spec.FileId)) {
    if (env_.Log)
      env_.Log("导入标准接口数据：专业工程【" + spec.SpecialtyName + "】的数据文件名\"" +
               spec.FileId + "\"不是文件名，未导入");
    return;
  }
  std::string file = (fs::path(env_.Folders.TempDir) / spec.FileId).string();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    file = (fs::path(env_.Folders.WorkDir) / projectFolder_ / spec.FileId).string();

  TImportSingle importer(spec.SpecialtyType, importEnv_);
  // What failed, was cut or removed is named as the user knows the specialty ("教学楼/建筑").
  importer.Name = SpecialtyCaption(node);
  importer.SetFileName(file);
  auto* source = new TExteriorSingle(MonomialHandle, SingleHandle, Exterior, report_);
  source->WithoutBidder = withoutBidder_;
  importer.Source = IPtr<IDataSingle>(source);
  std::unique_ptr<IProgress> form = Progress("正在导入【" + spec.SpecialtyName + "】......");
  Wire(importer, form.get());
  // A failing table is logged by the engine and named to the user; the import goes on with the
  // next specialty.
  if (!importer.Execute()) {
    const std::string& why = importer.LastError();
    failedParts_.push_back(why.empty() ? importer.Name + ":导入失败" : why);
  }
  importer.Source = nullptr;
}

}  // namespace tl
