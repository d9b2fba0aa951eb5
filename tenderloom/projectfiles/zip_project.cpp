#include "tenderloom/projectfiles/zip_project.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/zip_archive.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string RandomHex(size_t bytes) {
  unsigned char raw[16] = {};
  bytes = std::min(bytes, sizeof raw);
  if (getrandom(raw, bytes, 0) != ssize_t(bytes)) {
    // Uniqueness is all that matters here; fall back to the address and the clock.
    uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(&raw)) ^ uint64_t(time(nullptr)) ^
                 (uint64_t(getpid()) << 32);
    std::memcpy(raw, &v, std::min(bytes, sizeof v));
  }
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < bytes; ++i) {
    s.push_back(hex[raw[i] >> 4]);
    s.push_back(hex[raw[i] & 15]);
  }
  return s;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Files below `dir`, sorted byte-wise, files of a folder before its subfolders. Symbolic
// links are not followed.
void CollectFolder(const std::string& dir, const std::string& memberPrefix,
                   std::vector<ZipMember>& out) {
  std::vector<std::string> files, folders;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    fs::file_status st = it->symlink_status(ec2);
    if (ec2) continue;
    std::string name = it->path().filename().string();
    if (fs::is_regular_file(st)) files.push_back(name);
    if (fs::is_directory(st)) folders.push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const std::string& f : files) out.push_back({Join(dir, f), memberPrefix + f});
  for (const std::string& d : folders) CollectFolder(Join(dir, d), memberPrefix + d + "/", out);
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string TempNameBeside(const std::string& path) {
  return path + ".tmp~" + RandomHex(6);
}

TempFileLock::TempFileLock(const std::string& tempPath)
    : fd_(::open(tempPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)) {
  if (fd_ >= 0) LockTempFile(fd_);
}

TempFileLock::~TempFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

void RemoveLeftoverZipTemps(const std::string& path) {
  const std::string base = fs::path(path).filename().string();
  RemoveLeftoverTemps(path, [&](std::string_view name) {
    constexpr std::string_view kMark = ".tmp~";
    constexpr size_t kHexDigits = 12;
    if (name.size() != base.size() + kMark.size() + kHexDigits) return false;
    if (name.substr(0, base.size()) != base || name.substr(base.size(), kMark.size()) != kMark)
      return false;
    for (char c : name.substr(base.size() + kMark.size()))
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
  });
}

