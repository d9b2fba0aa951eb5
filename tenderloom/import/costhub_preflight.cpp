// The pre-flight checks of the cost product's files: the index of a bid file and what its
// documents hold, read through the budget-data library before the import changes anything.
#include "tenderloom/import/costhub_preflight.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "costhub/costhub_intf.h"
#include "costhub/index_paths.h"
#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/import/costhub_internal.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace tl {

namespace fs = std::filesystem;

using costhub_internal::EntityText;
using costhub_internal::WithSlash;

namespace {

constexpr const char* kNothingToImport = "文件中没有可导入的数据，工程没有改动。";
constexpr const char* kUnchanged = "工程没有改动。";

// The library with both exports, loaded for one check.
struct TBudgetLibrary {
  DynLib lib;
  TGetBudgetProjectImpl openIndex = nullptr;
  TGetSingleProjectImpl openSingle = nullptr;

  bool Load(const TCostHubEnv& env, std::string* error) {
    const std::string path =
        env.LibraryPath.empty() ? LibraryPathInBinaryDir(kCostHubLibraryName) : env.LibraryPath;
    if (lib.Load(path)) {
      openIndex = reinterpret_cast<TGetBudgetProjectImpl>(lib.Symbol("GetBudgetProjectImpl"));
      openSingle = reinterpret_cast<TGetSingleProjectImpl>(lib.Symbol("GetSingleProjectImpl"));
    }
    if (openIndex && openSingle) return true;
    if (error) *error = lib.error();
    return false;
  }
};

enum class TDocLevel { Single, Monomial, Project, Tech };

// Whether any table the level imports holds a row (empty tables count as none).
bool HoldsRows(ISingleProject& doc, TDocLevel level) {
  auto qfb = [&doc](const char* tag) {
    IPtr<IQFBTable> t;
    doc.GetQFB(tag, t);
    return t && t->GetCount() > 0;
  };
  auto qd = [&doc](const char* tag) {
    IPtr<IQDTable> t;
    doc.GetQD(tag, t);
    return t && t->GetCount() > 0;
  };
  // Kind 0 leaves a resource table's filter as it is; its direct children are its rows.
  auto res = [&doc](const char* tag) {
    IPtr<IResourceTable> t;
    doc.GetAllResources(tag, t);
    return t && t->GetCount() > 0;
  };
  auto any = [&](std::initializer_list<const char*> tags) {
    return std::any_of(tags.begin(), tags.end(), qfb);
  };
  switch (level) {
    case TDocLevel::Single:
      return qd("FBFX") || qd("CSXM") || res("GLHZ") || res("CustomGLHZ") ||
             any({"HZFX", "ZZCS", "QTXM", "LXXM", "ZLJE", "ZYZGJ", "JRG", "CBFW"});
    case TDocLevel::Monomial:
      return any({"XMHZ", "QTXM", "CLZG", "ZLJE", "JRG", "CBFW", "ZGJ"});
    case TDocLevel::Project: {
      IPtr<IQnEntityTable> info;
      doc.GetProjectInfo(info);
      return (info && info->GetCount() > 0) || res("GLHZ") || res("CustomGLHZ") ||
             any({"ZTHZ", "ZTZZ", "ZTCS", "DWGCF_ZHSG", "ZTWM", "ZTHJ", "ZTLS", "ZTQTXM", "ZTLX"});
    }
    case TDocLevel::Tech:
      return qd("CSXM");
  }
  return false;
}

// Opens one document as the level source would (a package is unpacked into `unpackDir`).
IPtr<ISingleProject> OpenDocument(const TBudgetLibrary& lib, const TCostHubEnv& env,
                                  const std::string& path, std::string* problem,
                                  bool* notUnpacked = nullptr, bool* notWritten = nullptr) {
  try {
    const std::string data = PrepareCostHubFile(path, env);
    ISingleProject* raw = nullptr;
    char message[1024] = {0};
    if (lib.openSingle(&raw, data.c_str(), message, sizeof message) != S_OK || !raw) {
      *problem = message[0] ? message : "budget document could not be read";
      return nullptr;
    }
    return IPtr<ISingleProject>::Adopt(raw);
  } catch (const ECostHubUnpack& e) {
    *problem = e.what();
    if (notUnpacked) *notUnpacked = true;
    if (notWritten) *notWritten = dynamic_cast<const ECostHubNotWritten*>(&e) != nullptr;
    return nullptr;
  } catch (const std::exception& e) {
    *problem = e.what();
    return nullptr;
  }
}

// The document's specialty kind (Zy); 0 when it is not a number.
int32_t DocumentKind(ISingleProject& doc) {
  Value zy;
  doc.GetValue("Zy", zy);
  int64_t k = 0;
  return zy.TryAsInt64(k) && k >= INT32_MIN && k <= INT32_MAX ? int32_t(k) : 0;
}

TBudgetDocument ReadDocument(const TBudgetLibrary& lib, const TCostHubEnv& env,
                             const std::string& folder, const std::string& named, TDocLevel level) {
  TBudgetDocument d;
  d.Named = named;
  if (named.empty()) return d;
  d.State = TBudgetDocState::Missing;
  const std::string path = ConfinedIndexPath(folder, named);
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return d;
  IPtr<ISingleProject> doc =
      OpenDocument(lib, env, path, &d.Problem, &d.NotUnpacked, &d.NotWritten);
  if (!doc) {
    d.State = TBudgetDocState::Unreadable;
    return d;
  }
  d.Kind = DocumentKind(*doc);
  d.State = HoldsRows(*doc, level) ? TBudgetDocState::Carried : TBudgetDocState::Empty;
  return d;
}

// "预算文件“s1.xml”（专业工程“土建”）不存在。" and the like; empty for a document that is fine.
std::string DocumentLine(const TBudgetDocument& d, const std::string& what) {
  const std::string head = "预算文件“" + d.Named + "”" + (what.empty() ? "" : "（" + what + "）");
  switch (d.State) {
    case TBudgetDocState::Missing:
      return head + "不存在。";
    case TBudgetDocState::Unreadable:
      return d.NotUnpacked ? head + "不能读取：" + d.Problem : head + "已损坏，无法读取。";
    case TBudgetDocState::Empty:
      return head + "中没有数据。";
    default:
      return {};
  }
}

bool Broken(const TBudgetDocument& d) {
  return d.State == TBudgetDocState::Missing || d.State == TBudgetDocState::Unreadable;
}

}  // namespace

