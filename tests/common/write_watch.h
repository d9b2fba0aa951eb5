#pragma once
// The writes into some folders as the file system reports them (inotify), counted per file: a
// rename into place is one write of the file it replaces (an atomic write), a file written where
// it stands is one as well, and a temporary file made and never put in place counts as a write
// of its own name (a write thrown away). The events of calls that have returned are all queued
// when Writes() reads them: it waits for nothing.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace tl::test