std::vector<ZipMember> ProjectMembers(const std::string& projectName, const std::string& workDir) {
  const std::string& P = projectName;
  std::vector<ZipMember> members;
  auto addFile = [&](const std::string& name) {
    std::optional<std::string> found = FindFileNoCase(workDir, name);
    if (found && IsRegular(*found)) {
      members.push_back({*found, fs::path(*found).filename().string()});
    }
  };
  for (const char* name : {"ZBSM.pdf"}) addFile(name);
  for (const char* ext : {".XMFZR", ".JSFZR", ".SGY", ".ZLY", ".AQY"}) addFile(P + ext);
  addFile("TBSM.pdf");
  addFile(P + ".idx");
  addFile(P + ".ids");
  addFile("hcImport.ini");
  addFile("PrjInfo.ini");
  if (!P.empty()) {
    std::optional<std::string> folder = FindFileNoCase(workDir, P);
    struct stat st;
    if (folder && ::lstat(folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      CollectFolder(*folder, fs::path(*folder).filename().string() + "/", members);
    }
  }
  addFile("QdpsParam.ini");
  addFile("Version.ini");
  addFile("Config.ini");
  return members;
}

bool ZipProject(ZipSignatures& sigs, const std::string& zipName, const std::string& password,
                const std::string& projectName, const std::string& workDir, std::string* error) {
  SetProgramZipSignatures(sigs);
  try {
    std::vector<ZipMember> members = ProjectMembers(projectName, workDir);
    const std::string temp = TempNameBeside(zipName);
    ZipWriter writer(sigs);
    writer.SetPassword(password);
    writer.SetLevel(6);
    TempFileLock lock(temp);
    bool ok = writer.Create(temp, error);
    std::vector<ZipWriter::DiskMember> files;
    for (const ZipMember& m : members) files.push_back({m.diskPath, m.memberName});
    ok = ok && writer.AddFiles(files, error);
    ok = ok && writer.Finish(error);
    if (ok && ::rename(temp.c_str(), zipName.c_str()) != 0) {
      SetError(error, "cannot replace \"" + zipName + "\": " + std::strerror(errno));
      ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    if (ok) RemoveLeftoverZipTemps(zipName);
    return ok;
  } catch (const std::exception& ex) {
    SetError(error, ex.what());
    return false;
  }
}

namespace {

// Removes the staging folder whatever happens.
struct StagingGuard {
  std::string path;
  ~StagingGuard() {
    if (path.empty()) return;
    std::error_code ec;
    // Read-only files are removable in a writable folder; folders we made are writable.
    fs::remove_all(path, ec);
  }
};

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

std::string JoinParts(const std::vector<std::string>& parts, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    if (i) s += '/';
    s += parts[i];
  }
  return s;
}

}  // namespace

bool UnzipFileWithProgress(ZipSignatures& sigs, const std::string& zipName,
                           const std::string& destDir, const std::string& password,
                           const std::function<void(int)>& onPercent, int* extracted,
                           std::string* error, uint64_t maxTotalSize, bool* overCap,
                           uint64_t* declaredTotal) {
  if (extracted) *extracted = 0;
  if (overCap) *overCap = false;
  if (declaredTotal) *declaredTotal = 0;
  SetProgramZipSignatures(sigs);
  try {
    ZipReader reader(sigs);
    if (!reader.Open(zipName, error)) return false;
    const std::vector<ZipEntry>& entries = reader.Entries();
    if (entries.empty()) {
      SetError(error, "the archive \"" + zipName + "\" holds no members");
      return false;
    }
    uint64_t total = 0;
    for (const ZipEntry& e : entries) total += e.uncompressedSize;
    if (declaredTotal) *declaredTotal = total;
    if (maxTotalSize > 0) {
      // The reader never gives more bytes than a member declares, so the declared sizes bound
      // what lands on disk.
      if (total > maxTotalSize) {
        if (overCap) *overCap = true;
        SetError(error, "the archive \"" + zipName + "\" unpacks to " + std::to_string(total) +
                            " bytes, more than the " + std::to_string(maxTotalSize) + " allowed");
        return false;
      }
      // Within the cap, an archive that is mostly a bomb (a megabyte of deflated zeros declares
      // a gigabyte) would still fill the disk before anything looked at what it holds.
      std::error_code ec;
      const uint64_t packed = fs::file_size(zipName, ec);
      if (!ec && total > kUnpackedRatioFloor && total / kMaxUnpackedRatio > packed) {
        if (overCap) *overCap = true;
        SetError(error, "the archive \"" + zipName + "\" unpacks to " + std::to_string(total) +
                            " bytes from " + std::to_string(packed) + ", more than " +
                            std::to_string(kMaxUnpackedRatio) + " times its size");
        return false;
      }
    }
    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> parts(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!SplitMemberName(entries[i], parts[i], error)) return false;
    }
    if (destDir.empty()) {
      SetError(error, "no destination folder given");
      return false;
    }
    std::error_code ec;
    fs::create_directories(destDir, ec);
    if (!fs::is_directory(destDir)) {
      SetError(error, "cannot create the folder \"" + destDir + "\"");
      return false;
    }
    StagingGuard staging;
    const std::string stageDir = Join(destDir, ".tl-unzip-" + RandomHex(6));
    if (::mkdir(stageDir.c_str(), 0700) != 0) {
      SetError(error,
               "cannot create a staging folder in \"" + destDir + "\": " + std::strerror(errno));
      return false;
    }
    staging.path = stageDir;

    // 1. Extract and verify everything into the staging folder.
    std::vector<std::string> order;  // relative paths of files, first occurrence order
    std::set<std::string> seenFiles, dirs;
    for (size_t i = 0; i < entries.size(); ++i) {
      const ZipEntry& e = entries[i];
      const std::string rel = JoinParts(parts[i], parts[i].size());
      const std::string staged = Join(stageDir, rel);
      const bool isDir = e.IsDirectory();
      auto conflict = [&]() {
        SetError(error, "member \"" + e.name + "\" conflicts with another member");
        return false;
      };
      if (isDir) {
        MakePrivateFolder(staged);
        if (!fs::is_directory(staged)) return conflict();
        dirs.insert(rel);
        continue;
      }
      if (parts[i].size() > 1) {
        if (!MakePrivateFolder(Join(stageDir, JoinParts(parts[i], parts[i].size() - 1))))
          return conflict();
      }
      ::unlink(staged.c_str());  // a repeated member: the later one wins
      // Unpacked project data is the user's alone: 0600, read-only members 0400.
      int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) {
        if (errno == EISDIR || errno == ENOTDIR || errno == EEXIST) return conflict();
        SetError(error, "cannot write \"" + e.name + "\": " + std::strerror(errno));
        return false;
      }
      int lastPct = -1;
      bool ok = reader.Extract(
          i, password, [&](const char* p, size_t n) { return WriteAll(fd, p, n); }, error,
          [&](uint64_t done, uint64_t total) {
            if (!onPercent) return;
            int pct = total ? int(done * 100 / total) : 100;
            if (pct != lastPct) {
              lastPct = pct;
              onPercent(pct);
            }
          });
      if (ok && lastPct != 100 && onPercent) onPercent(100);
      if (ok) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(e.ModTime());
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::futimens(fd, times);
        if (e.ReadOnly()) {
          struct stat st;
          if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & 0555);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
          SetError(error, "cannot write \"" + e.name + "\": " + std::strerror(errno));
          return false;
        }
      } else {
        ::close(fd);
        return false;
      }
      if (seenFiles.insert(rel).second) order.push_back(rel);
    }

    // 2. Check the destination can take every member before moving any of them.
    auto checkPath = [&](const std::string& rel, bool isDir) -> bool {
      std::vector<std::string> comps;
      size_t start = 0;
      for (size_t p; (p = rel.find('/', start)) != std::string::npos; start = p + 1) {
        comps.push_back(rel.substr(start, p - start));
      }
      comps.push_back(rel.substr(start));
      std::string cur = destDir;
      for (size_t k = 0; k < comps.size(); ++k) {
        cur = Join(cur, comps[k]);
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0) return true;  // missing: created when moving
        const bool last = k + 1 == comps.size();
        if (!last || isDir) {
          if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
            SetError(error, "\"" + cur + "\" is in the way of member \"" + rel + "\"");
            return false;
          }
        } else if (S_ISDIR(st.st_mode)) {
          SetError(error, "\"" + cur + "\" is a folder; member \"" + rel + "\" cannot replace it");
          return false;
        }
      }
      return true;
    };
    for (const std::string& d : dirs) {
      if (!checkPath(d, true)) return false;
    }
    for (const std::string& f : order) {
      if (!checkPath(f, false)) return false;
    }

    // 3. Move into place. rename() replaces read-only targets as well.
    for (const std::string& d : dirs) {
      MakePrivateFolder(Join(destDir, d));
      if (!fs::is_directory(Join(destDir, d))) {
        SetError(error, "cannot create the folder \"" + Join(destDir, d) + "\"");
        return false;
      }
    }
    for (const std::string& f : order) {
      const std::string target = Join(destDir, f);
      if (f.find('/') != std::string::npos) MakePrivateFolder(fs::path(target).parent_path());
      if (::rename(Join(stageDir, f).c_str(), target.c_str()) != 0) {
        SetError(error, "cannot put \"" + f + "\" into place: " + std::strerror(errno));
        return false;
      }
    }
    if (extracted) *extracted = int(entries.size());
    return true;
  } catch (const std::exception& ex) {
    SetError(error, ex.what());
    return false;
  }
}

