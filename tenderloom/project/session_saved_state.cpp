// Whether the project still is what it was when opened or last saved: the close question is
// asked only when something may have changed since.
//
// The record is cheap to take and to compare, even for a project of hundreds of megabytes:
// - the tree with its records, the résumés, the names and the file state, as one digest;
// - every file of the work folder by its identity (inode, size, modification and change times);
//   only a file written so shortly before the record that a later write could keep its times
//   (the file system's clock is coarse) is read, and its content digest kept;
// - the grids per node, each as its section stores it: the digest of a node's grids when they
//   are first in memory after the record (shown for the first time: loaded as stored), and when
//   they are last written to the node's working copy or still in memory at the question. Moving
//   between nodes, showing a page or storing the grids into the working copies for an export writes
//   working copies; such a copy written from grids that match the record is no change.
#include "tenderloom/project/saved_state.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/base/md5.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/section_grid.h"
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

// A grid by what a save writes of it: two grids the save stores alike are alike ("" and False in
// a check column, "8.5" typed and 8.50 read back, a column the file does not keep), while a text
// counts as typed. A grid no section stores is taken by its texts.
std::string GridDigest(const TreeList& grid, GridColumnSlots& slots) {
  std::string out;
  Put(out, grid.name);
  Put(out, int64_t(grid.Count()));
  const std::vector<TreeListNode*> rows = grid.PreOrder();
  const TLHFile* file = slots.SectionOfGrid(grid.name);
  std::string stored;
  if (file && (rows.empty() || AppendStoredCells(*file, *rows.front(), stored))) {
    for (const TreeListNode* row : rows) {
      stored.clear();
      AppendStoredCells(*file, *row, stored);
      Put(out, row->Level());
      Put(out, stored);
    }
    return MD5Hex(out);
  }
  Put(out, int64_t(grid.ColumnCount()));
  for (size_t c = 0; c < grid.ColumnCount(); ++c) Put(out, grid.Column(c).name);
  for (const TreeListNode* row : rows) {
    Put(out, row->Level());
    for (size_t c = 0; c < grid.ColumnCount(); ++c) Put(out, row->Text(c));
  }
  return MD5Hex(out);
}

// A unit's total by the number it reads as: the roll-up stores what it computes (34749.2 where
// another writer stored 34749.20, 0 where it stored none), which changes nothing of the project.
std::string TotalAsNumber(const std::string& text) {
  double v = 0;
  if (text.empty()) return FloatToStr(0);
  return TryStrToFloat(text, v) ? FloatToStr(v) : text;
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
      Put(out, TotalAsNumber(r->UnitFee));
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

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The content digest of a file; a file that cannot be read gets a digest no content has.
std::string ContentDigest(const std::string& path) {
  std::string bytes;
  std::string error;
  if (!ReadWholeFile(path, bytes, &error)) return "unreadable: " + error;
  return MD5Hex(bytes);
}

// Folders of the work folder that are no part of the project: the staging folder of the cost
// product's imports (emptied after each) and an import's way back (work_files_snapshot.h).
bool ScratchFolder(const fs::path& p) {
  const std::string name = p.filename().string();
  return name == "lhTemp" || name.rfind(".tl-import-undo-", 0) == 0;
}

// Every regular file under `folder` (the scratch folders at its top left out); false when the
// folder cannot be listed whole.
bool ListFiles(const std::string& folder, std::vector<std::string>& out) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it.depth() == 0 && it->is_directory(ec) && ScratchFolder(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec)) out.push_back(it->path().string());
  }
  return !ec;
}

// What a file looks like to the record; `keepContent` also reads it.
bool MarkOf(const std::string& path, bool keepContent, TSavedState::FileMark& out) {
  if (!FileStampOf(path, out.stamp)) return false;
  out.md5 = keepContent ? ContentDigest(path) : std::string();
  out.racy = keepContent;
  return true;
}

// Whether the file at `path` still is what `mark` recorded: its identity unchanged, else (or
// when written too close to the record for its times to tell) its content.
bool StillAsMarked(const std::string& path, const TSavedState::FileMark& mark) {
  FileStamp now;
  if (!FileStampOf(path, now)) return false;
  if (now == mark.stamp && !mark.racy) return true;
  // Another size is another content; anything else (a link moves the change time, a file put
  // back is another inode) is told by what the file holds, where that was kept.
  if (now.size != mark.stamp.size) return false;
  return !mark.md5.empty() && ContentDigest(path) == mark.md5;
}