std::optional<TBudgetIndex> ReadBudgetIndex(const std::string& folder, const TCostHubEnv& env,
                                            std::string* error) {
  TBudgetLibrary lib;  // declared first: unloaded after every interface below
  if (!lib.Load(env, error)) return std::nullopt;
  TCostHubUnpackFolder unpack(env.WorkDir);
  TCostHubEnv docEnv = env;
  unpack.UseFor(docEnv);
  docEnv.ShowMessage = nullptr;

  TBudgetIndex out;
  out.Folder = WithSlash(folder);
  IBudgetProject* raw = nullptr;
  char message[1024] = {0};
  if (lib.openIndex(&raw, (out.Folder + "index.xml").c_str(), message, sizeof message) != S_OK ||
      !raw) {
    if (error) *error = message[0] ? message : "index.xml could not be read";
    return std::nullopt;
  }
  IPtr<IBudgetProject> index = IPtr<IBudgetProject>::Adopt(raw);
  index->GetName(out.Name);
  std::string data, tech;
  index->GetBudgetData(data);
  index->GetTechMeasure(tech);
  out.Whole = ReadDocument(lib, docEnv, out.Folder, data, TDocLevel::Project);
  out.Tech = ReadDocument(lib, docEnv, out.Folder, tech, TDocLevel::Tech);

  // A document is read once, however often the index names it.
  std::vector<std::pair<std::string, TBudgetDocument>> read;
  auto item = [&](IQnEntity& e) {
    const std::string named = EntityText(e, "BudgetData");
    for (const auto& [name, doc] : read)
      if (name == named) return TBudgetIndexEntry{EntityText(e, "Name"), doc};
    TBudgetDocument doc = ReadDocument(lib, docEnv, out.Folder, named, TDocLevel::Single);
    read.emplace_back(named, doc);
    return TBudgetIndexEntry{EntityText(e, "Name"), doc};
  };
  std::vector<const IBudgetItem*> items;  // as the import pairs them, for their groups below
  for (int32_t n = 1;; ++n) {
    IPtr<IBudgetItem> it;
    index->GetItem(n, it);
    if (!it) break;
    items.push_back(it.get());
    out.Items.push_back(item(*it));
  }
  std::map<const IBudgetItem*, std::string> groupOf;
  for (int32_t n = 1;; ++n) {
    IPtr<IBudgetGroup> group;
    index->GetGroup(n, group);
    if (!group) break;
    TBudgetIndexEntry g{EntityText(*group, "Name"), {}};
    g.Doc = ReadDocument(lib, docEnv, out.Folder, EntityText(*group, "BudgetData"),
                         TDocLevel::Monomial);
    out.Tree.push_back({true, g.Name, 0, g.Doc.State});
    for (int32_t i = 0; i < group->GetCount(); ++i) {
      IPtr<IQnEntity> child;
      group->GetItem(i, child);
      IPtr<IBudgetItem> it = child ? child.Query<IBudgetItem>() : nullptr;
      if (!it) continue;
      groupOf.emplace(it.get(), g.Name);
      const TBudgetIndexEntry e = item(*child);
      out.Tree.push_back({false, e.Name, e.Doc.Kind, e.Doc.State});
    }
    out.Groups.push_back(std::move(g));
  }
  for (size_t i = 0; i < items.size(); ++i)
    if (const auto g = groupOf.find(items[i]); g != groupOf.end()) out.Items[i].Group = g->second;
  return out;
}

