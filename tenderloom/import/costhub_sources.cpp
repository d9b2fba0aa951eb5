// The level sources over budget documents (single project, monomial, whole project): each
// opens its document(s) and hands out the table readers of costhub_readers.cpp.
#include <memory>
#include <stdexcept>
#include <string>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/import/costhub_internal.h"
#include "tenderloom/import/costhub_readers.h"

namespace tl {

using namespace costhub_internal;

namespace {

// Calls the library's GetSingleProject entry with a 1024-byte message buffer; any result other
// than S_OK, or no interface, throws std::runtime_error carrying the library's message, or a fixed
// text when the library left the buffer empty.
IPtr<ISingleProject> OpenDocument(const TCostHubContext& ctx, const std::string& file) {
  ISingleProject* raw = nullptr;
  char message[1024] = {0};
  if (ctx.GetSingleProject(&raw, file.c_str(), message, sizeof message) != S_OK || !raw)
    throw std::runtime_error(message[0] ? message : "budget document could not be read");
  return IPtr<ISingleProject>::Adopt(raw);
}

// Loads the library and opens the data file(s); reads the configuration.
std::shared_ptr<TCostHubContext> MakeContext(const TCostHubEnv& env) {
  // The context is shared: the level source holds it, and it is handed to every reader made
  // through FirstReader, so the library stays loaded for as long as any of them lives.
  auto ctx = std::make_shared<TCostHubContext>();
  ctx->Env = env;
  const std::string lib =
      env.LibraryPath.empty() ? LibraryPathInBinaryDir(kCostHubLibraryName) : env.LibraryPath;
  // When Load fails, GetSingleProject is not set here, so OpenIfLoaded opens nothing and the
  // source answers with null readers and counts of 0 instead of throwing.
  if (ctx->Library.Load(lib))
    ctx->GetSingleProject =
        reinterpret_cast<TGetSingleProjectImpl>(ctx->Library.Symbol("GetSingleProjectImpl"));
  return ctx;
}

// No entry point gives a null document rather than an error; otherwise the file goes through
// PrepareCostHubFile first, so a package is unpacked and its first XML file opened, and that
// step's throws pass through.
IPtr<ISingleProject> OpenIfLoaded(const TCostHubContext& ctx, const std::string& dataFile) {
  if (!ctx.GetSingleProject) return nullptr;
  return OpenDocument(ctx, PrepareCostHubFile(dataFile, ctx.Env));
}

// Whether the document holds the table (empty or not). A table the document does not hold is
// not in the file: the import leaves the project's table as it is (ISourceSections), where a
// table the document holds empty still clears the rows its delete pass takes.
bool HasQfb(const IPtr<ISingleProject>& doc, const char* tag) {
  // A null document holds no table, so every section of a source whose library did not load reads
  // as not carried.
  if (!doc) return false;
  IPtr<IQFBTable> t;
  doc->GetQFB(tag, t);
  return bool(t);
}
bool HasQd(const IPtr<ISingleProject>& doc, const char* tag) {
  if (!doc) return false;
  IPtr<IQDTable> t;
  doc->GetQD(tag, t);
  return bool(t);
}
// Asked with kind 0, which leaves the table's filter as it is; every reader sets its own kind.
bool HasResources(const IPtr<ISingleProject>& doc, const char* tag) {
  if (!doc) return false;
  IPtr<IResourceTable> t;
  doc->GetAllResources(tag, t);
  return bool(t);
}

// A missing table counts as 0 rows, so Prepare can add up tables the document does not hold.
int32_t Count(const IPtr<IQFBTable>& t) {
  return t ? t->GetRecordCount() : 0;
}
int32_t Count(const IPtr<IQDTable>& t) {
  return t ? t->GetRecordCount() : 0;
}

// ---- level sources ---------------------------------------------------------------------------

class TCostHubSingle : public TInterfaced<IDataSingle, ISourceSections> {
 public:
  // Steps run in this order: load the library, open the document, read Single.xml with its 16
  // tables, then decide on renumbering; a throw in any step leaves the object unmade.
  TCostHubSingle(const TCostHubEnv& env, const std::string& dataFile, bool* renumber) {
    auto ctx = MakeContext(env);
    ctx_ = ctx;  // held before any document is opened: released after them, even on a throw
    Doc = OpenIfLoaded(*ctx, dataFile);
    LoadCostHubConfig(*ctx, "Single.xml", 16);
    // Renumbering stays on only when both Single.xml and DzpbVar.xml exist and no expression of
    // configuration list 1 (the bill) is "QDID" in any ASCII case. For example, a bill list
    // holding "qdid" sets it to false, because the document then brings the item numbers itself.
    if (renumber) {
      *renumber = IsFile(ConfigPath(env, "Single.xml")) && IsFile(ConfigPath(env, "DzpbVar.xml"));
      if (const auto* bills = ctx->ColumnList(1))
        for (const std::string& e : *bills)
          if (AsciiUpper(e) == "QDID") *renumber = false;
    }
  }

