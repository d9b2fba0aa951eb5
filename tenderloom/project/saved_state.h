#pragma once
// The record of the state a project was opened or last saved in, kept by TProjectSession so the
// close question is asked only when something changed since (session_saved_state.cpp).
#include <map>
#include <string>
#include <utility>

#include "tenderloom/base/files.h"

namespace tl {

struct TSavedState {
  // A file of the work folder as the record found it. `md5`, its content's digest, is known for
  // a file written so shortly before the record that a later write could leave its times as
  // they are (`racy`: always compared by content), for what the session wrote itself, and for a
  // file read just before it was rewritten in place.
  struct FileMark {
    FileStamp stamp;
    std::string md5;
    bool racy = false;
  };
  using GridKey = std::pair<std::string, std::string>;  // (owner: "" or node file id, grid)

  bool taken = false;
  // Something changed that no later edit can take back (a working copy written over a file
  // that had changed, a grid of a node the record never saw).
  bool changed = false;
  std::string scalars;                    // digest of the tree, records, résumés, names, state
  std::map<std::string, FileMark> files;  // every file of the work folder, by full path
  std::map<std::string, FileMark> ownWrites;  // working copies the session wrote since
  std::map<GridKey, std::string> gridsFirst;  // a node's grids when first in memory since
  std::map<GridKey, std::string> gridsLeft;   // a node's grids when last written to its copy
  int64_t racyFromNs = 0;  // files modified at or after this moment get their content kept
};

// What a command that may be undone (an import) keeps before it writes: whether the project was
// as opened or last saved, and how it stood then (the tree and records, the grids in memory).
struct TSavedMark {
  bool unchanged = false;
  std::string scalars;
  std::map<TSavedState::GridKey, std::string> grids;
};

}  // namespace tl
