#pragma once
// The interfaces of the budget-data library "CostHubPlugIn.dll": the entity-table cursor, the
// marker interfaces of the budget-document entities, the single-project and budget-project
// objects, and the two exports. Shared by the library and by the program that loads it.
//
// Lifetime: every interface handed out keeps the document it belongs to alive (entity handles
// count on their document's object), so a handle kept after the project interface was released
// still reads valid memory. The library itself must stay loaded while any handle is held.
#include <cstdint>
#include <string>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/value.h"
#include "tenderloom/exchange/qn_entity.h"

namespace tl {

// A cursor over the descendants of a complex entity (pre-order), with an optional row filter.
struct IQnEntityTable : IQnComplexEntity {
  static constexpr TGUID IID = GuidLiteral("{19D5E437-D5A7-4597-BA8A-3B3BAED55EC7}");
  using Parent = IQnComplexEntity;
  virtual int32_t GetRecordCount() = 0;
  virtual void GetCurrent(IPtr<IQnEntity>& out) = 0;
  virtual bool Eof() = 0;
  virtual bool Bof() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual void First() = 0;
  virtual void Last() = 0;
};

struct IZmglj : IQnEntity {
  static constexpr TGUID IID = GuidLiteral("{4572C8B7-C139-43B0-8787-B9076035F60A}");
  using Parent = IQnEntity;
};

// A bill row; its resource links.
struct IQD : IQnComplexEntity {
  static constexpr TGUID IID = GuidLiteral("{318F34EC-6545-4B73-8473-905F88B2C4C7}");
  using Parent = IQnComplexEntity;
  virtual int32_t GetResourceCount() = 0;
  // The link at `index` (from 0); null outside the links.
  virtual void GetResource(int32_t index, IPtr<IZmglj>& out) = 0;
};

struct IQDTable : IQnEntityTable {
  static constexpr TGUID IID = GuidLiteral("{0D630959-6384-4F34-8F02-F4EA0B154F2C}");
  using Parent = IQnEntityTable;
};
struct IResourceTable : IQnEntityTable {
  static constexpr TGUID IID = GuidLiteral("{584B5A68-0D1B-41B3-8DCD-F93CB4DEF8BC}");
  using Parent = IQnEntityTable;
};
struct IResourceItem : IQnEntity {
  static constexpr TGUID IID = GuidLiteral("{4D9500D0-4A0E-400D-9861-BA5A49E30C0F}");
  using Parent = IQnEntity;
};
struct IQFBTable : IQnEntityTable {
  static constexpr TGUID IID = GuidLiteral("{9D3A2A68-7A34-4909-AE68-47C0347B07C1}");
  using Parent = IQnEntityTable;
};
struct IGCXXTable : IQnEntityTable {
  static constexpr TGUID IID = GuidLiteral("{96FF64B0-7439-46D5-B090-D7F6AD236ADA}");
  using Parent = IQnEntityTable;
};
struct IGCXXItem : IQnEntity {
  static constexpr TGUID IID = GuidLiteral("{A4C586BB-C85E-4354-8474-E35ED7D58DB3}");
  using Parent = IQnEntity;
};
struct IFLBTable : IQnEntityTable {
  static constexpr TGUID IID = GuidLiteral("{AF3D4247-56A7-41AE-9D1E-0D272FABEF30}");
  using Parent = IQnEntityTable;
};
struct IFLItem : IQnEntity {
  static constexpr TGUID IID = GuidLiteral("{0967BC2A-7B23-4868-971B-01DB8B9E2159}");
  using Parent = IQnEntity;
};
struct IBudgetGroup : IQnEntityTable {
  static constexpr TGUID IID = GuidLiteral("{3A56CA29-96C3-428B-BFC4-D030A68397A7}");
  using Parent = IQnEntityTable;
};
struct IBudgetItem : IQnEntity {
  static constexpr TGUID IID = GuidLiteral("{5778064B-CE6B-462A-A355-CC4CA86A28CA}");
  using Parent = IQnEntity;
};

// One single-project budget document.
struct ISingleProject : IInterface {
  static constexpr TGUID IID = GuidLiteral("{332FE9C9-DCA7-432C-A726-1CDC0DC32E32}");
  using Parent = IInterface;
  virtual void GetMessage(std::string& out) = 0;
  virtual void GetValue(const std::string& name, Value& out) = 0;
  virtual void GetProjectInfo(IPtr<IQnEntityTable>& out) = 0;
  virtual void GetQFB(const std::string& tag, IPtr<IQFBTable>& out) = 0;
  virtual void GetFLB(const std::string& tag, IPtr<IQnEntityTable>& out) = 0;
  virtual void GetResources(const std::string& tag, uint8_t kind, IPtr<IResourceTable>& out) = 0;
  virtual void GetAllResources(const std::string& tag, IPtr<IResourceTable>& out) = 0;
  virtual void GetResourceItem(int32_t id, IPtr<IResourceItem>& out) = 0;
  virtual void GetQD(const std::string& tag, IPtr<IQDTable>& out) = 0;
  // The amount of the fee whose display name, lower-cased, equals `feeKey` as passed: S_OK with
  // `value` (0 when no fee matches or the document has no fee list), or E_FAIL when the
  // property the fee names is missing or does not hold a number.
  virtual int32_t GetFeeValue(IQnEntity* entity, const std::string& feeKey, double& value) = 0;
};

// The index document of a whole project.
struct IBudgetProject : IInterface {
  static constexpr TGUID IID = GuidLiteral("{8FDADC5D-F596-4EC7-90E6-0DA142C9321F}");
  using Parent = IInterface;
  virtual void GetMessage(std::string& out) = 0;
  virtual void GetName(std::string& out) = 0;
  virtual void GetBudgetData(std::string& out) = 0;
  virtual void GetTechMeasure(std::string& out) = 0;
  virtual void GetBudgetDataProject(IPtr<ISingleProject>& out) = 0;
  virtual void GetTechMeasureProject(IPtr<ISingleProject>& out) = 0;
  virtual void GetReserved(IPtr<IInterface>& out) = 0;
  virtual void GetItem(int32_t index, IPtr<IBudgetItem>& out) = 0;
  virtual void GetGroup(int32_t index, IPtr<IBudgetGroup>& out) = 0;
};

// The exports. Both return S_OK with *result holding one reference, or E_FAIL with *result null
// and the reader's error text (UTF-8, cut to fit, zero-terminated) in `message`. A missing file
// is not an error: the result is an object over an empty document.
extern "C" {
using TGetSingleProjectImpl = int32_t (*)(ISingleProject** result, const char* fileName,
                                          char* message, int32_t messageSize);
using TGetBudgetProjectImpl = int32_t (*)(IBudgetProject** result, const char* fileName,
                                          char* message, int32_t messageSize);
}

inline constexpr const char* kCostHubLibraryName = "CostHubPlugIn.dll";

}  // namespace tl
