// Whether the project still is what its last save wrote: the close question is asked only when
// something may have changed since.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/base/md5.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// Each piece with its length in front, so that no two different sequences read the same.
void Put(std::string& out, std::string_view piece) {
  out += std::to_string(piece.size());
  out += ':';
  out += piece;
}
void Put(std::string& out, int64_t n) {
  Put(out, std::to_string(n));
}

void PutGrid(std::string& out, const TreeList& grid) {
  Put(out, grid.name);
  Put(out, int64_t(grid.ColumnCount()));
  for (size_t c = 0; c < grid.ColumnCount(); ++c) Put(out, grid.Column(c).name);
  Put(out, int64_t(grid.Count()));
  for (const TreeListNode* row : grid.PreOrder()) {
    Put(out, row->Level());
    for (size_t c = 0; c < grid.ColumnCount(); ++c) Put(out, row->Text(c));
  }
}

void PutTree(std::string& out, const TProjectTree& tree) {
  for (const TProjectNode* n : tree.PreOrder()) {
    Put(out, n->level);
    Put(out, n->text);
    if (const TPrjAttri* r = n->project.get()) {
      for (const std::string* f : {&r->BuildCompany, &r->ProjectName, &r->PasswordDigest,
                                   &r->LockDigest, &r->WatermarkCode, &r->ProjectId})
        Put(out, *f);
    }
    if (const TProgramAttri* r = n->unit.get()) {
      Put(out, r->UnitName);
      Put(out, r->SameCount);
      Put(out, r->UnitFee);
      Put(out, r->UnitId);
    }
    if (const TUnitAttri* r = n->specialty.get()) {
      Put(out, r->SpecialtyName);
      Put(out, r->SameCount);
      Put(out, r->SpecialtyType);
      Put(out, r->FileId);
      Put(out, int64_t(r->PriceMode));
    }
  }
}

// Every file under `folder` (the unpacked project with its working copies and PDFs), by path and
// content. A file that cannot be read makes the stamp unlike any other.
void PutFolder(std::string& out, const std::string& folder) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) {
    Put(out, "unreadable folder " + folder + ": " + ec.message());
    return;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    Put(out, p.string());
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(p.string(), bytes, &error)) {
      Put(out, "unreadable: " + error);
      continue;
    }
    Put(out, MD5Hex(bytes));
  }
}

}  // namespace

std::string TProjectSession::StateStamp() const {
  std::string out;
  Put(out, int64_t(ctx_.setInfo.FileState));
  Put(out, ProjectName);
  Put(out, ProjectFileName);
  PutTree(out, Tree);
  for (const TreeList* grid : Grids())
    if (grid) PutGrid(out, *grid);
  for (const std::string& r : ResumeRecords) Put(out, MD5Hex(r));
  PutFolder(out, WorkDir());
  return MD5Hex(out);
}

void TProjectSession::NoteSaved() {
  savedStamp_ = StateStamp();
}

bool TProjectSession::UnchangedSinceSave() const {
  return !savedStamp_.empty() && savedStamp_ == StateStamp();
}

}  // namespace tl
