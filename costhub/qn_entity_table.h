#pragma once
// TQnEntityTable: a complex entity that is also a cursor over all of its descendants (depth-first
// pre-order, children in list order), with an optional row filter. Every table and row container
// of the budget documents derives from it.
//
// The cursor is state of the table: everyone holding the table moves the same cursor. States:
// at the table (after construction, or after Prior/Last ran back to the start), on a row, past
// the end (null). The filter is judged per entity: a rejected container is skipped but its
// children are still visited.
//
// Reference counts of the library's entities are those of the object that owns their document
// (see TCostHubRoot): a handle keeps the whole document alive.
#include <cstdint>
#include <functional>
#include <string>

#include "costhub/costhub_intf.h"
#include "tenderloom/exchange/qn_entity.h"

namespace tl {

// Mixed into a document's root: the reference-counted object that owns the document. Entities
// whose Owner is such a root count their references on it.
class TCostHubRoot {
 public:
  virtual ~TCostHubRoot() = default;
  IInterface* Keeper = nullptr;
};

// The keeper of the document `entity` belongs to (null for an entity outside such a document).
IInterface* KeeperOf(const TQnEntity* entity);
int32_t KeeperAddRef(const TQnEntity* entity);
int32_t KeeperRelease(const TQnEntity* entity);

class TQnEntityTable : public TQnComplexEntity, public IQnEntityTable {
  TL_DECLARE_CLASS(TQnEntityTable)

 public:
  using TFilter = std::function<bool(const TQnEntity&)>;

  explicit TQnEntityTable(TQnEntity* owner = nullptr);

  TQnEntity* Root() const { return root_; }
  TQnEntity* CurrentEntity() const { return current_; }
  void SetFilter(TFilter filter) { filter_ = std::move(filter); }
  bool HasFilter() const { return static_cast<bool>(filter_); }

  virtual bool Accept(const TQnEntity& entity) const;

  // IQnEntityTable
  int32_t GetRecordCount() override;  // every descendant; filter and cursor play no part
  void GetCurrent(IPtr<IQnEntity>& out) override;
  bool Eof() override;  // past the end, or at a table that has rows
  bool Bof() override;  // at the table
  void Next() override;
  void Prior() override;
  void First() override;
  void Last() override;

  // The other interfaces, once for all base paths.
  using TQnComplexEntity::GetValue;
  using TQnComplexEntity::GetXML;
  using TQnComplexEntity::Parent;
  int32_t QueryInterface(const TGUID& iid, void** out) override;
  int32_t _AddRef() override { return KeeperAddRef(this); }
  int32_t _Release() override { return KeeperRelease(this); }
  void GetXML(std::string& out) override { out = TQnEntity::GetXML(); }
  void GetValue(std::string_view name, Value& out) override { out = TQnEntity::GetValue(name); }
  int32_t GetCount() override { return Count(); }
  void GetItem(int32_t index, IPtr<IQnEntity>& out) override;

 protected:
  TQnEntity* root_;
  TFilter filter_;
  TQnEntity* current_;
};

// IQnEntity handle of any entity of the tree.
inline IQnEntity* EntityIntf(TQnEntity* e) {
  return e ? static_cast<IQnEntity*>(e) : nullptr;
}

}  // namespace tl

