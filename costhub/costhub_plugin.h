#pragma once
// The objects behind the library's two exports: TSingleProjectImpl over one budget document,
// TBudgetProjectImpl over an index document. Each owns its document's tree; every entity handle
// of the tree counts its references on the owning object, so the tree lives as long as any
// handle into it.
#include <memory>
#include <string>

#include "costhub/budget_doc.h"
#include "costhub/costhub_intf.h"

namespace tl {

// The library's class registry (budget and index classes), filled once.
const ClassRegistry& CostHubClasses();

class TSingleProjectImpl : public TInterfaced<ISingleProject> {
 public:
  TSingleProjectImpl();
  ~TSingleProjectImpl() override;
  // Reads `fileName` into Project when it is a file; throws the reader's error on a damaged
  // document (the tree then stays empty).
  void Load(const std::string& fileName);
  // The same from the document's bytes.
  void LoadBytes(std::string bytes);

  void GetMessage(std::string& out) override { out = Message; }
  void GetValue(const std::string& name, Value& out) override;
  void GetProjectInfo(IPtr<IQnEntityTable>& out) override;
  void GetQFB(const std::string& tag, IPtr<IQFBTable>& out) override;
  void GetFLB(const std::string& tag, IPtr<IQnEntityTable>& out) override;
  void GetResources(const std::string& tag, uint8_t kind, IPtr<IResourceTable>& out) override;
  void GetAllResources(const std::string& tag, IPtr<IResourceTable>& out) override;
  void GetResourceItem(int32_t id, IPtr<IResourceItem>& out) override;
  void GetQD(const std::string& tag, IPtr<IQDTable>& out) override;
  int32_t GetFeeValue(IQnEntity* entity, const std::string& feeKey, double& value) override;

  std::unique_ptr<TSingleProject> Project;
  std::string Message;
};

class TBudgetProjectImpl : public TInterfaced<IBudgetProject> {
 public:
  TBudgetProjectImpl();
  ~TBudgetProjectImpl() override;
  void Load(const std::string& fileName);  // as TSingleProjectImpl::Load; sets Folder
  void LoadBytes(std::string bytes);       // Folder stays empty

  void GetMessage(std::string& out) override { out = Message; }
  void GetName(std::string& out) override { out = Project->Name; }
  void GetBudgetData(std::string& out) override { out = Project->BudgetData; }
  void GetTechMeasure(std::string& out) override { out = Project->TechMeasure; }
  // The named document when it is a file inside Folder; else null and a message. A damaged
  // document also gives null, with the reader's error as the message.
  void GetBudgetDataProject(IPtr<ISingleProject>& out) override;
  void GetTechMeasureProject(IPtr<ISingleProject>& out) override;
  void GetReserved(IPtr<IInterface>& out) override { out.reset(); }
  void GetItem(int32_t index, IPtr<IBudgetItem>& out) override;
  void GetGroup(int32_t index, IPtr<IBudgetGroup>& out) override;

  std::unique_ptr<TBudgetProject> Project;
  std::string Folder;
  std::string Message;

 private:
  void OpenNamed(const std::string& name, const char* missing, IPtr<ISingleProject>& out);
};

}  // namespace tl