bool UnzipFile(ZipSignatures& sigs, const std::string& zipName, const std::string& destDir,
               const std::string& password, std::string* error) {
  return UnzipFileWithProgress(sigs, zipName, destDir, password, {}, nullptr, error);
}

bool UnzipFileCapped(ZipSignatures& sigs, const std::string& zipName, const std::string& destDir,
                     const std::string& password, uint64_t maxTotalSize, std::string* error,
                     bool* overCap, uint64_t* declaredTotal) {
  return UnzipFileWithProgress(sigs, zipName, destDir, password, {}, nullptr, error, maxTotalSize,
                               overCap, declaredTotal);
}

std::string UnpackedSizeCapMessage(const std::string& fileName, uint64_t declaredTotal,
                                   uint64_t maxTotalSize) {
  const auto mb = [](uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); };
  if (declaredTotal <= maxTotalSize)  // within the cap: the ratio refused it
    return "文件“" + fileName + "”解压后有 " + mb(declaredTotal) + " MB，是文件本身的 " +
           std::to_string(kMaxUnpackedRatio) + " 倍以上，不是本程序保存的文件，不能打开！";
  return "文件“" + fileName + "”解压后有 " + mb(declaredTotal) + " MB，超过了允许的 " +
         mb(maxTotalSize) + " MB（Config.ini [Other] PackageMaxSize），不能打开！";
}

}  // namespace tl
