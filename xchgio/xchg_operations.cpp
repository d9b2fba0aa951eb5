#include "xchgio/xchg_operations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "xchgio/builder_common.h"
#include "xchgio/database_file.h"
#include "xchgio/exterior_reader.h"
#include "xchgio/xchg_settings.h"
#include "xchgio/xml_output.h"
#include "xchgio/xml_union_data.h"

namespace tl {

namespace {

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The private folder of one import: made by mkdtemp (mode 0700) under the temporary root, with a
// file "lock" that the import and then its reader hold locked (flock) while they use the folder.
struct TPrivateFolder {
  std::string path;
  int lockFd = -1;
};

void RemoveFolder(const std::string& folder) {
  if (!folder.empty()) RemoveOwnFolder(folder);
}

// Removes the folders of earlier imports that nobody holds any more (a program that ended
// without releasing its reader): folders "xchgio-*" of this user whose lock can be taken.
void RemoveStaleFolders(const std::string& root) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("xchgio-", 0) != 0) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    int fd = ::open((entry.path() / "lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // not (yet) one of ours
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveFolder(entry.path().string());
    ::close(fd);
  }
}

TPrivateFolder MakeImportFolder(const std::string& root) {
  if (root.empty()) throw std::runtime_error("no folder for the temporary database");
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  RemoveStaleFolders(root);
  std::string pattern = WithSlash(root) + "xchgio-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a private folder under " + root + ": " +
                             std::strerror(errno));
  int fd = ::open((pattern + "/lock").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    RemoveFolder(pattern);
    throw std::runtime_error("cannot lock the private folder " + pattern + ": " + std::strerror(e));
  }
  return {pattern, fd};
}

void Abandon(TPrivateFolder& f) {
  RemoveFolder(f.path);
  if (f.lockFd >= 0) ::close(f.lockFd);
  f.lockFd = -1;
}

// The text shown to the user when the database refused some rows.
std::string RefusedRowsMessage(const std::map<std::string, int>& refused) {
  if (refused.empty()) return {};
  std::string m = "部分数据未能导入：";
  bool first = true;
  for (const auto& [table, count] : refused) {
    if (!first) m += "，";
    first = false;
    m += table + " " + std::to_string(count) + " 行";
  }
  m += "（原因见 ErrorSQL.ini）";
  return m;
}

IPtr<IDataProvider_1_0> ProviderOf(IDataPublish* publisher) {
  IDataProvider_1_0* raw = nullptr;
  publisher->GetDataProvider(&raw);
  if (!raw) throw std::runtime_error("the publisher gave no data provider");
  return IPtr<IDataProvider_1_0>::Adopt(raw);
}

}  // namespace

TXchgOptions ReadOptions(const TXchgOptions* caller) {
  TXchgOptions o;
  if (caller && caller->Size > sizeof(uint32_t)) {
    size_t n = std::min<size_t>(caller->Size, sizeof(TXchgOptions));
    std::memcpy(static_cast<void*>(&o), caller, n);
  }
  o.Size = sizeof(TXchgOptions);
  return o;
}

