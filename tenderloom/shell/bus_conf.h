#pragma once
// The package manifest "BusConf.xml": the root element (its name is the template's) with the
// attributes prjname, companyname, prjversion and prjid, and a child element "files" whose
// children each name one member of the package (name, location, type, description).
//
// The file is declared GB2312 and stored as GBK; in memory every text is UTF-8. Saving goes
// through a temporary file and a rename. A manifest comes from outside when a package is opened:
// the member names it hands out are plain file names or nothing (see MemberName).
#include <memory>
#include <string>

namespace tl {

class TBusConf {
 public:
  TBusConf();
  ~TBusConf();
  TBusConf(const TBusConf&) = delete;
  TBusConf& operator=(const TBusConf&) = delete;

  // False with a reason when the file is missing, unreadable or not well-formed XML, or when an
  // element holds more attributes than a manifest can or the file carries a document type
  // declaration (the reason is then the Chinese message that names the file, see xml_bounds.h
  // and xml_tree.h). No DTD, no entities and no network are ever loaded.
  bool Load(const std::string& path, std::string* error = nullptr);
  // Writes the document back as GB2312-declared GBK (temporary file and rename). False, nothing
  // written, when what stands at `path` is not the program's file (a link, another user's file,
  // a file bound there).
  bool Save(const std::string& path, std::string* error = nullptr) const;

  std::string RootAttr(const std::string& name) const;
  void SetRootAttr(const std::string& name, const std::string& value);

  // The `name` of the last grandchild of the root whose `type` equals `type` exactly (".LH",
  // ".pdf"), when it is a plain file name (see IsPlainMemberName); empty otherwise.
  std::string MemberName(const std::string& type) const;
  // Fills the index-th child element of "files" (0-based): name, type, empty location and
  // description. False when the template has no such child.
  bool SetFile(int index, const std::string& name, const std::string& type);

 private:
  struct Doc;
  std::unique_ptr<Doc> doc_;
};

// A member name that may be joined to a folder: not empty, no folder separators, not "." or
// "..", no drive colon, no control characters.
bool IsPlainMemberName(const std::string& name);

// The readers of the open command: BusConfProjectFileName / BusConfPdfFileName.
std::string BusConfProjectFileName(const TBusConf& conf);
std::string BusConfPdfFileName(const TBusConf& conf);

}  // namespace tl
