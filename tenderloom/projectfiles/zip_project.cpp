#include "tenderloom/projectfiles/zip_project.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_util.h"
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

// Files below `dir`, sorted byte-wise, files of a folder before its subfolders. A symbolic
// link is listed as a file, never followed into: it is no file of the program's, and the save
// that packs the folder judges every member's place before it packs (ZipProject refuses one).
void CollectFolder(const std::string& dir, const std::string& memberPrefix,
                   std::vector<ZipMember>& out) {
  std::vector<std::string> files, folders;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    fs::file_status st = it->symlink_status(ec2);
    if (ec2) continue;
    std::string name = it->path().filename().string();
    if (fs::is_regular_file(st) || fs::is_symlink(st)) files.push_back(name);
    if (fs::is_directory(st)) folders.push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const std::string& f : files) out.push_back({Join(dir, f), memberPrefix + f});
  for (const std::string& d : folders) CollectFolder(Join(dir, d), memberPrefix + d + "/", out);
}

// A regular file, or a link put at its place (listed so that the save judges it; never packed).
bool FileOrLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// ".tmp~" and the 12 hex digits of six random bytes.
constexpr size_t kTempMarkLength = 5 + 12;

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
    return IsTempNameBesideAnyFile(name) && name.size() == base.size() + kTempMarkLength &&
           name.substr(0, base.size()) == base;
  });
}

