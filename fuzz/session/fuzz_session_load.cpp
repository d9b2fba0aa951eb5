// Loads a project whose index file, whole-project section file and project-leader résumé come
// from the input, then loads every node (their files are missing: the message path). Input: Uint16
// index length, Uint16 résumé length, the index bytes, the résumé bytes, the rest is the section
// file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"
#include "tests/common/scripted_user_io.h"

namespace {

// World is built once, as a static in the entry function, and is shared by every input. It writes
// the column-layout file first, then makes the app context, then the session. The session is made
// from that context and the scripted io, so it must come last.
struct World {
  World() {
    std::filesystem::create_directories(root + "app");
    tl::IniFile ini(root + "app/GridColumns.ini");
    for (const tl::TGridInfo& g : tl::ProjectGrids()) {
      // Each grid gets the same seven columns, numbered 1 to 7 in key order. For example, the
      // third key gives "<grid>Column3" with order 3, and its save key and caption are both that
      // key.
      const char* keys[] = {"序号", "内容", "变量", "GUID", "FlagLock", "人材机", "类型"};
      int i = 0;
      for (const char* k : keys) {
        const std::string c = std::string(g.name) + "Column" + std::to_string(++i);
        ini.WriteInteger(g.name, c + "_Order", i);
        ini.WriteString(g.name, c + "_FlagSave", k);
        ini.WriteString(g.name, c + "_Caption", k);
      }
    }
    ini.UpdateFile();
    ctx = std::make_unique<tl::AppContext>(root + "app", root + "cache");
    std::filesystem::create_directories(ctx->TempDir());
    session = std::make_unique<tl::TProjectSession>(*ctx, io);
  }
  // The session is released before the context and the scripted io it was made from.
  ~World() { session.reset(); }
  std::string root = tl::fuzz::ScratchFolder();
  std::unique_ptr<tl::AppContext> ctx;
  tl::ScriptedUserIO io;
  std::unique_ptr<tl::TProjectSession> session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 4) return 0;
  // Both lengths are little-endian Uint16 values. For example, bytes 0x10 0x01 give 0x0110 = 272.
  const size_t idxLen = size_t(data[0] | (data[1] << 8));
  const size_t resLen = size_t(data[2] | (data[3] << 8));
  // Each length is at most 65535, so the sum cannot overflow. Inputs too short to hold both parts
  // are dropped before any file is written.
  if (4 + idxLen + resLen > size) return 0;
  const char* p = reinterpret_cast<const char*>(data) + 4;
  const std::string& work = world.ctx->WorkDir();
  tl::WriteFilePrivate(work + "F.idx", std::string_view(p, idxLen));
  tl::WriteFilePrivate(work + "F.XMFZR", std::string_view(p + idxLen, resLen));
  tl::WriteFilePrivate(work + "F.ids",
                       std::string_view(p + idxLen + resLen, size - 4 - idxLen - resLen));
  tl::TProjectSession& s = *world.session;
  // Messages shown while handling earlier inputs are dropped, so each run starts from an empty
  // list.
  world.io.shown.clear();
  s.ProjectName = "F";
  s.ProjectFileName = "F.LH";
  // Nodes are visited only when the project loads. Level 1 nodes load as monomials, level 2 nodes
  // as singles, and other levels are skipped.
  if (s.LoadProject(s.ProjectFileName)) {
    for (tl::TProjectNode* n : s.Tree.PreOrder()) {
      if (n->level == 1) s.LoadMonomialNode(n);
      if (n->level == 2) s.LoadSingleNode(n, true);
    }
  }
  return 0;
}
