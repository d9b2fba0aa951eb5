// tl_setinfo_gen: packs one settings archive of the program folder from its readable source.
//
//   tl_setinfo_gen <source folder> <archive>
//
// Every regular file of the source folder (no subfolders) becomes a member under its own name,
// in name order; .ini files are UTF-8 in the source and stored as GBK, the way the program
// reads its ini files. The archive is a program container (the program's record signatures)
// locked with the default settings-archive password, so the start-up unpacks it as it unpacks
// an installed edition's archive. Members carry a fixed time: the same sources give the same
// bytes. Any error stops the tool with a message, so a broken source fails the build.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/shell/app_settings.h"

namespace fs = std::filesystem;

namespace {

// 2024-01-01 00:00 UTC: the members' stored time.
constexpr int64_t kMemberTime = 1704067200;

bool ReadAll(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return bool(in) || in.eof();
}

bool IsIni(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext == ".ini";
}

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "tl_setinfo_gen: %s: %s\n", where.c_str(), what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tl_setinfo_gen <source folder> <archive>\n");
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path archive = argv[2];
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().filename().string()[0] != '.')
      files.push_back(it->path());
  if (ec) return Fail(source.string(), ec.message());
  if (files.empty()) return Fail(source.string(), "holds no file to pack");
  std::sort(files.begin(), files.end());

  tl::ZipSignatures sigs;
  tl::SetProgramZipSignatures(sigs);
  tl::ZipWriter writer(sigs);
  writer.SetPassword(tl::kDefaultSetInfoPassword);
  // Written beside the archive and renamed over it when complete: an interrupted build never
  // leaves a half archive for the program folder to pick up.
  const fs::path temp = archive.string() + ".part";
  fs::create_directories(archive.parent_path(), ec);
  std::string err;
  if (!writer.Create(temp.string(), &err)) return Fail(temp.string(), err);
  for (const fs::path& file : files) {
    std::string bytes;
    if (!ReadAll(file, bytes)) return Fail(file.string(), "cannot be read");
    if (IsIni(file)) {
      if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // an editor's byte-order mark
      std::string gbk = tl::Utf8ToGbk(bytes);
      if (tl::GbkToUtf8(gbk) != bytes) return Fail(file.string(), "holds text GBK cannot hold");
      bytes = std::move(gbk);
    }
    if (!writer.AddBytes(bytes, file.filename().string(), kMemberTime, false, &err))
      return Fail(file.string(), err);
  }
  if (!writer.Finish(&err)) return Fail(temp.string(), err);
  fs::rename(temp, archive, ec);
  if (ec) return Fail(archive.string(), ec.message());
  return 0;
}