// Keeps the content digest of a file that is still exactly as recorded (read now, it is what
// the record saw); a mark that has its digest, or a file that moved since, is left as it is.
void KeepContentIfAsMarked(const std::string& path, TSavedState::FileMark& mark) {
  if (!mark.md5.empty()) return;
  FileStamp now;
  if (FileStampOf(path, now) && now == mark.stamp) mark.md5 = ContentDigest(path);
}

}  // namespace

std::string TProjectSession::StateStamp() const {
  std::string out;
  // The state the project file is saved in: a generation that wrote its output changes nothing
  // the project file would hold.
  Put(out, int64_t(ProjectFileState()));
  Put(out, ProjectName);
  Put(out, ProjectFileName);
  PutTree(out, Tree);
  for (const std::string& r : ResumeRecords) Put(out, MD5Hex(r));
  return MD5Hex(out);
}

// The grids in memory now, each with the node it belongs to ("" the whole project); a node
// level's grids only while they hold a node's, the bill grid only while it holds its node's bill
// (it is filled when its page is first shown).
std::vector<std::pair<TSavedState::GridKey, const TreeList*>> TProjectSession::GridsInMemory()
    const {
  std::vector<std::pair<TSavedState::GridKey, const TreeList*>> out;
  for (const TGridInfo& gi : ProjectGrids()) {
    const TreeList* grid = Grid(gi.name);
    if (!grid) continue;
    const bool bill = std::string_view(gi.name) == "TreeList_Section";
    const std::string* owner = gi.level == 0   ? nullptr
                               : gi.level == 1 ? &unitGridsOwner_
                               : bill          ? &billGridOwner_
                                               : &specialtyGridsOwner_;
    if (owner && owner->empty()) continue;
    out.push_back({{owner ? *owner : std::string(), gi.name}, grid});
  }
  return out;
}

void TProjectSession::NoteSaved() {
  TSavedState& r = saved_;
  r = TSavedState();
  r.taken = true;
  r.scalars = StateStamp();
  std::vector<std::string> files;
  if (!ListFiles(WorkDir(), files)) r.changed = true;  // nothing to compare with: ask
  // A write in the same tick of the file system's clock as the record can leave a file's times
  // as recorded: keep the content of what was written that recently (whole seconds on a file
  // system without finer times).
  const int64_t now = NowNs();
  bool fineClock = false;
  std::vector<TSavedState::FileMark> marks(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!FileStampOf(files[i], marks[i].stamp)) {
      r.changed = true;
      continue;
    }
    // The change time tells the clock: an unpacked file's modification time is the archive's.
    if (marks[i].stamp.ctimeNs % 1000000000 != 0) fineClock = true;
  }
  r.racyFromNs = now - (fineClock ? 100'000'000 : 2'000'000'000);
  for (size_t i = 0; i < files.size(); ++i) {
    if (marks[i].stamp.mtimeNs >= r.racyFromNs) {
      marks[i].md5 = ContentDigest(files[i]);
      marks[i].racy = true;
    }
    r.files.emplace(files[i], std::move(marks[i]));
  }
  for (const auto& [key, grid] : GridsInMemory())
    r.gridsFirst.emplace(key, GridDigest(*grid, Slots()));
}

void TProjectSession::MoveProjectFile(const std::string& file, bool copied) {
  const bool asSaved = saved_.taken && saved_.scalars == StateStamp();
  ProjectFileName = file;
  // The file name is part of the record: the project now lies in a file that holds it as well.
  if (copied && asSaved) saved_.scalars = StateStamp();
}

bool TProjectSession::UnchangedSinceSave() const {
  const TSavedState& r = saved_;
  if (!r.taken || r.changed || r.scalars != StateStamp()) return false;
  // Grids: the last state of each node's grids (in memory, else last written) is the first.
  std::map<TSavedState::GridKey, std::string> last = r.gridsLeft;
  for (const auto& [key, grid] : GridsInMemory()) last[key] = GridDigest(*grid, Slots());
  for (const auto& [key, digest] : last) {
    auto first = r.gridsFirst.find(key);
    if (first == r.gridsFirst.end() || first->second != digest) return false;
  }
  // Files: the same set, each as recorded, or as the session itself last wrote it.
  std::vector<std::string> files;
  if (!ListFiles(WorkDir(), files)) return false;
  size_t expected = r.files.size();
  for (const auto& [path, mark] : r.ownWrites)
    if (!r.files.count(path)) ++expected;
  if (files.size() != expected) return false;
  for (const std::string& path : files) {
    auto own = r.ownWrites.find(path);
    const TSavedState::FileMark* mark = nullptr;
    if (own != r.ownWrites.end()) {
      mark = &own->second;
    } else if (auto f = r.files.find(path); f != r.files.end()) {
      mark = &f->second;
    }
    if (!mark || !StillAsMarked(path, *mark)) return false;
  }
  return true;
}

