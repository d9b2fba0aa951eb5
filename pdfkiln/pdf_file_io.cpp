#include "pdfkiln/pdf_file_io.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tenderloom/base/folder_rules.h"

namespace tl::pdfkiln {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (!FileExists(a) || !FileExists(b)) return false;
  std::error_code ec;
  return fs::equivalent(fs::path(a), fs::path(b), ec);
}

namespace {

std::unique_ptr<QPDF> NewStrictDoc() {
  auto doc = std::make_unique<QPDF>();
  doc->setSuppressWarnings(true);
  doc->setAttemptRecovery(false);
  return doc;
}

[[noreturn]] void Rethrow(const std::string& path, const std::exception& e) {
  throw std::runtime_error("cannot read PDF \"" + path + "\": " + e.what());
}

// Marks our temporary files apart from anything else beside the target: "." + name + mark +
// mkstemp's six letters or digits.
constexpr const char* kTempMark = ".kiln~";

std::string TempPathFor(const std::string& path) {
  fs::path target = fs::path(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string name = ".";
  name += target.filename().string();
  name += kTempMark;
  name += "XXXXXX";
  return (dir / name).string();
}

// The process's file-creation mask, read without changing it: setting it to read it would
// leave a moment in which files other threads create get no mask at all. nullopt when the
// system does not tell it (Linux before 4.7).
std::optional<mode_t> CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Creates a unique temporary file beside `path`; returns its descriptor and fills `tmp`.
int MakeTemp(const std::string& path, std::string& tmp) {
  // A file the user may not write stays as it is, even though its folder would allow a rename.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    throw std::runtime_error("\"" + path + "\" is read-only");
  }
  tmp = TempPathFor(path);
  std::vector<char> buf(tmp.begin(), tmp.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    throw std::runtime_error("cannot create a temporary file beside \"" + path + "\": " + std::strerror(errno));
  }
  tmp.assign(buf.data());
  // Held while the file exists, so the clean-up after another save never takes it for a
  // leftover; the lock goes with the process when a save is killed.
  ::flock(fd, LOCK_EX | LOCK_NB);
  // mkstemp creates 0600: a replaced file keeps its permissions, a new one gets the usual ones.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else if (std::optional<mode_t> mask = CurrentUmask()) {
    ::fchmod(fd, 0666 & ~*mask);
  }  // an unknown mask keeps mkstemp's 0600
  return fd;
}

// The temporary file of MakeTemp as a stream; nothing is left behind when that fails.
FILE* OpenTemp(const std::string& path, std::string& tmp) {
  int fd = MakeTemp(path, tmp);
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write \"" + path + "\"");
  }
  return f;
}

// True for the names TempPathFor gives files named `base`.
bool IsLeftoverTemp(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + kTempMark;
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// Removes the temporary files that killed saves of `path` left beside it: ours by name, of this
// user, not locked by a save at work and open in no other program (the sweep every whole-file
// write of the program runs: what another program holds open under such a name is its work).
void RemoveLeftoverTemps(const std::string& path) {
  const std::string base = fs::path(path).filename().string();
  tl::RemoveLeftoverTemps(path, [&base](std::string_view name) {
    return IsLeftoverTemp(std::string(name), base);
  });
}

// Flushes the temporary file to disk and renames it over `path` while it is still open (and
// locked), then closes it and removes what interrupted saves of `path` left behind.
void CommitTemp(FILE* f, const std::string& tmp, const std::string& path) {
  bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  int err = errno;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    std::fclose(f);
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot save \"" + path + "\": " + std::strerror(err));
  }
  if (!ok) {
    std::fclose(f);
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write \"" + path + "\": " + std::strerror(err));
  }
  std::fclose(f);  // the data is on disk and in place already
  RemoveLeftoverTemps(path);
}

}  // namespace

std::unique_ptr<QPDF> OpenPdf(const std::string& path) {
  if (!FileExists(path)) throw std::runtime_error("file not found: \"" + path + "\"");
  auto doc = NewStrictDoc();
  try {
    doc->processFile(path.c_str(), "");
  } catch (const std::exception& e) {
    Rethrow(path, e);
  }
  ThrowOnWarnings(*doc, path);
  return doc;
}

std::unique_ptr<QPDF> OpenPdfMemory(const std::string& description, const std::string& bytes) {
  auto doc = NewStrictDoc();
  try {
    doc->processMemoryFile(description.c_str(), bytes.data(), bytes.size(), "");
  } catch (const std::exception& e) {
    Rethrow(description, e);
  }
  ThrowOnWarnings(*doc, description);
  return doc;
}

void ThrowOnWarnings(QPDF& doc, const std::string& what) {
  if (!doc.anyWarnings()) return;
  std::vector<QPDFExc> warnings = doc.getWarnings();
  std::string first = warnings.empty() ? std::string("damaged file") : warnings.front().what();
  throw std::runtime_error("damaged PDF \"" + what + "\": " + first);
}

void WritePdfAtomic(QPDF& doc, const std::string& path, const std::vector<QPDF*>& sources) {
  std::string tmp;
  FILE* f = OpenTemp(path, tmp);
  try {
    QPDFWriter w(doc, tmp.c_str(), f, false);
    w.write();
    ThrowOnWarnings(doc, path);
    for (QPDF* s : sources) ThrowOnWarnings(*s, s->getFilename());
  } catch (...) {
    std::fclose(f);
    ::unlink(tmp.c_str());
    throw;
  }
  CommitTemp(f, tmp, path);
}

void WriteBytesAtomic(const std::string& bytes, const std::string& path) {
  std::string tmp;
  FILE* f = OpenTemp(path, tmp);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    int err = errno;
    std::fclose(f);
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write \"" + path + "\": " + std::strerror(err));
  }
  CommitTemp(f, tmp, path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open \"" + path + "\"");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read \"" + path + "\"");
  return ss.str();
}

void DeleteIfExists(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::path(path);
  fs::file_status st = fs::symlink_status(p, ec);
  if (!fs::exists(st)) return;
  if (fs::is_directory(st)) throw std::runtime_error("\"" + path + "\" is a folder");
  if (!fs::remove(p, ec) || ec) {
    throw std::runtime_error("cannot delete \"" + path + "\": " + ec.message());
  }
}

}  // namespace tl::pdfkiln