  // Each getter reads one document table into its configuration list: the tag picks the table, the
  // number picks the list (0–15, as in Single.xml).
  IPtr<ISourceReader> GetFetchFee() override { return Qfb("HZFX", 0); }
  IPtr<ISourceReader> GetFBFX() override { return Qd("FBFX", 1); }
  IPtr<ISourceReader> GetTec() override { return Qd("CSXM", 2); }
  IPtr<ISourceReader> GetOrganiseMeasure() override {
    return QfbAs<TCostHubOrganiseMeasure>("ZZCS", 3);
  }
  IPtr<ISourceReader> GetOther() override { return QfbAs<TCostHubOOUnit>("QTXM", 4); }
  IPtr<ISourceReader> GetOdd() override { return QfbAs<TCostHubOOUnit>("LXXM", 5); }
  // The resource getters filter the GLHZ table by kind: 1 labour, 3 machines, 2 materials, 4 owner
  // materials; the kind and the list number differ (kind 3 reads list 8).
  IPtr<ISourceReader> GetLabour() override { return Res<TCostHubRCJUnit>(1, 6); }
  IPtr<ISourceReader> GetMachine() override { return Res<TCostHubRCJUnit>(3, 8); }
  IPtr<ISourceReader> GetMaterial() override { return Res<TCostHubRCJUnit>(2, 7); }
  IPtr<ISourceReader> GetOwnerMaterial() override { return Res<TCostHubRCJUnit>(4, 9); }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override { return Custom<TCostHubRCJUnit>(10); }
  // `s` is the mask of sections the importer wants, with bit n for list n. Only the chosen tables'
  // record counts are summed; for example, s = 0b11 gives the HZFX rows plus the FBFX rows. Bit 10
  // has no table and is never counted.
  int32_t Prepare(uint32_t s) override {
    if (!Doc) return 0;
    int32_t n = 0;
    auto qfb = [&](int bit, const char* tag) {
      if (s & (1u << bit)) {
        IPtr<IQFBTable> t;
        Doc->GetQFB(tag, t);
        n += Count(t);
      }
    };
    auto qd = [&](int bit, const char* tag) {
      if (s & (1u << bit)) {
        IPtr<IQDTable> t;
        Doc->GetQD(tag, t);
        n += Count(t);
      }
    };
    auto res = [&](int bit, uint8_t kind) {
      if (s & (1u << bit)) {
        IPtr<IResourceTable> t;
        // Each call asks the document again, so the count reflects the same kind filter that the
        // matching reader's Res call sets.
        Doc->GetResources("GLHZ", kind, t);
        n += t ? t->GetRecordCount() : 0;
      }
    };
    qfb(0, "HZFX");
    qd(1, "FBFX");
    qd(2, "CSXM");
    qfb(3, "ZZCS");
    qfb(4, "QTXM");
    qfb(5, "LXXM");
    res(6, 1);
    res(7, 2);
    res(8, 3);
    res(9, 4);
    qfb(11, "ZLJE");
    res(12, 6);
    qfb(13, "ZYZGJ");
    qfb(14, "JRG");
    qfb(15, "CBFW");
    return n;
  }
  // The alternative material view is resource kind 5 read through the material list 7, so both
  // material getters share one set of column expressions.
  IPtr<ISourceReader> GetMaterialAlt() override { return Res<TCostHubRCJUnit>(5, 7); }
  // The fee rates come from the FLB table "FL" and are given list -1, so they do not use any of
  // the 16 configured lists.
  IPtr<ISourceReader> GetFeeRate() override {
    if (!Doc) return nullptr;
    IPtr<IQnEntityTable> t;
    Doc->GetFLB("FL", t);
    return FirstReader<TCostHubFeeCal>(ctx_, t, Doc, -1);
  }
  IPtr<ISourceReader> GetProvisionalSum() override { return QfbAs<TCostHubOOUnit>("ZLJE", 11); }
  // Resource kind 6 is read two ways: here as other-item rows with list 12, and in
  // GetProvisionalMaterialRCJ as resource rows with list 7.
  IPtr<ISourceReader> GetProvisionalMaterial() override { return Res<TCostHubOOUnit>(6, 12); }
  IPtr<ISourceReader> GetProvisionalWork() override { return QfbAs<TCostHubOOUnit>("ZYZGJ", 13); }
  IPtr<ISourceReader> GetDayWork() override { return QfbAs<TCostHubOOUnit>("JRG", 14); }
  IPtr<ISourceReader> GetContractService() override { return QfbAs<TCostHubOOUnit>("CBFW", 15); }
  // This source never has a tax table, so the tax step always gets a null reader.
  IPtr<ISourceReader> GetTax() override { return nullptr; }
  IPtr<ISourceReader> GetProvisionalMaterialRCJ() override { return Res<TCostHubRCJUnit>(6, 7); }
  IPtr<ISourceReader> GetCustomOther() override { return Custom<TCostHubOOUnit>(12); }
  IPtr<ISourceReader> GetCustomRCJ() override { return Custom<TCostHubRCJUnit>(7); }
  // Kind 12 is read with the owner-material list 9, like GetOwnerMaterial and
  // GetOwnerMaterialCustom; which of the three the importer uses depends on list 9's Extend.
  IPtr<ISourceReader> GetOwnerMaterialAll() override { return Res<TCostHubRCJUnit>(12, 9); }
  // A section counts as carried when the document holds its table, even an empty one. Bits outside
  // 0–15, and bit 10, are never carried. For example, bit 12 maps to no QFB tag, so it falls
  // through to the GLHZ check.
  bool CarriesSection(int32_t bit) override {
    static const char* const qfb[16] = {"HZFX",  nullptr, nullptr, "ZZCS",  "QTXM",  "LXXM",
                                        nullptr, nullptr, nullptr, nullptr, nullptr, "ZLJE",
                                        nullptr, "ZYZGJ", "JRG",   "CBFW"};
    if (bit < 0 || bit > 15 || bit == 10) return false;
    if (qfb[bit]) return HasQfb(Doc, qfb[bit]);
    if (bit == 1) return HasQd(Doc, "FBFX");
    if (bit == 2) return HasQd(Doc, "CSXM");
    if (bit == 9) return HasResources(Doc, "GLHZ") || HasResources(Doc, "CustomGLHZ");
    return HasResources(Doc, "GLHZ");  // labour, materials, machines, provisional materials
  }