TSavedMark TProjectSession::MarkBeforeUndoable() const {
  TSavedMark mark;
  mark.unchanged = UnchangedSinceSave();
  if (!mark.unchanged) return mark;
  mark.scalars = StateStamp();
  for (const auto& [key, grid] : GridsInMemory()) mark.grids[key] = GridDigest(*grid, Slots());
  return mark;
}

void TProjectSession::NoteUndone(const TSavedMark& mark) {
  if (!mark.unchanged || StateStamp() != mark.scalars) return;
  // A grid that came back other than it was (or a node's grids now in memory that were not)
  // leaves the record as it is: the question then errs towards asking. A node's grids no longer
  // in memory (the put-back shows another node) are in its files: the mark found every grid as
  // saved and every file as recorded, and the files are back byte for byte.
  for (const auto& [key, grid] : GridsInMemory()) {
    auto marked = mark.grids.find(key);
    if (marked == mark.grids.end() || marked->second != GridDigest(*grid, Slots())) return;
  }
  NoteSaved();
}

void TProjectSession::NotePutBackFailed(const std::vector<std::string>& what) {
  for (const std::string& w : what)
    if (std::find(putBackFailed_.begin(), putBackFailed_.end(), w) == putBackFailed_.end())
      putBackFailed_.push_back(w);
  saved_.changed = true;  // whatever the record says, this is no saved state
}

bool TProjectSession::WorkingCopyAsRecorded(const std::string& path) const {
  const TSavedState& r = saved_;
  if (auto own = r.ownWrites.find(path); own != r.ownWrites.end())
    return StillAsMarked(path, own->second);
  if (auto f = r.files.find(path); f != r.files.end()) return StillAsMarked(path, f->second);
  std::error_code ec;
  return !fs::exists(path, ec) && !ec;
}

void TProjectSession::NoteWorkingCopyWritten(const std::string& path, bool wasAsRecorded,
                                             const std::string& md5) {
  TSavedState& r = saved_;
  if (!r.taken) return;
  // Written over a file that had changed: what it kept of that file is a change no grid shows.
  if (!wasAsRecorded) r.changed = true;
  TSavedState::FileMark mark;
  // The digest of what the writer wrote, when it gives one: the file is not read back for it.
  const bool marked = md5.empty() ? MarkOf(path, true, mark) : FileStampOf(path, mark.stamp);
  if (!marked) {
    r.changed = true;
    return;
  }
  if (!md5.empty()) {
    mark.md5 = md5;
    mark.racy = true;
  }
  r.ownWrites[path] = std::move(mark);
}

void TProjectSession::NoteFileBeforeRewrite(const std::string& path) {
  TSavedState& r = saved_;
  if (!r.taken) return;
  TSavedState::FileMark* mark = nullptr;
  if (auto own = r.ownWrites.find(path); own != r.ownWrites.end())
    mark = &own->second;
  else if (auto f = r.files.find(path); f != r.files.end())
    mark = &f->second;
  // Read while it still is as recorded: a rewrite that keeps its content is then no change.
  if (mark) KeepContentIfAsMarked(path, *mark);
}

void TProjectSession::NoteFilesBeforeLinked(const std::vector<std::string>& folders) {
  TSavedState& r = saved_;
  if (!r.taken || r.changed) return;
  auto below = [&folders](const std::string& path) {
    for (const std::string& f : folders)
      if (!f.empty() && path.size() > f.size() && path.compare(0, f.size(), f) == 0 &&
          (f.back() == '/' || path[f.size()] == '/'))
        return true;
    return false;
  };
  // Only the files the record holds by their stamp alone are read, each once per record.
  for (auto* marks : {&r.files, &r.ownWrites})
    for (auto& [path, mark] : *marks)
      if (below(path)) KeepContentIfAsMarked(path, mark);
}

void TProjectSession::NoteGridsLoaded(const std::string& owner) {
  TSavedState& r = saved_;
  if (!r.taken || owner.empty()) return;
  for (const auto& [key, grid] : GridsInMemory())
    if (key.first == owner) r.gridsFirst.emplace(key, GridDigest(*grid, Slots()));
}

void TProjectSession::NoteGridsWritten(int level, const std::string& owner, bool withBill) {
  TSavedState& r = saved_;
  if (!r.taken) return;
  for (const TGridInfo& gi : ProjectGrids()) {
    if (gi.level != level) continue;
    const bool bill = std::string_view(gi.name) == "TreeList_Section";
    if (bill && !withBill) continue;
    if (const TreeList* grid = Grid(gi.name))
      r.gridsLeft[{owner, gi.name}] = GridDigest(*grid, Slots());
  }
}

}  // namespace tl
