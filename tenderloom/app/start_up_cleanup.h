#pragma once
// What a command killed half-way leaves behind, removed at the next start.
//
// A command that keeps files of its own while it runs removes them when it ends; killed, it
// cannot. Each such command adds one line to StartUpLeftovers: either a folder of its own that it
// empties before use (its whole content goes), or the folders it makes with mkdtemp inside a
// folder (those whose names have the form of its pattern go, nothing else there). Nothing else is
// ever removed, so a user's files beside them stay.
//
// Only a run that holds the instance lock and the work-folder lock removes anything: then no
// other instance of this program folder runs (a second one is refused, one started with "DZPB"
// is a guest of the work folder), so nothing removed is in use.
#include <string>
#include <vector>

namespace tl {

class AppContext;
struct TInstanceGuard;

struct TLeftover {
  std::string folder;  // ends with '/'
  // Empty: everything inside `folder` goes (the folder stays, unless `whole`). Otherwise a
  // mkdtemp pattern ("templh-XXXXXX"): the folders of `folder` whose names are the pattern with
  // each trailing 'X' replaced by a letter or digit go.
  std::string pattern;
  // `folder` itself goes with what it holds: a folder a command makes for itself and removes
  // (never a link, never another user's).
  bool whole = false;
};

// The leftovers of every command, one line each.
std::vector<TLeftover> StartUpLeftovers(const AppContext& ctx);

// Removes StartUpLeftovers(ctx) when `guard` holds both locks; false (nothing touched) when it
// does not. A folder that is missing is passed over.
bool RemoveStartUpLeftovers(const AppContext& ctx, const TInstanceGuard& guard);

// Whether `name` is `pattern` with each of its trailing 'X's replaced by a letter or a digit.
bool MatchesTempPattern(const std::string& name, const std::string& pattern);

}  // namespace tl
