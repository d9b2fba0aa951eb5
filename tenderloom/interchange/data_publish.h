#pragma once
// The publisher and the data provider that the interchange library XchgIO reads the open
// project through (xchgio/xchgio_api.h declares the interfaces).
//
// The provider works only on files: the whole-project working file TempDir + "Temp.ids", and a
// unit or specialty project's section file TempDir + its data-file name when that exists, else
// WorkDir + project folder + "/" + the name. The project tree gives only the structure and the
// node records. Callers therefore store the grids into the working files first (the project
// window's CommitCurrentNode and SaveGridsToTemp), and keep the tree unchanged while the library
// works: publisher and providers hold a reference to it.
//
// Node handles: n*1000 the n-th unit project, n*1000+m its m-th specialty project (both from 1),
// -1 the node focused when the provider was made. Any other value names no node: the method
// adds no rows and returns kProviderOk. The focused node is used only when it is a specialty
// project: with the root or a unit focused, -1 names no node (never is another node's record
// read as a specialty's).
//
// Bill-item row handles (the sub-item methods): whole-project mode specialty handle * 10000 + r,
// single-specialty mode r alone (r the item's row number from 1).
//
// Values: texts as stored; GUIDs as braced text; a number of exactly -1.0 (the records' absent
// value) becomes null, anything else (-1.000001 too) is passed unchanged.
//
// Results: kProviderOk; kProviderNoDataSet for a null dataset (nothing added);
// kProviderFieldFailed when a field the method sets is missing from the dataset or refuses the
// value: that row's remaining fields stay unset and the row is still added.
//
// Failures outside the datasets (a node file missing at both places, a damaged section, a node
// data-file name that is not a plain file name) throw std::runtime_error; the library ends the
// operation with its failure code and the text.
//
// Over-long texts: a text longer (in GBK bytes) than the declared width of the dataset field it
// goes into is set whole, and one line naming the table, row and field is added to the
// publisher's width report, which the caller shows (the library may cut it to the width).
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/projectfiles/project_tree.h"
#include "xchgio/xchgio_api.h"

namespace tl {

struct TInterchangeFolders {
  std::string TempDir;  // the open project's working copies
  std::string WorkDir;  // the folder holding the project folders
  // The whole project's working file while a command holds it elsewhere
  // (TProjectSession::ProjectWorkingFile); "": TempDir + "Temp.ids".
  std::string ProjectFile;
};

// Lines about texts that do not fit their interchange field, shared by a publisher and every
// provider it gives out.
struct TTextWidthReport {
  std::vector<std::string> Lines;
  // Adds a line when `text` is longer than `width` GBK bytes (width > 0). True when it did.
  bool Check(const std::string& table, int row, const std::string& field, const std::string& text,
             int width);
};

class TDataPublish : public TInterfaced<IDataPublish> {
 public:
  // `importBySingle`: the single-specialty mode of XchgIO.ini [Import] ImportBySingle, as read
  // for this operation (it decides the bill-item row handles).
  TDataPublish(const TProjectTree& tree, std::string projectFolder, TInterchangeFolders folders,
               bool importBySingle, std::shared_ptr<TTextWidthReport> report = nullptr);

  float GetVersion() override { return 1.0f; }
  void GetDataProvider(IDataProvider_1_0** Provider) override;

  const std::shared_ptr<TTextWidthReport>& Report() const { return report_; }

 private:
  const TProjectTree& tree_;
  std::string projectFolder_;
  TInterchangeFolders folders_;
  bool importBySingle_;
  std::shared_ptr<TTextWidthReport> report_;
};

class TDataProvider_1_0 : public TInterfaced<IDataProvider_1_0> {
 public:
  // Takes the tree's focused node now.
  TDataProvider_1_0(const TProjectTree& tree, std::string projectFolder,
                    TInterchangeFolders folders, bool importBySingle,
                    std::shared_ptr<TTextWidthReport> report);

  int32_t GetProjectIdentity(TProjectIdentity* Identity) override;
  int32_t GetProjectInfo(MemTable* DataSet) override;
  int32_t GetMonomial(MemTable* DataSet) override;
  int32_t GetSingle(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_FetchFee(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Fbfx(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Jscs(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Fbfx_Zmrcj(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Jscs_Zmrcj(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Qtxm(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Zlje(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Clzg(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Gczg(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Jrg(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Zcb(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Gr(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Cl(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Jx(int32_t Handle, MemTable* DataSet) override;
  int32_t GetSingle_Zzcs(int32_t Handle, MemTable* DataSet) override;
  int32_t GetProject_AWHL(MemTable* DataSet) override;
  int32_t GetProject_Gr(MemTable* DataSet) override;
  int32_t GetProject_Cl(MemTable* DataSet) override;
  int32_t GetProject_Jx(MemTable* DataSet) override;
  int32_t GetProject_FetchFee(MemTable* DataSet) override;
  int32_t GetMonomial_FetchFee(int32_t Handle, MemTable* DataSet) override;

  // The section file of a unit or specialty data-file name (TempDir first, then the project
  // folder); throws for a name that is not a plain file name.
  std::string NodeFileName(const std::string& fileId) const;

 private:
  struct Impl;
  const TProjectTree& tree_;
  const TProjectTree::Node* focused_;  // the node focused at creation, or null
  std::string projectFolder_;
  TInterchangeFolders folders_;
  bool importBySingle_;
  std::shared_ptr<TTextWidthReport> report_;
};

}  // namespace tl
