#pragma once
// The standard-interface XML model (std_xml_model.h) as level sources of the import engine.
//
// TXMLProject, TXMLMonomial and TXMLSingle wrap one ZhengTiGongCheng, DanWeiGongCheng or
// ZhuanYeGongCheng. They hold a plain pointer to it: the caller keeps the model alive until
// the level importer has released the source.
//
// A table getter returns a reader standing on the first item of the collection, or null when
// the collection is missing or empty. The reader is its own row: `Next` moves the same object
// to the following item (so a row reference is good only until the next `Next`) and returns
// it, or null after the last item. Every value is read from the model item when asked; numbers
// pass through unchanged, so an absent attribute (-1) stays "no value".
//
// Fixed conversions: GetGUID parses `UID` (a text that is no GUID, an empty one included,
// raises std::runtime_error); a bill item's row kind is the low byte of `LeiXing` (-1 gives
// 255); a sub-item's type is `LeiXing` as an integer value; a resource's supply mark is always
// -1 and a fee row's calculation text always empty (the model has neither). Setters do nothing,
// except the bill item's lock flag and the resource's `Specs` and `CLType`.
//
// What a file does not carry is left alone (ISourceSections): the whole project's technical and
// organisation measures, other and sporadic items have no place in the file at all; and, given
// the tables a read file held (TXMLHeldTables), a table whose element the file lacks — a unit or
// specialty project without its 零星项目, say — is neither cleared nor written, where an element
// that is there but empty still empties the table. Without them (a model filled in code, as the
// packed-project import fills it) every table the format has a place for is carried.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/import/source_intf.h"

namespace tl {

// The containers a read file held, by owner: note them from TSerializer::OnPropertyRead while
// the file is read. The model makes every container of a unit or specialty project when it makes
// the project, so only the reading knows which of them the file had.
class TXMLHeldTables {
 public:
  void Note(const TObject& owner, const std::string& property) { held_.emplace(&owner, property); }
  bool Holds(const TObject& owner, const std::string& property) const {
    return held_.count({&owner, property}) > 0;
  }

 private:
  std::set<std::pair<const TObject*, std::string>> held_;
};

// `held` (may be null: every table carried) must outlive the source.
IPtr<IDataProject> MakeXMLProject(ZhengTiGongCheng* model, const TXMLHeldTables* held = nullptr);
IPtr<IDataMonomial> MakeXMLMonomial(DanWeiGongCheng* model, const TXMLHeldTables* held = nullptr);
IPtr<IDataSingle> MakeXMLSingle(ZhuanYeGongCheng* model, const TXMLHeldTables* held = nullptr);

// Table readers over one collection (null when it is null or empty); exposed for tests.
IPtr<ISourceReader> MakeFeiYongReader(FeiYongBiao* items);
IPtr<ISourceReader> MakeFenBuReader(FenBuBiao* items);
IPtr<ISourceReader> MakeZiMuReader(ZiMuBiao* items);
IPtr<ISourceReader> MakeCuoShiReader(CuoShiBiao* items);
IPtr<ISourceReader> MakeQiTaReader(QiTaBiao* items);
IPtr<ISourceReader> MakeRenCaiJiReader(RenCaiJiBiao* items);

}  // namespace tl