std::string BudgetIndexProblem(const TBudgetIndex& index) {
  if (index.Groups.empty())
    return std::string(kNothingToImport) + "\n文件的工程索引中没有单位工程。";
  return {};
}

std::string BudgetProjectProblem(const TBudgetIndex& index, const TImportTree* tree) {
  if (std::string no = BudgetIndexProblem(index); !no.empty()) return no;

  // The entries the import pairs with the tree: after a rebuild every item of the tree rows
  // (and every group); else as many as the tree has specialty and unit projects.
  size_t items = 0, groups = index.Groups.size();
  if (tree) {
    for (const TImportTreeUnit& u : tree->Units) items += u.Specialties.size();
    groups = std::min(groups, tree->Units.size());
  } else {
    items = size_t(std::count_if(index.Tree.begin(), index.Tree.end(),
                                 [](const TBudgetTreeRow& r) { return !r.unit; }));
  }
  items = std::min(items, index.Items.size());

  std::vector<std::string> broken, empty;
  std::string notWritten;  // the first document the work folder did not take: not the file's
  bool carried = false;
  // `counts`: whether rows of this document are reason enough to import. A rebuild throws every
  // specialty project away, so there only the specialties' own rows are.
  auto look = [&](const TBudgetDocument& d, const std::string& what, bool counts) {
    if (counts && d.State == TBudgetDocState::Carried) carried = true;
    if (d.NotWritten && notWritten.empty()) notWritten = d.Problem;
    const std::string line = DocumentLine(d, what);
    if (line.empty()) return;
    (Broken(d) ? broken : empty).push_back(line);
  };
  look(index.Whole, "整体工程", tree != nullptr);
  look(index.Tech, "整体技术措施", tree != nullptr);
  for (size_t i = 0; i < items; ++i)
    look(index.Items[i].Doc, "专业工程“" + index.Items[i].Name + "”", true);
  for (size_t i = 0; i < groups; ++i)
    look(index.Groups[i].Doc, "单位工程“" + index.Groups[i].Name + "”", tree != nullptr);

  // A sound file the computer could not unpack is not called incomplete or empty.
  if (!notWritten.empty()) return notWritten + "\n" + kUnchanged;
  auto lines = [](const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& l : v) out += "\n" + l;
    return out;
  };
  if (!carried) {
    std::string why = lines(broken) + lines(empty);
    if (why.empty()) why = "\n工程中没有与文件的单位工程、专业工程对应的节点。";
    return kNothingToImport + why;
  }
  if (!tree) {
    // A rebuild makes a specialty project of the kind its document gives: one the program does
    // not know would be a specialty without columns, its rows empty (and, left out, would pair
    // the items after it with the wrong specialties). A document that is missing or can't be
    // read is said below; one without data and without a kind only when nothing comes in.
    for (const TBudgetTreeRow& r : index.Tree)
      if (!r.unit && !IsKnownSpecialtyKind(r.lx) && r.doc != TBudgetDocState::Missing &&
          r.doc != TBudgetDocState::Unreadable)
        return UnknownSpecialtyKindText(r.lx) + "\n专业工程：" + r.mc + "\n" + kUnchanged;
  }
  if (!broken.empty()) return std::string("文件不完整，工程没有改动。") + lines(broken);
  return {};
}

std::string BudgetDocumentProblem(const std::string& file, const TCostHubEnv& env,
                                  bool wholeProject, int32_t* kind) {
  if (kind) *kind = 0;
  TBudgetLibrary lib;
  if (!lib.Load(env, nullptr)) return {};  // the import says the library is missing
  TCostHubUnpackFolder unpack(env.WorkDir);
  TCostHubEnv docEnv = env;
  unpack.UseFor(docEnv);
  std::string problem;
  IPtr<ISingleProject> doc = OpenDocument(lib, docEnv, file, &problem);
  if (!doc) return {};  // damaged or no document: the import says what is wrong with it
  if (kind) *kind = DocumentKind(*doc);
  if (HoldsRows(*doc, wholeProject ? TDocLevel::Project : TDocLevel::Single)) return {};
  return std::string(kNothingToImport) + "\n“" + fs::path(file).filename().string() +
         "”中没有数据。";
}

