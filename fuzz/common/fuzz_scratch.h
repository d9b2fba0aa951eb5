#pragma once
// The scratch folder of one fuzzing process, for targets whose readers take a file: made with
// mkdtemp (mode 0700) under TMPDIR (the system's temporary folder when it is unset) and removed,
// with everything in it, when the process exits. Inputs are written into it with
// WriteScratchFile, mode 0600. So other users see nothing of a run, two runs never meet each
// other's files, and a run leaves nothing behind.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tl::fuzz {

// The folder, ending in '/'; made at the first call.
inline const std::string& ScratchFolder() {
  // Never freed: the exit handler that removes the folder still reads the name.
  static const std::string* folder = [] {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "tl-fuzz-XXXXXX").string();
    if (ec || !::mkdtemp(tmpl.data())) {
      std::perror("no scratch folder under TMPDIR");
      std::abort();
    }
    auto* made = new std::string(tmpl + "/");
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(ScratchFolder(), e);
    });
    return made;
  }();
  return *folder;
}

// The path of `name` in the scratch folder.
inline std::string ScratchPath(const std::string& name) {
  return ScratchFolder() + name;
}

// Writes `bytes` as the scratch folder's file `name` (replaced when it exists), mode 0600.
// False when it cannot be written whole.
inline bool WriteScratchFile(const std::string& name, std::string_view bytes) {
  const std::string path = ScratchPath(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace tl::fuzz