bool IsTempNameBesideAnyFile(std::string_view name) {
  constexpr std::string_view kMark = ".tmp~";
  if (name.size() <= kTempMarkLength) return false;
  const std::string_view tail = name.substr(name.size() - kTempMarkLength);
  if (tail.substr(0, kMark.size()) != kMark) return false;
  for (char c : tail.substr(kMark.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::vector<ZipMember> ProjectMembers(const std::string& projectName, const std::string& workDir) {
  const std::string& P = projectName;
  std::vector<ZipMember> members;
  auto addFile = [&](const std::string& name) {
    std::optional<std::string> found = FindFileNoCase(workDir, name);
    if (found && FileOrLink(*found)) {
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
                const std::string& projectName, const std::string& workDir, std::string* error,
                int* writeErrno) {
  SetProgramZipSignatures(sigs);
  if (writeErrno) *writeErrno = 0;
  try {
    std::vector<ZipMember> members = ProjectMembers(projectName, workDir);
    // A link at a member's place leads to a file of someone's elsewhere: it never goes out
    // inside the container (the save names it before it gets here).
    for (const ZipMember& m : members)
      if (IsLink(m.diskPath)) {
        SetError(error, "\"" + m.diskPath + "\" is a link, not the program's file: not packed");
        return false;
      }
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
    if (!ok && writeErrno) *writeErrno = writer.WriteErrno();
    if (ok && ::rename(temp.c_str(), zipName.c_str()) != 0) {
      if (writeErrno) *writeErrno = errno;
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
    if (!path.empty()) RemoveOwnFolder(path);
  }
};

// One sync of the file system that holds `folder`: it waits for every file written there.
bool SyncFileSystemOf(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;  // nothing written and no error: the disk took no more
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

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The first member ZipProject never stores, or entries.size() when there is none. Names compare
// ignoring ASCII case, as ZipProject looks them up. The project's name P is the stem of the
// index file (else of the whole-project file, else the folder of the nested members).
size_t StrangeProjectMember(const std::vector<ZipEntry>& entries,
                            const std::vector<std::vector<std::string>>& parts) {
  static constexpr std::string_view kShared[] = {"zbsm.pdf",    "tbsm.pdf",      "hcimport.ini",
                                                 "prjinfo.ini", "qdpsparam.ini", "version.ini",
                                                 "config.ini"};
  static constexpr std::string_view kOwn[] = {".xmfzr", ".jsfzr", ".sgy", ".zly",
                                              ".aqy",   ".idx",   ".ids"};
  auto topFile = [&](size_t i) { return parts[i].size() == 1 && !entries[i].IsDirectory(); };
  std::string stem;
  for (std::string_view ext : {std::string_view(".idx"), std::string_view(".ids")}) {
    for (size_t i = 0; i < entries.size() && stem.empty(); ++i) {
      const std::string name = LowerAscii(parts[i][0]);
      if (topFile(i) && EndsWith(name, ext)) stem = name.substr(0, name.size() - ext.size());
    }
  }
  for (size_t i = 0; i < entries.size() && stem.empty(); ++i)
    if (!topFile(i)) stem = LowerAscii(parts[i][0]);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string first = LowerAscii(parts[i][0]);
    if (!topFile(i)) {
      if (first != stem) return i;
      continue;
    }
    bool known = std::find(std::begin(kShared), std::end(kShared), first) != std::end(kShared);
    for (std::string_view ext : kOwn) known = known || first == stem + std::string(ext);
    if (!known) return i;
  }
  return entries.size();
}

// Checks `bounds` on the directory; false with `refusal` and `error` set when they refuse it.
bool WithinUnpackBounds(const std::vector<ZipEntry>& entries,
                        const std::vector<std::vector<std::string>>& parts, uint64_t packed,
                        const std::string& zipName, const UnpackBounds& bounds,
                        UnpackRefusal& refusal, std::string* error) {
  using Reason = UnpackRefusal::Reason;
  const std::string named = "the archive \"" + zipName + "\"";
  auto refuse = [&](Reason reason, std::string why) {
    refusal.reason = reason;
    SetError(error, named + " " + why);
    return false;
  };
  const uint64_t total = refusal.declaredTotal;
  if (total > bounds.maxTotalSize)
    return refuse(Reason::TotalSize, "unpacks to " + std::to_string(total) +
                                         " bytes, more than the " +
                                         std::to_string(bounds.maxTotalSize) + " allowed");
  // Within the cap, an archive that is mostly a bomb (a megabyte of deflated zeros declares a
  // gigabyte) would still fill the disk before anything looked at what it holds.
  if (total > kUnpackedRatioFloor && total / kMaxUnpackedRatio > packed)
    return refuse(Reason::TotalRatio, "unpacks to " + std::to_string(total) + " bytes from " +
                                          std::to_string(packed) + ", more than " +
                                          std::to_string(kMaxUnpackedRatio) + " times its size");
  if (entries.size() > kMaxContainerMembers)
    return refuse(Reason::MemberCount, "holds " + std::to_string(entries.size()) +
                                           " members, more than the " +
                                           std::to_string(kMaxContainerMembers) + " allowed");
  for (const ZipEntry& e : entries) {
    // The whole archive's ratio is diluted by anything incompressible beside the bomb.
    if (e.uncompressedSize > kUnpackedRatioFloor &&
        uint64_t(e.uncompressedSize) > kMaxUnpackedRatio * uint64_t(e.compressedSize)) {
      refusal.member = e.name;
      refusal.memberDeclared = e.uncompressedSize;
      return refuse(Reason::MemberRatio, "holds \"" + e.name + "\", which unpacks to " +
                                             std::to_string(e.uncompressedSize) + " bytes from " +
                                             std::to_string(e.compressedSize));
    }
  }
  size_t strange = entries.size();
  if (bounds.kind == ContainerKind::Project) {
    strange = StrangeProjectMember(entries, parts);
  } else if (bounds.kind == ContainerKind::Package) {
    for (size_t i = 0; i < entries.size() && strange == entries.size(); ++i)
      if (parts[i].size() > 1 || entries[i].IsDirectory()) strange = i;
  }
  if (strange < entries.size()) {
    refusal.member = entries[strange].name;
    return refuse(Reason::Member,
                  "holds \"" + entries[strange].name + "\", which no container of its kind holds");
  }
  return true;
}

// The entry at the place of the member `parts` below `destDir`, or on the way to it, that is not
// the program's own, as the unpacking's refusal (none when the way is free or the program's).
UnpackWriteFailure ForeignPlaceOfMember(const std::string& destDir,
                                        const std::vector<std::string>& parts, bool isDir) {
  UnpackWriteFailure refused;
  std::string cur = destDir;
  while (cur.size() > 1 && cur.back() == '/') cur.pop_back();
  for (size_t k = 0; k < parts.size(); ++k) {
    cur += "/" + parts[k];
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0) return {};
    const bool last = k + 1 == parts.size();
    if (!last || isDir || S_ISDIR(st.st_mode)) {
      const FolderStanding standing = StandingOf(cur);
      if (standing == FolderStanding::Link || standing == FolderStanding::OtherUsers) {
        refused.foreign = {cur, standing};
        refused.errnum = standing == FolderStanding::Link ? ELOOP : EPERM;
        return refused;
      }
      continue;  // another kind of entry in the way: the member's conflict, said below
    }
    if (ForeignFile file = ForeignFileAt(cur)) {
      refused.errnum = file.standing == FileStanding::Link         ? ELOOP
                       : file.standing == FileStanding::OtherUsers ? EPERM
                       : file.standing == FileStanding::Mounted    ? EXDEV
                                                                   : EISDIR;
      refused.foreignFile = file;
      return refused;
    }
  }
  return {};
}

}  // namespace

bool UnzipFileWithProgress(ZipSignatures& sigs, const std::string& zipName,
                           const std::string& destDir, const std::string& password,
                           const std::function<void(int)>& onPercent, int* extracted,
                           std::string* error, const UnpackBounds& bounds, UnpackRefusal* refusal,
                           UnpackWriteFailure* writeError) {
  if (extracted) *extracted = 0;
  if (writeError) *writeError = UnpackWriteFailure{};
  // A write to the destination that failed: the system's reason, for the caller to name, asked
  // now (the staging folder's removal frees the files it took).
  auto failedWrite = [&](int e, const std::string& member = {}) {
    if (!writeError) return;
    *writeError = UnpackWriteFailureAt(e, destDir);
    writeError->member = member;
    errno = e;
  };
  UnpackRefusal ownRefusal;
  UnpackRefusal& refused = refusal ? *refusal : ownRefusal;
  refused = UnpackRefusal{};
  // No cap named is the shipped cap, never none.
  UnpackBounds held = bounds;
  if (held.maxTotalSize == 0) held.maxTotalSize = kDefaultMaxUnpackedSize;
  refused.maxTotalSize = held.maxTotalSize;
  SetProgramZipSignatures(sigs);
  try {
    ZipReader reader(sigs);
    if (!reader.Open(zipName, error)) return false;
    const std::vector<ZipEntry>& entries = reader.Entries();
    if (entries.empty()) {
      SetError(error, "the archive \"" + zipName + "\" holds no members");
      return false;
    }
    refused.members = entries.size();
    for (const ZipEntry& e : entries) refused.declaredTotal += e.uncompressedSize;
    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> parts(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!SplitMemberName(entries[i], parts[i], error)) return false;
    }
    {
      std::error_code ec;
      const uint64_t packed = fs::file_size(zipName, ec);
      if (ec) {
        SetError(error, "cannot read the size of \"" + zipName + "\": " + ec.message());
        return false;
      }
      if (!WithinUnpackBounds(entries, parts, packed, zipName, held, refused, error)) return false;
    }
    if (destDir.empty()) {
      SetError(error, "no destination folder given");
      return false;
    }
    // What stands at a member's place and is not the program's (a link, another user's file or
    // folder, a file bound there) would be written through or renamed over: nothing is unpacked.
    for (size_t i = 0; i < entries.size(); ++i) {
      UnpackWriteFailure foreign =
          ForeignPlaceOfMember(destDir, parts[i], entries[i].IsDirectory());
      if (!foreign) continue;
      SetError(error, "\"" +
                          (foreign.foreignFile ? foreign.foreignFile.path : foreign.foreign.path) +
                          "\" is not the program's own; member \"" + entries[i].name +
                          "\" is not put there");
      if (writeError) *writeError = foreign;
      return false;
    }
    if (!MakePrivateFolder(destDir, error)) {
      // A folder that cannot be made is the computer's fault, not the archive's.
      const int e = errno ? errno : EIO;
      if (writeError) {
        *writeError = UnpackWriteFailureAt(e, destDir);
        writeError->folder = destDir;
        writeError->folderExists = StandingOf(destDir) == FolderStanding::Own;
      }
      return false;
    }
    StagingGuard staging;
    const std::string stageDir = Join(destDir, ".tl-unzip-" + RandomHex(6));
    if (::mkdir(stageDir.c_str(), 0700) != 0) {
      failedWrite(errno);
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
      // A member's folder that cannot be made: another member in its way, or the disk's reason.
      auto folderFailed = [&]() {
        const int err = errno;
        if (err == ENOTDIR || err == EEXIST || err == EISDIR || err == 0) return conflict();
        failedWrite(err, e.name);
        SetError(error, "cannot create the folder of \"" + e.name + "\": " + std::strerror(errno));
        return false;
      };
      if (isDir) {
        if (!MakePrivateFolder(staged)) return folderFailed();
        dirs.insert(rel);
        continue;
      }
      if (parts[i].size() > 1) {
        if (!MakePrivateFolder(Join(stageDir, JoinParts(parts[i], parts[i].size() - 1))))
          return folderFailed();
      }
      ::unlink(staged.c_str());  // a repeated member: the later one wins
      // Unpacked project data is the user's alone: 0600, read-only members 0400.
      int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) {
        if (errno == EISDIR || errno == ENOTDIR || errno == EEXIST) return conflict();
        failedWrite(errno, e.name);
        SetError(error, "cannot write \"" + e.name + "\": " + std::strerror(errno));
        return false;
      }
      int lastPct = -1;
      bool ok = reader.Extract(
          i, password,
          [&](const char* p, size_t n) {
            if (WriteAll(fd, p, n)) return true;
            failedWrite(errno, e.name);
            return false;
          },
          error,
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
        // The disk starts writing the member now; one sync below waits for all of them (a sync
        // of each member cost a few milliseconds apiece, most of an open's time).
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (::close(fd) != 0) {
          failedWrite(errno, e.name);
          SetError(error, "cannot write \"" + e.name + "\": " + std::strerror(errno));
          return false;
        }
      } else {
        ::close(fd);
        return false;
      }
      if (seenFiles.insert(rel).second) order.push_back(rel);
    }

    // Every member is on disk before any of them is moved into place.
    if (!SyncFileSystemOf(stageDir)) {
      failedWrite(errno);
      SetError(error,
               "cannot write the members of \"" + zipName + "\" to disk: " + std::strerror(errno));
      return false;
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
                     const std::string& password, const UnpackBounds& bounds, std::string* error,
                     UnpackRefusal* refusal, UnpackWriteFailure* writeError) {
  return UnzipFileWithProgress(sigs, zipName, destDir, password, {}, nullptr, error, bounds,
                               refusal, writeError);
}

UnpackWriteFailure UnpackWriteFailureAt(int errnum, const std::string& where) {
  UnpackWriteFailure f;
  f.errnum = errnum;
  if (errnum != ENOSPC) return f;
  fs::path at(where);
  while (!at.empty()) {
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) == 0) {
      f.noFilesLeft = st.f_files > 0 && (st.f_ffree == 0 || st.f_favail == 0);
      break;
    }
    if (!at.has_relative_path()) break;
    at = at.parent_path();
  }
  return f;
}

UnpackWriteFailure UnpackFolderRefusal(const std::string& folder) {
  if (::access(folder.c_str(), W_OK) == 0) return {};
  const int e = errno;
  UnpackWriteFailure f = UnpackWriteFailureAt(e, folder);
  if (e == ENOTDIR || e == ENOENT) f.folder = folder;
  return f;
}

namespace {

// The reason of a failed write in the user's words, and what to do about it before the command
// is tried again ("" : nothing the user can do but try again). `chosenFile`: the write was of a
// file the user named, in a folder of the user's choosing, rather than into the work folder.
std::pair<std::string, std::string> WriteFailureWords(const UnpackWriteFailure& f,
                                                      bool chosenFile = false) {
  if (f.noFilesLeft) return {"磁盘上的文件数已达上限", "请删除不用的文件"};
  std::string advice;
  if (chosenFile) {
    switch (f.errnum) {
      case EACCES:
      case EPERM:
        return {FileErrorText(f.errnum), "请确认本程序可以写入该文件夹"};
      case EROFS:
        return {FileErrorText(f.errnum), "请让该文件夹所在的磁盘可以写入"};
      case ENAMETOOLONG:
        return {FileErrorText(f.errnum), "请换一个较短的文件名"};
      case EISDIR:
      case ELOOP:
        return {FileErrorText(f.errnum), "请换一个文件名"};
      case EBUSY:  // a file system mounted on the file, or a file the system holds
        return {FileErrorText(f.errnum), "请换一个文件名，或卸下挂载在该处的文件系统"};
      case ENOENT:  // a folder of the path is missing, not the file that is to be made
        return {"文件夹不存在", "请换一个存在的文件夹"};
      default:
        break;
    }
  }
  switch (f.errnum) {
    case ENOSPC:
      advice = "请腾出磁盘空间";
      break;
    case EDQUOT:
      advice = "请删除不用的文件或请管理员提高磁盘配额";
      break;
    case EACCES:
    case EPERM:
      advice = "请确认本程序可以写入工作文件夹";
      break;
    case EROFS:
      advice = "请让工作文件夹所在的磁盘可以写入";
      break;
    case EFBIG:
      advice = "请解除系统对文件大小的限制";
      break;
    case EIO:
      advice = "请检查磁盘";
      break;
    case ENAMETOOLONG:  // the work folder's own path, not a member's
      advice = "请把本程序放到路径较短的文件夹中";
      break;
    case ENOTDIR:
    case EEXIST:
      advice = "请移走挡住该文件夹的同名文件";
      break;
    case EBUSY:
      advice = "请关闭正在使用它的程序，或卸下挂载在该处的文件系统";
      break;
    case ETXTBSY:
    case EAGAIN:
      advice = "请关闭正在使用它的程序";
      break;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      advice = "请关闭一些程序";
      break;
    default:
      break;
  }
  return {FileErrorText(f.errnum), advice};
}

// A folder's path as a message shows it (see ShownFileName).
constexpr size_t kShownFolderChars = 80;

}  // namespace

std::string ShownFileName(const std::string& name) {
  return ShortenedInMiddle(name, kShownNameChars);
}

WriteRefusedWords WriteRefusedWordsOf(const UnpackWriteFailure& failure, const std::string& retry) {
  auto [reason, advice] = WriteFailureWords(failure);
  return {std::move(reason), advice.empty() ? std::string() : advice + "后再" + retry + "。"};
}

std::string WriteRefusedEnding(const UnpackWriteFailure& failure, const std::string& retry) {
  const WriteRefusedWords words = WriteRefusedWordsOf(failure, retry);
  return "（" + words.reason + "）" + (words.advice.empty() ? "。" : "，" + words.advice);
}

std::string FileNotWrittenText(const std::string& path, int errnum, const std::string& retry) {
  const fs::path p(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  auto [reason, advice] = WriteFailureWords(UnpackWriteFailureAt(errnum, folder), true);
  return "不能写入文件“" + ShownFileName(p.filename().string()) + "”（" + reason + "）" +
         (advice.empty() ? "。" : "，" + advice + "后再" + retry + "。");
}

std::string UnpackWriteFailedText(const std::string& fileName, const UnpackWriteFailure& failure,
                                  const std::string& retry) {
  const std::string file = "“" + ShownFileName(fileName) + "”";
  if (failure.FileAtFault())
    return file + "中的文件名“" + ShownFileName(failure.member) +
           "”太长，本机的文件系统不能保存，无法解压。请让提供文件的一方改短文件名后重新制作。";
  if (failure.foreign) return ForeignFolderText(failure.foreign, "TENDERLOOM_HOME", retry);
  if (failure.foreignFile) return ForeignFileText(failure.foreignFile, "TENDERLOOM_HOME", retry);
  if (!failure.notEmptied.empty())
    // On a read-only disk nothing can be moved away either: the disk is what must change.
    return "不能清空工作文件夹：“" + ShortenedInMiddle(failure.notEmptied, kShownFolderChars) +
           "”不能删除（" + FileErrorText(failure.errnum) + "），" +
           (failure.errnum == EROFS ? "请让工作文件夹所在的磁盘可以写入"
                                    : "请移走它（必要时请管理员帮助）") +
           "，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再" + retry + "。";
  std::string text = "不能把" + file + "解压到工作文件夹";
  if (!failure.folder.empty())
    text += failure.folderExists
                ? "：文件夹“" + ShortenedInMiddle(failure.folder, kShownFolderChars) +
                      "”已存在，但不能设为只有本用户可以访问"
                : "：不能建立文件夹“" + ShortenedInMiddle(failure.folder, kShownFolderChars) + "”";
  return text + WriteRefusedEnding(failure, retry);
}

std::string UnpackRefusalMessage(const std::string& fileName, const UnpackRefusal& refusal) {
  using Reason = UnpackRefusal::Reason;
  const auto mb = [](uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); };
  const std::string file = "文件“" + ShownFileName(fileName) + "”";
  const std::string ratio = std::to_string(kMaxUnpackedRatio);
  switch (refusal.reason) {
    case Reason::TotalSize:
      return file + "解压后有 " + mb(refusal.declaredTotal) + " MB，超过了允许的 " +
             mb(refusal.maxTotalSize) + " MB（Config.ini [Other] PackageMaxSize），不能打开！";
    case Reason::TotalRatio:
      return file + "解压后有 " + mb(refusal.declaredTotal) + " MB，是文件本身的 " + ratio +
             " 倍以上，不是本程序保存的文件，不能打开！";
    case Reason::MemberCount:
      return file + "中有 " + std::to_string(refusal.members) +
             " 个文件，一个工程不会有这么多文件（最多 " + std::to_string(kMaxContainerMembers) +
             " 个），不能打开！";
    case Reason::MemberRatio:
      return file + "中的“" + ShownFileName(refusal.member) + "”解压后有 " +
             mb(refusal.memberDeclared) + " MB，是其压缩后大小的 " + ratio +
             " 倍以上，不是本程序保存的文件，不能打开！";
    case Reason::Member:
      return file + "中有本程序不会保存的“" + ShownFileName(refusal.member) + "”，不能打开！";
    case Reason::None:
      break;
  }
  return {};
}

}  // namespace tl
