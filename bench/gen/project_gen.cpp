/*
 * Builds a synthetic saved project on disk from a project tree: a root record, then one unit
 * record per unit and one specialty record per specialty under it. Each node gets a container file
 * made empty first, then reopened through its fo file class, filled with rows and rewritten. Unit
 * files get one fee row marked Single_Total; specialty files get billRows bill items and one fee
 * row marked Unit_Total. The whole-project .ids container, the encoded .idx tree and a zero-filled
 * file for each résumé kind follow. The first failure stops generation with the failing object's
 * LastError or the write error.
 */
#include "bench/gen/project_gen.h"

#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl::bench {

namespace fs = std::filesystem;

namespace {

// Stores the message only when `error` is non-null and always returns false, so each failure path
// is a single return statement.
bool Fail(std::string* error, const std::string& m) {
  if (error) *error = m;
  return false;
}

// The writers' empty record (every Double -1, Int32 -1, Byte 255: the record layouts' empty
// values) with a GUID of its own. A list's Append gives the all-zero record instead, whose
// zeros a reader takes for values.
template <class R>
R EmptyRecord() {
  R r;
  r.UniqueCode = NewGUID();
  return r;
}

// Writing the header is the last step for an fo file, after its tables have been rewritten.
template <class Fo>
bool Finish(Fo& f, std::string* error) {
  if (!f.WriteHeader()) return Fail(error, f.LastError());
  return true;
}

}  // namespace

bool GenerateProject(const std::string& workDir, const TGenSize& size, TGenResult& out,
                     std::string* error) {
  std::error_code ec;
  fs::create_directories(workDir, ec);
  TProjectTree tree;
  auto rec = std::make_unique<TPrjAttri>();
  rec->ProjectName = "合成工程";
  rec->ProjectId = TTreeListRW::NewGUIDString();
  rec->PasswordDigest = PasswordDigestOf("1");
  // The project id doubles as the stem, so the .idx, .ids, résumé files and node folder are all
  // named after it.
  out.stem = rec->ProjectId;
  TProjectTree::Node* root = tree.SetRoot("合成工程", std::move(rec));
  (void)root;
  const std::string folder = workDir + "/" + out.stem + "/";
  fs::create_directories(folder, ec);

  for (int u = 0; u < size.units; ++u) {
    auto ur = std::make_unique<TProgramAttri>();
    ur->UnitName = "单位工程" + std::to_string(u + 1);
    ur->SameCount = 1;
    ur->UnitId = TTreeListRW::NewGUIDString();
    const std::string unitId = ur->UnitId;
    const std::string unitName = ur->UnitName;
    TProjectTree::Node* unit = tree.AddUnit(unitName, std::move(ur));
    {
      TLHMonomialFile c;
      // The empty container and its directory must exist on disk before the fo file can read its
      // header and load its (empty) tables.
      if (!c.CreateNew(folder + unitId) || !c.WriteDirectory()) return Fail(error, c.LastError());
      TfoMonFile f;
      f.SetFileName(folder + unitId);
      if (!f.ReadHeader() || !f.LoadTables()) return Fail(error, f.LastError());
      auto* fee = f.MFee.GetItem(f.MFee.Append());
      fee->Rec = EmptyRecord<FetchFeeRecord>();
      fee->Rec.MarkCode = "Single_Total";
      if (!f.RewriteTable(f.MFee) || !Finish(f, error)) return Fail(error, f.LastError());
    }
    for (int sp = 0; sp < size.specialties; ++sp) {
      auto sr = std::make_unique<TUnitAttri>();
      // Types cycle through 1 to 7: sp=0 gives 1, sp=6 gives 7, sp=7 gives 1 again; with the
      // default six specialties only types 1 to 6 occur.
      sr->SpecialtyType = 1 + sp % 7;
      sr->SpecialtyName = DisciplineName(sr->SpecialtyType);
      sr->SameCount = 1;
      sr->FileId = TTreeListRW::NewGUIDString();
      const std::string fileId = sr->FileId;
      if (out.firstSpecialtyId.empty()) out.firstSpecialtyId = fileId;
      const std::string specialtyName = sr->SpecialtyName;
      tree.AddSpecialty(unit, specialtyName, std::move(sr));
      TLHSingleFile c;
      if (!c.CreateNew(folder + fileId) || !c.WriteDirectory()) return Fail(error, c.LastError());
      TfoSingleFile f;
      f.SetFileName(folder + fileId);
      if (!f.ReadHeader() || !f.LoadTables()) return Fail(error, f.LastError());
      for (int r = 0; r < size.billRows; ++r) {
        auto* item = f.Section.GetItem(f.Section.Append());
        item->Rec = EmptyRecord<FBFXRecord>();
        // Every 50th row (r=0, 50, 100…) gets iType 1 and the rest 10. For r=100: Amount 10+3=13,
        // UnitPrice 35.5+9=44.5, SumPrice 578.5.
        item->Rec.iType = (r % 50 == 0) ? 1 : 10;
        item->Rec.Code = "0101010" + std::to_string(10000 + r);
        item->Rec.Name = "挖一般土方 " + std::to_string(r);
        item->Rec._Unit = "m3";
        item->Rec.Amount = 10 + r % 97;
        item->Rec.UnitPrice = 35.5 + r % 13;
        item->Rec.SumPrice = item->Rec.Amount * item->Rec.UnitPrice;
      }
      auto* qf = f.QF.GetItem(f.QF.Append());
      qf->Rec = EmptyRecord<FetchFeeRecord>();
      qf->Rec.MarkCode = "Unit_Total";
      qf->Rec.SumPrice = 1000;
      // Both tables are rewritten before Finish writes the header.
      if (!f.RewriteTable(f.Section) || !f.RewriteTable(f.QF) || !Finish(f, error))
        return Fail(error, f.LastError());
    }
  }
  {
    TLHProjectFile c;
    const std::string ids = workDir + "/" + out.stem + ".ids";
    if (!c.CreateNew(ids) || !c.WriteDirectory()) return Fail(error, c.LastError());
  }
  std::string err;
  if (!WriteFileAtomic(workDir + "/" + out.stem + ".idx", EncodeIndexFile(tree, TIndexHeader{}),
                       &err))
    return Fail(error, err);
  // Each résumé kind gets a file of exactly one record's size, all zero bytes.
  for (size_t i = 0; i < kResumeCount; ++i) {
    const auto kind = static_cast<TResumeKind>(i);
    if (!WriteFileAtomic(workDir + "/" + out.stem + ResumeFileExtension(kind),
                         std::string(ResumeRecordSize(kind), '\0'), &err))
      return Fail(error, err);
  }
  // Only the .ids container and the files in the node folder are counted; the .idx and résumé
  // files are not.
  out.sectionBytes = fs::file_size(workDir + "/" + out.stem + ".ids");
  for (auto& e : fs::directory_iterator(folder)) out.sectionBytes += e.file_size();
  return true;
}

}  // namespace tl::bench
