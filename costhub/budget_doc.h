#pragma once
// The entity classes of the cost-estimation software's XML exports: the index document
// (BudgetProject / BudgetGroup / BudgetItem) and the single-project budget document
// (SingleProject with its project properties, bill tables, resources, fee tables, project
// information and rate tables). Element names are the class names without the T; attributes
// are the published properties. The library only reads these documents.
//
// Behaviour added after a read (the Loaded hooks): the single project caches its project
// information, its first resource table and its project properties; the project properties
// cache their fee list; a bill table installs a filter that hides resource links.
#include <array>
#include <cstdint>
#include <string>

#include "costhub/qn_entity_table.h"
#include "tenderloom/base/reflection.h"

namespace tl {

// ---- index document ------------------------------------------------------------------------

class TBudgetItem : public TQnEntity, public IBudgetItem {
  TL_DECLARE_CLASS(TBudgetItem)
  TL_COSTHUB_ITEM_INTF(IBudgetItem)
 public:
  using TQnEntity::TQnEntity;
  std::string Name, BudgetData;
};

class TBudgetGroup : public TQnEntityTable, public IBudgetGroup {
  TL_DECLARE_CLASS(TBudgetGroup)
  TL_COSTHUB_CURSOR_INTF(IBudgetGroup)
 public:
  using TQnEntityTable::TQnEntityTable;
  std::string Name, BudgetData;
  int32_t Count_ = 0;  // published as Count
  double Value_ = 0, GcValue = 0, AwhValue = 0, GfValue = 0;
};

class TBudgetProject : public TQnEntityTable, public TCostHubRoot {
  TL_DECLARE_CLASS(TBudgetProject)
 public:
  using TQnEntityTable::TQnEntityTable;
  std::string Name, BudgetData, TechMeasure, Tag;
};

// ---- single-project budget document --------------------------------------------------------

class TFee : public TQnEntity {
  TL_DECLARE_CLASS(TFee)
 public:
  using TQnEntity::TQnEntity;
  std::string Name, DisplayName;
};

class TFees : public TQnEntityTable {
  TL_DECLARE_CLASS(TFees)
 public:
  using TQnEntityTable::TQnEntityTable;
};

class TProjectProperty : public TQnEntityTable {
  TL_DECLARE_CLASS(TProjectProperty)
 public:
  using TQnEntityTable::TQnEntityTable;
  void Loaded() override;  // Fees := the last TFees child
  TFees* Fees = nullptr;
};

class TGCXXItem : public TQnEntity, public IGCXXItem {
  TL_DECLARE_CLASS(TGCXXItem)
  TL_COSTHUB_ITEM_INTF(IGCXXItem)
 public:
  using TQnEntity::TQnEntity;
  std::string GUID, Name, Value_, yyh;
};

class TGCXX : public TQnEntityTable, public IGCXXTable {
  TL_DECLARE_CLASS(TGCXX)
  TL_COSTHUB_CURSOR_INTF(IGCXXTable)
 public:
  using TQnEntityTable::TQnEntityTable;
  std::string Tag;
};

class TZmglj : public TQnEntity, public IZmglj {
  TL_DECLARE_CLASS(TZmglj)
  TL_COSTHUB_ITEM_INTF(IZmglj)
 public:
  using TQnEntity::TQnEntity;
  std::string GUID, xhl, sl;
  int32_t id = 0, ResourceID = 0;
};

class TQDResources : public TQnEntityTable {
  TL_DECLARE_CLASS(TQDResources)
 public:
  using TQnEntityTable::TQnEntityTable;
};

class TQDItem : public TQnEntityTable, public IQD {
  TL_DECLARE_CLASS(TQDItem)
  TL_COSTHUB_TABLE_INTF(IQD)
 public:
  using TQnEntityTable::TQnEntityTable;
  // The row kind the program uses: nodetype 2 gives the depth below the enclosing bill table,
  // 3 gives 8, 5 maps spec "1".."7" to 10, 30, 50, 70, 70, 90, 110; anything else gives 0.
  uint8_t dzpbnodetype() const;

