#pragma once
// The writes into some folders as the file system reports them (inotify), counted per file: a
// rename into place is one write of the file it replaces (an atomic write), a file written where
// it stands is one as well, and a temporary file made and never put in place counts as a write
// of its own name (a write thrown away). The events of calls that have returned are all queued
// when Writes() reads them: it waits for nothing.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tl::test {

// The writes into some folders since the watch began, by the path of the file written.
class WriteWatch {
 public:
  WriteWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~WriteWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  bool Add(std::string folder) {
    if (folder.back() != '/') folder += '/';
    const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                       IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO);
    if (wd < 0) return false;
    folders_[wd] = folder;
    return true;
  }

  // Every file written (renamed into place, or written where it stands) with its count. The
  // events of calls that have returned are all queued: reading until none is left misses none.
  std::map<std::string, int> Writes(bool& overflow) {
    struct Event {
      uint32_t mask;
      std::string path;
    };
    std::vector<Event> events;
    alignas(inotify_event) char buffer[64 * 1024];
    overflow = false;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_Q_OVERFLOW) overflow = true;
        if (e->len > 0 && folders_.count(e->wd))
          events.push_back({e->mask, folders_[e->wd] + e->name});
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    std::set<std::string> movedAway;
    for (const Event& e : events)
      if (e.mask & IN_MOVED_FROM) movedAway.insert(e.path);
    std::map<std::string, int> writes;
    std::set<std::string> renamedOpen;  // renamed into place, its writer not closed yet
    for (const Event& e : events) {
      if (e.mask & IN_MOVED_TO) {
        ++writes[e.path];
        renamedOpen.insert(e.path);
      }
      // Closed after writing: the end of a write renamed into place just before, else written
      // where it stands (unless renamed away later: a temporary file put in place).
      if (e.mask & IN_CLOSE_WRITE) {
        if (renamedOpen.erase(e.path) == 0 && !movedAway.count(e.path)) ++writes[e.path];
      }
    }
    return writes;
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

// The regular files directly in `folders` (each ending in '/'; "" skipped) with what they hold.
inline std::map<std::string, std::string> FolderContents(const std::vector<std::string>& folders) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      if (!e.is_regular_file(ec)) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// A command wrote each file `watch` saw written at most once, and none that holds afterwards
// what it held before (`before`, `after`: FolderContents of the watched folders); the files named
// in `notJudged` (names, not paths) are left out, and without `newJudged` the files the command
// made. `writes`: what a WriteWatch saw (Writes), for a caller that counts some files itself.
inline void ExpectEachWrittenOnceWhenChanged(const std::map<std::string, int>& writes,
                                             const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after,
                                             const std::set<std::string>& notJudged = {},
                                             bool newJudged = true) {
  for (const auto& [path, n] : writes) {
    if (notJudged.count(std::filesystem::path(path).filename().string())) continue;
    if (!newJudged && !before.count(path)) continue;
    const auto was = before.find(path), now = after.find(path);
    const bool same = was != before.end() && now != after.end() && was->second == now->second;
    EXPECT_LE(n, 1) << path << " written " << n << " times";
    EXPECT_FALSE(same && n > 0) << path << " written with the bytes it held";
  }
}

// The same over what `watch` saw.
inline void ExpectEachWrittenOnceWhenChanged(WriteWatch& watch,
                                             const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after,
                                             const std::set<std::string>& notJudged = {},
                                             bool newJudged = true) {
  bool overflow = false;
  const std::map<std::string, int> writes = watch.Writes(overflow);
  ASSERT_FALSE(overflow);
  ExpectEachWrittenOnceWhenChanged(writes, before, after, notJudged, newJudged);
}

}  // namespace tl::test