namespace {

struct TBillOfFile {
  int32_t bills = 0;     // bill items (kinds 8 and 9)
  std::string first;     // the first one's code and name
  bool matched = false;  // one of them matches a bill item of the project
  int32_t sameCode = 0;  // of those that match none, how many carry a code the bill has
  std::string firstSameCode;  // the first of them, code and name
};

// What the bid-side merge can match a bill item with: the GUIDs of every record, and (national
// standard) the codes of the bill items the tender left to the bidder.
struct TBillOfProject {
  std::set<std::string> guids;
  std::set<std::string> openCodes;
  std::set<std::string> codes;  // every bill item's: a file made from another tender file shares
                                // them, not the GUIDs
};

void CollectProject(TfoTableList& list, TBillOfProject& out) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    auto* d = dynamic_cast<TLHFBFXData*>(list.DataList().Items[size_t(i)].get());
    if (!d) continue;
    out.guids.insert(GUIDToString(d->Rec.UniqueCode));
    if (d->Rec.iType != 8 && d->Rec.iType != 9) continue;
    const std::string code = AsciiUpper(TrimControlsAndSpaces(d->Rec.Code));
    if (!code.empty()) out.codes.insert(code);
    if (d->Rec.FlagLock > 10) out.openCodes.insert(AsciiUpper(d->Rec.Code));
  }
}

void CollectFile(IPtr<ISourceReader> reader, const TBillOfProject& project, bool byCode,
                 TBillOfFile& out) {
  for (IPtr<ISourceReader> cur = std::move(reader); cur; cur = cur->Next()) {
    IPtr<IFBFXRow> r = cur.Query<IFBFXRow>();
    if (!r) continue;
    const int kind = r->GetiType();
    if (kind != 8 && kind != 9) continue;
    const std::string shown = TrimControlsAndSpaces(r->GetCode() + " " + r->GetName());
    if (out.bills++ == 0) out.first = shown;
    if (project.guids.count(GUIDToString(r->GetGUID())) ||
        (byCode && project.openCodes.count(AsciiUpper(r->GetCode())))) {
      out.matched = true;
    } else if (project.codes.count(AsciiUpper(TrimControlsAndSpaces(r->GetCode())))) {
      if (out.sameCode++ == 0) out.firstSameCode = shown;
    }
  }
}

// Why none of a specialty's bill items in the file met the bill. Codes the bill has, under other
// GUIDs: the file was priced on another tender file's bill, whose items only look like ours.
std::string BillsNotFoundText(const TBillOfFile& b) {
  const std::string n = std::to_string(b.bills);
  if (b.sameCode == 0) return "文件的" + n + "条清单在工程中都找不到（如“" + b.first + "”）。";
  const std::string same =
      b.sameCode == b.bills
          ? "文件的" + n + "条清单编码与工程相同"
          : "文件的" + n + "条清单中有" + std::to_string(b.sameCode) + "条编码与工程相同";
  return "清单标识与本工程不符：" + same + "（如“" + b.firstSameCode +
         "”），但标识不同，文件不是按本工程的招标文件编制的。"
         "请导入按本工程的招标文件编制的投标文件。";
}

// The bill of a specialty project as the bid-side merge meets it, read from its working file
// (else the saved project's); false when the file can't be read (the import says why).
bool ReadProjectBill(const TImportTreeSpecialty& node, const TImportFolders& folders,
                     const std::string& projectFolder, TBillOfProject& out) {
  if (!IsPlainFileName(node.FileId)) return false;
  std::string target = WithSlash(folders.TempDir) + node.FileId;
  std::error_code ec;
  if (!fs::is_regular_file(target, ec))
    target = WithSlash(folders.WorkDir) + projectFolder + "/" + node.FileId;
  TfoSingleFile file;
  file.SetFileName(target);
  if (!file.ReadHeader(nullptr) || !file.LoadTables()) return false;
  CollectProject(file.Section, out);
  CollectProject(file.UnitMeasureTec, out);
  return true;
}

constexpr const char* kPairingAdvice =
    "导入时文件的专业工程按顺序依次对应本工程的专业工程：请在造价枢纽中按本工程的顺序排列"
    "单位工程和专业工程，重新生成投标文件后再导入。";

}  // namespace

