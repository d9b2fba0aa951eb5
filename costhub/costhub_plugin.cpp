/*
 * Builds the two project objects behind the exports: an XML budget or index document is read into
 * an entity tree through the library's class registry, and lookups then walk that tree.
 * Single-project lookups find top-level tables by case-insensitive tag, and GetResources also
 * installs a row filter on the table it returns. The budget-project object remembers its index
 * file's folder so that OpenNamed can open the named single-project documents only from inside it.
 * Each constructor stores its object as the root's Keeper, and entity handles count their
 * references on that Keeper.
 */
#include "costhub/costhub_plugin.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "costhub/index_paths.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/exchange/qn_serializer.h"

namespace tl {

namespace {

// Only ASCII letters change; bytes of multi-byte UTF-8 characters stay as they are, so non-ASCII
// letters compare case-sensitively.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes an unreadable or missing path give false instead of throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Reads `fileName` into `root` when it is a file. A root element that names no class of ours
// leaves the tree empty; a damaged document throws and leaves it empty as well.
void LoadDocumentBytes(std::string& bytes, TQnEntityTable& root) {
  // The reader may have filled part of the tree before it throws, so the tree is cleared before
  // the error is passed on.
  try {
    TQnXMLSerializer(bytes, CostHubClasses()).ReadRoot(root);
  } catch (...) {
    root.Clear();
    throw;
  }
}

void LoadDocument(const std::string& fileName, TQnEntityTable& root) {
  // A missing path is not an error: the tree stays empty and nothing is thrown.
  if (!IsFile(fileName)) return;
  std::string bytes, error;
  // A read failure becomes a std::runtime_error carrying the reader's text, which OpenExport
  // copies into the caller's message.
  if (!ReadWholeFile(fileName, bytes, &error)) throw std::runtime_error(error);
  LoadDocumentBytes(bytes, root);
}

// The first direct child of `root` of class T whose Tag, lower-cased, equals the requested
// tag trimmed and lower-cased.
template <class T>
T* FindTable(TQnEntityTable& root, const std::string& tag) {
  // Only direct children are searched and the first match wins when tags repeat. The table's own
  // Tag is lower-cased but not trimmed.
  const std::string key = LowerAscii(TrimControlsAndSpaces(tag));
  for (int i = 0; i < root.Count(); ++i) {
    auto* t = dynamic_cast<T*>(root.Items(i));
    if (t && LowerAscii(t->GetValue("Tag").AsText()) == key) return t;
  }
  return nullptr;
}

}  // namespace

const ClassRegistry& CostHubClasses() {
  // A function-local static is built once, on first use.
  static const ClassRegistry registry = [] {
    ClassRegistry r;
    RegisterBudgetClasses(r);
    return r;
  }();
  return registry;
}

// ---- single project --------------------------------------------------------------------------

TSingleProjectImpl::TSingleProjectImpl() : Project(std::make_unique<TSingleProject>()) {
  // The ISingleProject face becomes the keeper, so every entity handle of this tree counts its
  // references on this object.
  Project->Keeper = static_cast<ISingleProject*>(this);
}

TSingleProjectImpl::~TSingleProjectImpl() = default;

void TSingleProjectImpl::Load(const std::string& fileName) {
  LoadDocument(fileName, *Project);
}

void TSingleProjectImpl::LoadBytes(std::string bytes) {
  LoadDocumentBytes(bytes, *Project);
}

void TSingleProjectImpl::GetValue(const std::string& name, Value& out) {
  // The qualified call reads the root's own property through TQnEntity, bypassing any override in
  // derived classes.
  out = Project->TQnEntity::GetValue(name);
}

void TSingleProjectImpl::GetProjectInfo(IPtr<IQnEntityTable>& out) {
  out.reset(Project->ProjectInfo ? static_cast<IGCXXTable*>(Project->ProjectInfo) : nullptr);
}

void TSingleProjectImpl::GetQFB(const std::string& tag, IPtr<IQFBTable>& out) {
  TQFB* t = FindTable<TQFB>(*Project, tag);
  out.reset(t ? static_cast<IQFBTable*>(t) : nullptr);
}

void TSingleProjectImpl::GetFLB(const std::string& tag, IPtr<IQnEntityTable>& out) {
  TFLB* t = FindTable<TFLB>(*Project, tag);
  out.reset(t ? static_cast<IFLBTable*>(t) : nullptr);
}

void TSingleProjectImpl::GetResources(const std::string& tag, uint8_t kind,
                                      IPtr<IResourceTable>& out) {
  // The output is reset first, so an unknown tag gives null.
  out.reset();
  TResource* t = FindTable<TResource>(*Project, tag);
  if (!t) return;
  t->Kind = kind;
  // Builds a predicate that accepts resource items whose InternalNodeType is in the list. Other
  // entities are rejected, but the cursor still visits their children.
  auto rawIs = [](std::initializer_list<int> kinds) {
    std::vector<int> accepted(kinds);
    return [accepted](const TQnEntity& e) {
      auto* r = dynamic_cast<const TResourceItem*>(&e);
      return r &&
             std::find(accepted.begin(), accepted.end(), r->InternalNodeType) != accepted.end();
    };
  };
  switch (kind) {
    case 1:
      t->SetFilter(rawIs({1}));
      break;
    case 2:
      // Kind 2 accepts node types 2 and 11 together.
      t->SetFilter(rawIs({2, 11}));
      break;
    case 3:
      t->SetFilter(rawIs({3}));
      break;
    case 4:
      t->SetFilter(rawIs({4}));
      break;
    case 5:
      t->SetFilter(rawIs({5}));
      break;
    case 6:
      // Kind 6 selects by the sfzg flag instead of by node type.
      t->SetFilter([](const TQnEntity& e) {
        auto* r = dynamic_cast<const TResourceItem*>(&e);
        return r && r->sfzg == 1;
      });
      break;
    case 11:
      t->SetFilter(rawIs({11}));
      break;
    case 12:
      t->SetFilter(rawIs({12}));
      break;
    default:
      break;  // the filter stays as it is
  }
  // Every caller gets this same table object, so the filter set here applies to everyone moving
  // its cursor.
  out.reset(static_cast<IResourceTable*>(t));
}

void TSingleProjectImpl::GetAllResources(const std::string& tag, IPtr<IResourceTable>& out) {
  // With kind 0 the table keeps whatever filter an earlier GetResources call on the same table
  // installed.
  GetResources(tag, 0, out);
}

void TSingleProjectImpl::GetResourceItem(int32_t id, IPtr<IResourceItem>& out) {
  out.reset();
  TResource* t = Project->Resources;
  // Ids start at 1 and only direct children of Resources are examined. The scan starts at position
  // id-1 (id 5 starts at index 4) and gives null when no item there or later carries that id.
  if (!t || id < 1 || id > t->Count()) return;
  for (int i = id - 1; i < t->Count(); ++i) {
    auto* r = dynamic_cast<TResourceItem*>(t->Items(i));
    if (r && r->id == static_cast<uint32_t>(id)) {
      out.reset(static_cast<IResourceItem*>(r));
      return;
    }
  }
}

void TSingleProjectImpl::GetQD(const std::string& tag, IPtr<IQDTable>& out) {
  TQD* t = FindTable<TQD>(*Project, tag);
  out.reset(t ? static_cast<IQDTable*>(t) : nullptr);
}

int32_t TSingleProjectImpl::GetFeeValue(IQnEntity* entity, const std::string& feeKey,
                                        double& value) {
  // The value is zeroed first, so a missing fee list and an unmatched key both give S_OK with 0.
  value = 0;
  TProjectProperty* prop = Project->Property;
  if (!prop || !prop->Fees) return S_OK;
  std::string name;
  for (int i = 0; i < prop->Fees->Count(); ++i) {
    auto* fee = dynamic_cast<TFee*>(prop->Fees->Items(i));
    // feeKey is compared as passed, so a key holding upper-case ASCII letters matches no fee.
    if (fee && LowerAscii(fee->DisplayName) == feeKey) {
      name = TrimControlsAndSpaces(fee->Name);
      break;
    }
  }
  // A matching fee whose Name trims to empty also gives S_OK with 0.
  if (name.empty()) return S_OK;
  if (!entity) return E_FAIL;
  try {
    Value v;
    entity->GetValue(name, v);
    double d = 0;
    // A value that cannot be read as a number gives E_FAIL and leaves `value` at 0.
    if (!v.TryAsDouble(d)) return E_FAIL;
    value = d;
    return S_OK;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

// ---- budget project --------------------------------------------------------------------------

TBudgetProjectImpl::TBudgetProjectImpl() : Project(std::make_unique<TBudgetProject>()) {
  Project->Keeper = static_cast<IBudgetProject*>(this);
}

TBudgetProjectImpl::~TBudgetProjectImpl() = default;

void TBudgetProjectImpl::Load(const std::string& fileName) {
  // When the file is absent, Folder stays empty. ConfinedIndexPath then returns the empty text, so
  // both named documents report their missing message.
  if (!IsFile(fileName)) return;
  Folder = std::filesystem::path(fileName).parent_path().string();
  // Example: "index.xml" has an empty parent path, so Folder becomes "./".
  if (Folder.empty()) Folder = ".";
  Folder += '/';
  LoadDocument(fileName, *Project);
}

void TBudgetProjectImpl::LoadBytes(std::string bytes) {
  LoadDocumentBytes(bytes, *Project);
}

void TBudgetProjectImpl::OpenNamed(const std::string& name, const char* missing,
                                   IPtr<ISingleProject>& out) {
  out.reset();
  // The path is empty when the name leaves Folder, and IsFile rejects the empty text, so that case
  // also takes the missing branch.
  const std::string path = ConfinedIndexPath(Folder, name);
  if (!IsFile(path)) {
    Message = missing;
    return;
  }
  // The child document gets its own object and keeper, so handles into it do not count on this
  // index object.
  IPtr<ISingleProject> doc = MakeInterfaced<ISingleProject, TSingleProjectImpl>();
  try {
    static_cast<TSingleProjectImpl*>(doc.get())->Load(path);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    Message = e.what();
    return;
  }
  out = doc;
}

void TBudgetProjectImpl::GetBudgetDataProject(IPtr<ISingleProject>& out) {
  OpenNamed(Project->BudgetData, "未找到整体数据文件", out);
}

void TBudgetProjectImpl::GetTechMeasureProject(IPtr<ISingleProject>& out) {
  OpenNamed(Project->TechMeasure, "未找到整体技术措施文件", out);
}

void TBudgetProjectImpl::GetItem(int32_t index, IPtr<IBudgetItem>& out) {
  out.reset();
  int32_t n = 0;
  // Moves the index root's shared cursor and counts only budget items in pre-order, under the
  // root's filter. Index 1 is the first item; 0 or a negative index gives null. The cursor stays
  // on the match, or past the end.
  for (Project->First(); !Project->Eof(); Project->Next()) {
    if (auto* item = dynamic_cast<TBudgetItem*>(Project->CurrentEntity()); item && ++n == index) {
      out.reset(static_cast<IBudgetItem*>(item));
      return;
    }
  }
}

// Pre-order reaches nested groups too, so they are numbered along with top-level ones.
void TBudgetProjectImpl::GetGroup(int32_t index, IPtr<IBudgetGroup>& out) {
  out.reset();
  int32_t n = 0;
  for (Project->First(); !Project->Eof(); Project->Next()) {
    if (auto* group = dynamic_cast<TBudgetGroup*>(Project->CurrentEntity());
        group && ++n == index) {
      out.reset(static_cast<IBudgetGroup*>(group));
      return;
    }
  }
}

}  // namespace tl