 private:
  // Gives ProgramFolder/CostHub/<name>, with the separator added by WithSlash whether or not the
  // folder ends with one.
  static std::string ConfigPath(const TCostHubEnv& env, const char* name) {
    return WithSlash(env.ProgramFolder) + "CostHub/" + name;
  }
  // Plain QFB tables (here only the HZFX fee table) are read as fee rows; the other QFB getters
  // name their row class through QfbAs.
  IPtr<ISourceReader> Qfb(const char* tag, int list) { return QfbAs<TCostHubFetchFee>(tag, list); }
  template <class R>
  IPtr<ISourceReader> QfbAs(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB(tag, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  IPtr<ISourceReader> Qd(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQDTable> t;
    Doc->GetQD(tag, t);
    return FirstReader<TCostHubFBFX>(ctx_, t, Doc, list);
  }
  template <class R>
  IPtr<ISourceReader> Res(uint8_t kind, int list) {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetResources("GLHZ", kind, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  template <class R>
  IPtr<ISourceReader> Custom(int list) {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetAllResources("CustomGLHZ", t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }

  Ctx ctx_;  // first: the documents are released before the library is unloaded
  IPtr<ISingleProject> Doc;
};

// The same order of steps as the single source, but with Monomial.xml and 7 lists. Bit n, list n
// and tags[n] line up, so the fee table XMHZ is list 0 and ZGJ is list 6.
class TCostHubMonomial : public TInterfaced<IDataMonomial, ISourceSections> {
 public:
  TCostHubMonomial(const TCostHubEnv& env, const std::string& dataFile) {
    auto ctx = MakeContext(env);
    ctx_ = ctx;
    Doc = OpenIfLoaded(*ctx, dataFile);
    LoadCostHubConfig(*ctx, "Monomial.xml", 7);
  }
  IPtr<ISourceReader> GetFetchFee() override { return Qfb<TCostHubFetchFee>("XMHZ", 0); }
  // Here the mask is 8 bits wide; bit 7 has no table and is ignored.
  int32_t Prepare(uint8_t s) override {
    if (!Doc) return 0;
    static const char* const tags[7] = {"XMHZ", "QTXM", "CLZG", "ZLJE", "JRG", "CBFW", "ZGJ"};
    int32_t n = 0;
    for (int bit = 0; bit < 7; ++bit)
      if (s & (1u << bit)) {
        IPtr<IQFBTable> t;
        Doc->GetQFB(tags[bit], t);
        n += Count(t);
      }
    return n;
  }
  IPtr<ISourceReader> GetOther() override { return Qfb<TCostHubOOUnit>("QTXM", 1); }
  IPtr<ISourceReader> GetProvisionalMaterial() override { return Qfb<TCostHubOOUnit>("CLZG", 2); }
  IPtr<ISourceReader> GetProvisionalSum() override { return Qfb<TCostHubOOUnit>("ZLJE", 3); }
  IPtr<ISourceReader> GetDayWork() override { return Qfb<TCostHubOOUnit>("JRG", 4); }
  IPtr<ISourceReader> GetContractService() override { return Qfb<TCostHubOOUnit>("CBFW", 5); }
  IPtr<ISourceReader> GetProvisionalWork() override { return Qfb<TCostHubOOUnit>("ZGJ", 6); }
  // A bit outside 0–6 is never carried; otherwise a section is carried when its QFB table exists.
  bool CarriesSection(int32_t bit) override {
    static const char* const tags[7] = {"XMHZ", "QTXM", "CLZG", "ZLJE", "JRG", "CBFW", "ZGJ"};
    return bit >= 0 && bit < 7 && HasQfb(Doc, tags[bit]);
  }

 private:
  template <class R>
  IPtr<ISourceReader> Qfb(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB(tag, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  Ctx ctx_;
  IPtr<ISingleProject> Doc;
};

// Sections come from two documents: the main project document, and an optional technical-measure
// document that feeds only bit 2 (the CSXM table).
class TCostHubProject : public TInterfaced<IDataProject, ISourceSections> {
 public:
  TCostHubProject(const TCostHubEnv& env, const std::string& dataFile,
                  const std::string& techFile) {
    auto ctx = MakeContext(env);
    ctx_ = ctx;
    Doc = OpenIfLoaded(*ctx, dataFile);
    // An empty techFile leaves Tech null, so GetTec returns null, Prepare does not count bit 2,
    // and CarriesSection(2) is false.
    if (!techFile.empty()) Tech = OpenIfLoaded(*ctx, techFile);
    LoadCostHubConfig(*ctx, "Project.xml", 15);
  }
  // The project information table is read with the fee row class and list 0.
  IPtr<ISourceReader> GetInfo() override {
    if (!Doc) return nullptr;
    IPtr<IQnEntityTable> t;
    Doc->GetProjectInfo(t);
    return FirstReader<TCostHubFetchFee>(ctx_, t, Doc, 0);
  }
  IPtr<ISourceReader> GetFetchFee() override { return Qfb<TCostHubFetchFee>("ZTHZ", 1); }
  IPtr<ISourceReader> GetTec() override {
    if (!Tech) return nullptr;
    IPtr<IQDTable> t;
    Tech->GetQD("CSXM", t);
    return FirstReader<TCostHubFBFX>(ctx_, t, Tech, 2);
  }
  IPtr<ISourceReader> GetOrganiseMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTZZ", 3);
  }
  // Falls back to the DWGCF_ZHSG table when the document has no ZTCS; Prepare and CarriesSection
  // use the same fallback, so the count and the carried flag match this reader.
  IPtr<ISourceReader> GetSafetyMeasure() override {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB("ZTCS", t);
    if (!t) Doc->GetQFB("DWGCF_ZHSG", t);
    return FirstReader<TCostHubOrganiseMeasure>(ctx_, t, Doc, 4);
  }
  IPtr<ISourceReader> GetCivilizedMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTWM", 5);
  }
  IPtr<ISourceReader> GetEnvironmentMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTHJ", 6);
  }
  IPtr<ISourceReader> GetTemporaryMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTLS", 7);
  }
  IPtr<ISourceReader> GetOther() override { return Qfb<TCostHubOOUnit>("ZTQTXM", 8); }
  IPtr<ISourceReader> GetOdd() override { return Qfb<TCostHubOOUnit>("ZTLX", 9); }
  // Same resource kinds as the single source, but read into project lists 10–13.
  IPtr<ISourceReader> GetLabour() override { return Res(1, 10); }
  IPtr<ISourceReader> GetMachine() override { return Res(3, 12); }
  IPtr<ISourceReader> GetMaterial() override { return Res(2, 11); }
  IPtr<ISourceReader> GetOwnerMaterial() override { return Res(4, 13); }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetAllResources("CustomGLHZ", t);
    return FirstReader<TCostHubRCJUnit>(ctx_, t, Doc, 14);
  }
  // A 16-bit mask whose bits 0–13 are used. Bit 0 counts the information rows, bit 2 counts rows
  // from the Tech document (only when there is one), and bit 4 counts whichever safety table was
  // found.
  int32_t Prepare(uint16_t s) override {
    if (!Doc) return 0;
    int32_t n = 0;
    auto on = [&](int bit) { return (s & (1u << bit)) != 0; };
    auto qfb = [&](int bit, const char* tag) {
      if (!on(bit)) return;
      IPtr<IQFBTable> t;
      Doc->GetQFB(tag, t);
      n += Count(t);
    };
    auto res = [&](int bit, uint8_t kind) {
      if (!on(bit)) return;
      IPtr<IResourceTable> t;
      Doc->GetResources("GLHZ", kind, t);
      n += t ? t->GetRecordCount() : 0;
    };
    if (on(0)) {
      IPtr<IQnEntityTable> t;
      Doc->GetProjectInfo(t);
      n += t ? t->GetRecordCount() : 0;
    }
    qfb(1, "ZTHZ");
    if (on(2) && Tech) {
      IPtr<IQDTable> t;
      Tech->GetQD("CSXM", t);
      n += Count(t);
    }
    qfb(3, "ZTZZ");
    if (on(4)) {
      IPtr<IQFBTable> t;
      Doc->GetQFB("ZTCS", t);
      if (!t) Doc->GetQFB("DWGCF_ZHSG", t);
      n += Count(t);
    }
    qfb(5, "ZTWM");
    qfb(6, "ZTHJ");
    qfb(7, "ZTLS");
    qfb(8, "ZTQTXM");
    qfb(9, "ZTLX");
    res(10, 1);
    res(11, 2);
    res(12, 3);
    res(13, 4);
    return n;
  }
  // Material kind 5 through list 11, in the same way the single source uses list 7.
  IPtr<ISourceReader> GetMaterialAlt() override { return Res(5, 11); }
  // The lines of the array that are not listed (10–13) are null, so those bits go to the switch:
  // 10–12 check GLHZ, and 13 also accepts CustomGLHZ. Any bit outside 0–13 is not carried.
  bool CarriesSection(int32_t bit) override {
    static const char* const qfb[14] = {nullptr, "ZTHZ", nullptr, "ZTZZ",   nullptr,
                                        "ZTWM",  "ZTHJ", "ZTLS",  "ZTQTXM", "ZTLX"};
    if (bit < 0 || bit > 13) return false;
    if (qfb[bit]) return HasQfb(Doc, qfb[bit]);
    switch (bit) {
      case 0: {
        if (!Doc) return false;
        IPtr<IQnEntityTable> t;
        Doc->GetProjectInfo(t);
        return bool(t);
      }
      case 2:
        return HasQd(Tech, "CSXM");  // the technical measures have a document of their own
      case 4:
        return HasQfb(Doc, "ZTCS") || HasQfb(Doc, "DWGCF_ZHSG");
      case 13:
        return HasResources(Doc, "GLHZ") || HasResources(Doc, "CustomGLHZ");
      default:
        return HasResources(Doc, "GLHZ");
    }
  }

 private:
  template <class R>
  IPtr<ISourceReader> Qfb(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB(tag, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  IPtr<ISourceReader> Res(uint8_t kind, int list) {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetResources("GLHZ", kind, t);
    return FirstReader<TCostHubRCJUnit>(ctx_, t, Doc, list);
  }
  Ctx ctx_;
  IPtr<ISingleProject> Doc;
  IPtr<ISingleProject> Tech;
};

}  // namespace

// The constructor's throws (a damaged document, a package without XML, a bad configuration) reach
// the caller directly; no partly-built source is returned.
IPtr<IDataSingle> MakeCostHubSingle(const TCostHubEnv& env, const std::string& dataFile,
                                    bool* renumberBillItems) {
  return MakeInterfaced<IDataSingle, TCostHubSingle>(env, dataFile, renumberBillItems);
}

IPtr<IDataMonomial> MakeCostHubMonomial(const TCostHubEnv& env, const std::string& dataFile) {
  return MakeInterfaced<IDataMonomial, TCostHubMonomial>(env, dataFile);
}

IPtr<IDataProject> MakeCostHubProject(const TCostHubEnv& env, const std::string& dataFile,
                                      const std::string& techMeasureFile) {
  return MakeInterfaced<IDataProject, TCostHubProject>(env, dataFile, techMeasureFile);
}

}  // namespace tl
