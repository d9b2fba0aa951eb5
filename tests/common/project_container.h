#pragma once
// A project container as a test reads it back: its members, the file state its index stores.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>

#include "tenderloom/projectfiles/package_job.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl::test {

// The members of the container `file` (the program's signatures, `password`), by name.
inline std::map<std::string, std::string> MembersOf(const std::string& file,
                                                    const std::string& password = "") {
  ZipSignatures sigs;
  SetProgramZipSignatures(sigs);
  ZipReader reader(sigs);
  std::map<std::string, std::string> out;
  if (!reader.Open(file)) return out;
  for (size_t i = 0; i < reader.Entries().size(); ++i) {
    std::string bytes;
    if (reader.ExtractToString(i, password, bytes)) out[reader.Entries()[i].name] = bytes;
  }
  return out;
}

// The file state the project container `file` stores: the second byte of its index (docs/
// binder.md); -1 when it holds no index.
inline int StoredState(const std::string& file) {
  for (const auto& [name, bytes] : MembersOf(file))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".idx") == 0 &&
        name.find('/') == std::string::npos && bytes.size() > 1)
      return uint8_t(bytes[1]);
  return -1;
}

// The members of the project container `file` but its index.
inline std::map<std::string, std::string> ButTheIndex(const std::string& file) {
  std::map<std::string, std::string> out = MembersOf(file);
  for (auto it = out.begin(); it != out.end();)
    it = it->first.find(".idx") != std::string::npos ? out.erase(it) : std::next(it);
  return out;
}

// A package (.zbs, .tbs) made by hand, as the package job makes one: the files `names` of the
// folder `folder` (a manifest BusConf.xml, a project file, a PDF), in that order, packed into `zip`
// with the package password. True when it was written.
inline bool PackFiles(const std::string& folder, std::initializer_list<const char*> names,
                      const std::string& zip) {
  ZipSignatures sigs;
  TCompressData job(sigs);
  for (const char* name : names) job.AddFile(folder + name);
  job.SetZipName(zip);
  job.SetPassword("kq5837");
  return job.Zip();
}

}  // namespace tl::test