std::string BidPricesProblem(const TBudgetIndex& index, const TCostHubEnv& env,
                             const TImportTree& tree, const TImportFolders& folders,
                             const std::string& projectFolder, const TImportSettings& settings,
                             std::vector<std::string>* misplaced) {
  std::vector<const TImportTreeSpecialty*> specialties;
  std::map<const TImportTreeSpecialty*, std::string> unitOf;
  for (const TImportTreeUnit& u : tree.Units)
    for (const TImportTreeSpecialty& s : u.Specialties) {
      specialties.push_back(&s);
      unitOf[&s] = u.UnitName;
    }
  // "教学楼/建筑": where the pairing runs across units, the unit is what the user needs.
  auto withUnit = [&unitOf](const TImportTreeSpecialty& s) {
    const std::string& unit = unitOf[&s];
    return unit.empty() || s.Name.empty() ? s.Text : unit + "/" + s.Name;
  };
  TCostHubUnpackFolder unpack(env.WorkDir);
  TCostHubEnv docEnv = env;
  unpack.UseFor(docEnv);
  docEnv.ShowMessage = nullptr;

  // Each specialty project's bill, read once when first needed.
  std::map<size_t, std::optional<TBillOfProject>> bills;
  auto billOf = [&](size_t i) -> const TBillOfProject* {
    auto at = bills.find(i);
    if (at == bills.end()) {
      std::optional<TBillOfProject> b(std::in_place);
      if (!ReadProjectBill(*specialties[i], folders, projectFolder, *b)) b.reset();
      at = bills.emplace(i, std::move(b)).first;
    }
    return at->second ? &*at->second : nullptr;
  };

  std::vector<std::string> lines, pairing;
  bool matched = false;
  const size_t n = std::min(specialties.size(), index.Items.size());
  for (size_t i = 0; i < n; ++i) {
    const TBudgetIndexEntry& item = index.Items[i];
    if (item.Doc.State != TBudgetDocState::Carried) continue;
    const TBillOfProject* project = billOf(i);
    if (!project) continue;  // the import says why
    IPtr<IDataSingle> source;
    TBillOfFile found;
    try {
      source = MakeCostHubSingle(docEnv, ConfinedIndexPath(index.Folder, item.Doc.Named));
      CollectFile(source->GetFBFX(), *project, settings.National(), found);
      CollectFile(source->GetTec(), *project, settings.National(), found);
    } catch (const std::exception&) {
      continue;  // a document the readers refuse: the import says why
    }
    if (found.matched) {
      matched = true;
      continue;
    }
    if (found.bills == 0) continue;
    // Paired by position with a specialty project whose bill it does not meet: when it meets
    // another's, the order is the cause, and the user is told so rather than that the file was
    // made from another tender file.
    std::string owner;
    for (size_t j = 0; j < specialties.size() && owner.empty(); ++j) {
      const TBillOfProject* other = j == i ? nullptr : billOf(j);
      if (!other) continue;
      TBillOfFile there;
      try {
        CollectFile(source->GetFBFX(), *other, settings.National(), there);
        CollectFile(source->GetTec(), *other, settings.National(), there);
      } catch (const std::exception&) {
        break;
      }
      if (there.matched) owner = withUnit(*specialties[j]);
    }
    if (owner.empty()) {
      const std::string name = specialties[i]->Text.empty() ? item.Name : specialties[i]->Text;
      lines.push_back("“" + name + "”：" + BillsNotFoundText(found));
      continue;
    }
    pairing.push_back("文件的第" + std::to_string(i + 1) + "个专业工程“" +
                      (item.Group.empty() ? item.Name : item.Group + "/" + item.Name) +
                      "”按顺序对应本工程的“" + withUnit(*specialties[i]) + "”，但其清单是本工程“" +
                      owner + "”的（如“" + found.first + "”）");
  }
  if (matched) {
    // The import goes on: what it pairs wrongly is said with its result.
    if (misplaced && !pairing.empty()) {
      for (const std::string& l : pairing) misplaced->push_back(l + "，其报价未导入。");
      misplaced->push_back(kPairingAdvice);
    }
    return {};
  }
  if (lines.empty() && pairing.empty()) return {};
  std::string out = lines.empty() ? "文件中的专业工程与本工程的顺序不符，没有导入任何报价："
                                  : "文件中的清单与工程不符，没有导入任何报价：";
  for (const std::string& l : pairing) out += "\n" + l + "。";
  for (const std::string& l : lines) out += "\n" + l;
  if (!pairing.empty()) out += std::string("\n") + kPairingAdvice;
  return out + "\n" + kUnchanged;
}

}  // namespace tl