// Declares, in a table class that adds the marker interface I (derived from IQnEntityTable or
// IQnComplexEntity), the members of every base path once more.
#define TL_COSTHUB_TABLE_INTF(I)                                           \
 public:                                                                   \
  using ::tl::TQnEntityTable::GetValue;                                    \
  using ::tl::TQnEntityTable::GetXML;                                      \
  using ::tl::TQnEntityTable::Parent;                                      \
  int32_t QueryInterface(const ::tl::TGUID& iid, void** out) override {    \
    if (out && iid == I::IID) {                                            \
      *out = static_cast<I*>(this);                                        \
      _AddRef();                                                           \
      return ::tl::S_OK;                                                   \
    }                                                                      \
    return ::tl::TQnEntityTable::QueryInterface(iid, out);                 \
  }                                                                        \
  int32_t _AddRef() override {                                             \
    return ::tl::KeeperAddRef(this);                                       \
  }                                                                        \
  int32_t _Release() override {                                            \
    return ::tl::KeeperRelease(this);                                      \
  }                                                                        \
  void GetXML(std::string& out) override {                                 \
    out = ::tl::TQnEntity::GetXML();                                       \
  }                                                                        \
  void GetValue(std::string_view name, ::tl::Value& out) override {        \
    out = ::tl::TQnEntity::GetValue(name);                                 \
  }                                                                        \
  int32_t GetCount() override {                                            \
    return Count();                                                        \
  }                                                                        \
  void GetItem(int32_t index, ::tl::IPtr<::tl::IQnEntity>& out) override { \
    ::tl::TQnEntityTable::GetItem(index, out);                             \
  }

// The same for a table whose marker interface derives from IQnEntityTable: the cursor too
// (the record count is declared by the class itself, see TL_COSTHUB_CURSOR_INTF).
#define TL_COSTHUB_CURSOR_MOVES(I)                             \
  TL_COSTHUB_TABLE_INTF(I)                                     \
  void GetCurrent(::tl::IPtr<::tl::IQnEntity>& out) override { \
    ::tl::TQnEntityTable::GetCurrent(out);                     \
  }                                                            \
  bool Eof() override {                                        \
    return ::tl::TQnEntityTable::Eof();                        \
  }                                                            \
  bool Bof() override {                                        \
    return ::tl::TQnEntityTable::Bof();                        \
  }                                                            \
  void Next() override {                                       \
    ::tl::TQnEntityTable::Next();                              \
  }                                                            \
  void Prior() override {                                      \
    ::tl::TQnEntityTable::Prior();                             \
  }                                                            \
  void First() override {                                      \
    ::tl::TQnEntityTable::First();                             \
  }                                                            \
  void Last() override {                                       \
    ::tl::TQnEntityTable::Last();                              \
  }

// A plain (item) entity with the marker interface I derived from IQnEntity.
#define TL_COSTHUB_ITEM_INTF(I)                                                  \
 public:                                                                         \
  using ::tl::TQnEntity::GetValue;                                               \
  using ::tl::TQnEntity::GetXML;                                                 \
  int32_t QueryInterface(const ::tl::TGUID& iid, void** out) override {          \
    if (!out) return ::tl::E_POINTER;                                            \
    if (iid == I::IID) {                                                         \
      *out = static_cast<I*>(this);                                              \
    } else if (iid == ::tl::IQnEntity::IID || iid == ::tl::IInterface::IID) {    \
      *out = static_cast<::tl::IQnEntity*>(static_cast<::tl::TQnEntity*>(this)); \
    } else {                                                                     \
      *out = nullptr;                                                            \
      return ::tl::E_NOINTERFACE;                                                \
    }                                                                            \
    _AddRef();                                                                   \
    return ::tl::S_OK;                                                           \
  }                                                                              \
  int32_t _AddRef() override {                                                   \
    return ::tl::KeeperAddRef(this);                                             \
  }                                                                              \
  int32_t _Release() override {                                                  \
    return ::tl::KeeperRelease(this);                                            \
  }                                                                              \
  void GetXML(std::string& out) override {                                       \
    out = ::tl::TQnEntity::GetXML();                                             \
  }                                                                              \
  void GetValue(std::string_view name, ::tl::Value& out) override {              \
    out = ::tl::TQnEntity::GetValue(name);                                       \
  }

#define TL_COSTHUB_CURSOR_INTF(I)                  \
  TL_COSTHUB_CURSOR_MOVES(I)                       \
  int32_t GetRecordCount() override {              \
    return ::tl::TQnEntityTable::GetRecordCount(); \
  }
