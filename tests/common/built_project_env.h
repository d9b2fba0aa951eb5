#pragma once
// A program folder seeded from the shipped data (grid layouts, Config.ini, report folders), a
// context and a project session without a window, on which a test builds a small project node
// by node and saves each node into its working copy, so that what reads the project (the
// report builders) loads every node from its file as it does in the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"
#include "tests/common/temp_folder.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {

inline std::string ShippedDataDir() {
  return std::string(TL_BINARY_DIR) + "/data/";
}

// A column by the caption of its record field: the display caption, else the binding name.
inline int FieldCol(const TreeList& g, const std::string& field) {
  int c = g.FindColumnByCaption(field);
  if (c < 0) c = g.FindColumnBySaveKey(field);
  EXPECT_GE(c, 0) << g.name << " has no column " << field;
  return c;
}

// One row given as (field, text) pairs.
using Cells = std::vector<std::pair<std::string, std::string>>;

inline TreeListNode* AddRow(TreeList& g, const Cells& cells, TreeListNode* parent = nullptr) {
  TreeListNode* r = parent ? g.AddChild(parent) : g.AddTop();
  for (const auto& [field, text] : cells)
    if (const int c = FieldCol(g, field); c >= 0) r->SetText(size_t(c), text);
  return r;
}

class BuiltProjectEnv {
 public:
  // `prefix` names the temporary folder; `beforeLoad` may change the seeded program folder
  // before its Config.ini is read.
  BuiltProjectEnv(const std::string& prefix, bool tenderSide,
                  const std::function<void(const std::string& app)>& beforeLoad = {}) {
    root = MakeFreshTempFolder(prefix);
    app = root + "app/";
    std::string err;
    seeded = SeedProgramFolder(ShippedDataDir(), app, &err);
    EXPECT_TRUE(seeded) << err;
    if (beforeLoad) beforeLoad(app);
    ctx = std::make_unique<AppContext>(app, root + "cache");
    ctx->LoadConfigIni();
    ctx->setInfo.TenderSide = tenderSide;
    std::filesystem::create_directories(ctx->TempDir());
    session = std::make_unique<TProjectSession>(*ctx, io);
  }
  ~BuiltProjectEnv() {
    session.reset();
    ctx.reset();
    RemoveTempFolder(root);
  }
  BuiltProjectEnv(const BuiltProjectEnv&) = delete;
  BuiltProjectEnv& operator=(const BuiltProjectEnv&) = delete;

  TreeList& G(const std::string& name) { return *session->Grid(name); }

  // Empties every grid of a unit or a specialty (the whole project's stay).
  void ClearNodeGrids() { session->ClearNodeGrids(); }
  TProjectNode* AddUnit(const std::string& name, const std::string& id, int count = 1) {
    auto rec = std::make_unique<TProgramAttri>();
    rec->UnitName = name;
    rec->UnitId = id;
    rec->SameCount = count;
    TProjectNode* n = session->Tree.AddUnit(name, std::move(rec));
    session->Tree.RebuildLists();
    return n;
  }
  TProjectNode* AddSpecialty(TProjectNode* unit, const std::string& name, const std::string& id,
                             int type, int count = 1) {
    auto rec = std::make_unique<TUnitAttri>();
    rec->SpecialtyName = name;
    rec->FileId = id;
    rec->SpecialtyType = type;
    rec->SameCount = count;
    TProjectNode* n = session->Tree.AddSpecialty(unit, name, std::move(rec));
    session->Tree.RebuildLists();
    return n;
  }
  // Saves what the specialty grids hold as the node's working copy, then empties them.
  void SaveSpecialty(TProjectNode* sp) {
    session->SectionModified = true;
    EXPECT_TRUE(session->SaveSingleNode(sp)) << session->LastError();
    ClearNodeGrids();
  }
  void SaveUnit(TProjectNode* unit) {
    EXPECT_TRUE(session->SaveMonomialNode(unit)) << session->LastError();
    ClearNodeGrids();
  }

  std::string root, app;
  bool seeded = false;
  ScriptedUserIO io;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<TProjectSession> session;
};

}  // namespace tl::test
