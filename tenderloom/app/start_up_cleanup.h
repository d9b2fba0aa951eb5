#pragma once
// What a command killed half-way leaves behind, removed at the next start.
//
// A command that keeps files of its own while it runs removes them when it ends; killed, it
// cannot. Each such command adds one line to StartUpLeftovers: a folder of its own that it
// empties before use (its whole content goes), the folders it makes with mkdtemp inside a folder
// (those whose names have the form of its pattern go, nothing else there), a folder it makes for
// itself and removes (the folder goes), or a folder it saves files into, where an interrupted
// save leaves its half-written file (only files of the exact names our writers give their
// temporary files go, and only those no process has open, locked or not). Nothing else is ever
// removed, so a user's files beside them stay.
//
// Every removal goes through the guarded walk of base/files.h: never through a link, never into
// another file system mounted inside; a folder that goes whole goes only when it is this user's.
//
// Only a run that holds the instance lock and the work-folder lock removes anything: then no
// other instance of this program folder runs (a second one is refused, one started with "DZPB"
// is a guest of the work folder), so nothing removed is in use.
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class AppContext;
struct TInstanceGuard;

struct TLeftover {
  enum Kind {
    Content,      // everything inside `folder` goes; the folder stays
    TempFolders,  // the folders of `folder` named by the mkdtemp `pattern` go
    Whole,        // `folder` itself goes with what it holds (never a link, never another user's)
    HalfWritten,  // the temporary files interrupted saves left in `folder` (IsHalfWrittenFile)
    HalfWrittenBelow,  // the same in `folder` and every folder of its own below it
  };
  std::string folder;  // ends with '/'
  Kind kind = Content;
  // TempFolders: a mkdtemp pattern ("templh-XXXXXX"): the folders of `folder` whose names are
  // the pattern with each trailing 'X' replaced by a letter or digit go.
  std::string pattern;
};

// The leftovers of every command, one line each.
std::vector<TLeftover> StartUpLeftovers(const AppContext& ctx);

// Removes StartUpLeftovers(ctx) when `guard` holds both locks; false (nothing touched) when it
// does not. A folder that is missing is passed over.
bool RemoveStartUpLeftovers(const AppContext& ctx, const TInstanceGuard& guard);

// Whether `name` is `pattern` with each of its trailing 'X's replaced by a letter or a digit.
bool MatchesTempPattern(const std::string& name, const std::string& pattern);

// Whether `name` is the temporary file of an interrupted save: the project file written
// beside its place ("<name>.tmp~" + 12 lower-case hex digits, TempNameBeside) or a copy written
// atomically ("." + name + "." + 12 lower-case hex digits + ".tmp", WriteFileAtomic).
bool IsHalfWrittenFile(std::string_view name);

}  // namespace tl