  // IQD: the links given directly as Zmglj children (when the first child is one) or gathered
  // in a last QDResources child.
  int32_t GetResourceCount() override;
  void GetResource(int32_t index, IPtr<IZmglj>& out) override;

  std::string GUID, TXH, QDid, spec, code, name, xmtz, dw, jss, gcl, dj, hj, remark, xhgg, BXGGXH,
      GGXH;
  uint32_t id = 0;
  int32_t xh = 0;
  uint8_t nodetype = 0;
  std::array<std::string, 52> f;
  std::array<bool, 32> X{};
};

class TQD : public TQnEntityTable, public IQDTable {
  TL_DECLARE_CLASS(TQD)
  TL_COSTHUB_CURSOR_MOVES(IQDTable)
 public:
  using TQnEntityTable::TQnEntityTable;
  void Loaded() override;  // hides resource links from walks
  // Bill rows at every depth; resource links and their lists do not count.
  int32_t GetRecordCount() override;
  std::string Tag;
};

class TResourceItem : public TQnEntity, public IResourceItem {
  TL_DECLARE_CLASS(TResourceItem)
  TL_COSTHUB_ITEM_INTF(IResourceItem)
 public:
  using TQnEntity::TQnEntity;
  // The published nodetype: raw 1 or 8 gives 1, 3, 11 and 12 stay, anything else gives 2.
  uint8_t DerivedKind() const;
  uint8_t InternalNodeType = 0;  // the raw kind as the document gave it
  uint8_t sfzg = 0;
  uint32_t id = 0;
  std::string guid, code, name, dw, xhgg, sl, ysj, yshj, dej, dj, dejHj, hj, ajc1, ajc2, bjc1, bjc2,
      cjc1, cjc2, standardbm, cj, pp, dd, ys, remark, DC;
};

class TResource : public TQnEntityTable, public IResourceTable {
  TL_DECLARE_CLASS(TResource)
  TL_COSTHUB_CURSOR_MOVES(IResourceTable)
 public:
  using TQnEntityTable::TQnEntityTable;
  // Direct children whose raw kind equals Kind (the kind last stored when handed out).
  int32_t GetRecordCount() override;
  std::string Tag;
  uint8_t Kind = 0;
};

class TQFBItem : public TQnEntityTable {
  TL_DECLARE_CLASS(TQFBItem)
 public:
  using TQnEntityTable::TQnEntityTable;
  std::string GUID, xh, name, dw, jss, SL, dj, hj, yyh, remark, rgf, jxf, azrgf, fl;
  uint32_t ID = 0;
};

class TQFB : public TQnEntityTable, public IQFBTable {
  TL_DECLARE_CLASS(TQFB)
  TL_COSTHUB_CURSOR_INTF(IQFBTable)
 public:
  using TQnEntityTable::TQnEntityTable;
  std::string Tag;
};

class TFLItem : public TQnEntity, public IFLItem {
  TL_DECLARE_CLASS(TFLItem)
  TL_COSTHUB_ITEM_INTF(IFLItem)
 public:
  using TQnEntity::TQnEntity;
  std::string GUID, id, TXH, FLName, jsjc;
  double FLValue = 0, Sum = 0;
};

class TFLB : public TQnEntityTable, public IFLBTable {
  TL_DECLARE_CLASS(TFLB)
  TL_COSTHUB_CURSOR_INTF(IFLBTable)
 public:
  using TQnEntityTable::TQnEntityTable;
  std::string Tag;
};

class TSingleProject : public TQnEntityTable, public TCostHubRoot {
  TL_DECLARE_CLASS(TSingleProject)
 public:
  using TQnEntityTable::TQnEntityTable;
  // ProjectInfo := the last GCXX child, Resources := the first Resource child, Property := the
  // last ProjectProperty child.
  void Loaded() override;
  std::string name, zy, version, Tag;
  TGCXX* ProjectInfo = nullptr;
  TResource* Resources = nullptr;
  TProjectProperty* Property = nullptr;
};

// Registers the budget-document and index-document classes (not the bare entity classes: every
// element of a document becomes an entity whose references keep its document alive).
void RegisterBudgetClasses(ClassRegistry& registry);

}  // namespace tl