TXchgResult RunExterior(IPtr<IInterface>& reader, IDataPublish* publisher,
                        const std::string& fileName, const TXchgOptions& options) {
  reader = nullptr;
  if (!publisher) throw std::invalid_argument("no publisher given");
  IPtr<IDataPublish> pub(publisher);  // our own reference for the duration of the call
  const std::string appPath =
      WithSlash(options.AppPath && *options.AppPath ? options.AppPath : ResolveAppPath());
  TXchgContext ctx(appPath);
  ctx.LastMessage.clear();
  if (pub->GetVersion() < 1.0f) return {kXchgRefused, "数据版本不匹配"};

  TPrivateFolder folder = MakeImportFolder(
      options.TempRoot && *options.TempRoot ? options.TempRoot : ResolveCacheRoot());
  const std::string path = folder.path + "/IOTemp.mdb";
  try {
    bool accepted = false, withoutBidder = false;
    std::map<std::string, int> refused;
    std::vector<std::string> leftOut;
    {
      TDataBaseFile db(path, &ctx.Errors, /*create=*/true);
      db.CreateSchema();
      IPtr<IDataProvider_1_0> provider = ProviderOf(pub.get());
      std::unique_ptr<TXMLDocument> doc = TXMLDocument::Load(fileName);
      TXMLUnionData_1_0 loader(provider.get(), *doc, db, ctx);
      db.Execute("BEGIN");
      accepted = ctx.Settings.ImportBySingle ? loader.LoadSingle() : loader.LoadWhole();
      if (!db.Execute("COMMIT"))
        throw std::runtime_error("the temporary database could not be written");
      refused = db.RefusedRows();
      withoutBidder = loader.WithoutBidder();
      leftOut = loader.LeftOut();
    }
    ctx.Errors.Flush();
    if (!accepted) {
      Abandon(folder);
      return {kXchgRefused, ctx.LastMessage};
    }
    reader = IPtr<IInterface>(
        static_cast<I_Exterior_1_0*>(
            new TExterior_1_0(path, folder.path, folder.lockFd, withoutBidder)));
    // What the import will not bring: rows the database refused, projects without a node.
    std::string message = RefusedRowsMessage(refused);
    for (const std::string& line : leftOut) message += (message.empty() ? "" : "\n") + line;
    return {kXchgOk, message};
  } catch (...) {
    Abandon(folder);
    throw;
  }
}

TXchgResult RunOutput(IDataPublish* publisher, const std::string& fileName, bool withoutBidder,
                      const TXchgOptions& options) {
  if (options.WriteErrno) *options.WriteErrno = 0;
  if (!publisher) throw std::invalid_argument("no publisher given");
  IPtr<IDataPublish> pub(publisher);
  if (pub->GetVersion() < 1.0f) return {kXchgFailed, "DataPublish's version must greater than 1.0"};
  if (fileName.empty()) throw std::invalid_argument("no file name given");
  const std::string appPath =
      WithSlash(options.AppPath && *options.AppPath ? options.AppPath : ResolveAppPath());
  TXchgContext ctx(appPath);
  // A write the system refused: its reason goes to the caller beside the message.
  auto notWritten = [&options](const std::string& what, int e) {
    if (options.WriteErrno) *options.WriteErrno = e;
    return EFileNotWritten(what + ": " + std::strerror(e), e);
  };

  // Written into the whole-file writer's temporary file beside the target and renamed into place
  // when complete, as every file the program rewrites: its name (".<name>.<12 hex>.tmp") and
  // lock are the writer's, so the commit sweeps what killed exports of this file left there.
  AtomicFileWriter writer;
  if (!writer.Open(fileName)) throw notWritten("cannot write " + fileName, writer.ErrorNumber());
  const int fd = ::open(writer.TempPath().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    throw notWritten("cannot write " + fileName, e);
  }
  try {
    {
      TXMLOutPut out(file);
      IPtr<IDataProvider_1_0> provider = ProviderOf(pub.get());
      TBuilder_Common_1_0 builder(provider.get(), withoutBidder, out, ctx.Settings,
                                  options.Progress);
      if (ctx.Settings.ImportBySingle)
        builder.BuildSingle();
      else
        builder.BuildWhole();
      out.Finish();
    }
    std::FILE* written = std::exchange(file, nullptr);
    if (std::fclose(written) != 0) throw notWritten("cannot write " + fileName, errno);
    if (!writer.CommitWritten())
      throw notWritten("cannot replace " + fileName, writer.ErrorNumber());
    return {kXchgOk, {}};
  } catch (const EFileNotWritten& e) {
    if (options.WriteErrno) *options.WriteErrno = e.errnum;
    if (file) std::fclose(file);
    throw;  // the writer removes its temporary file
  } catch (...) {
    if (file) std::fclose(file);
    throw;
  }
}

}  // namespace tl
