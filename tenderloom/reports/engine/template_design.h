#pragma once
// TemplateDesign: the report designer's document, headless. It holds one template file and edits
// it as its XML, so that whatever an edit does not touch (comments, the order of attributes, the
// layout of the text) stays as the file had it. Every edit is checked with the engine's template
// reader before it is taken: the document is always a template the engine reads, and a refused
// edit changes nothing (LastError says why). Each edit is one undo step; undoing them all gives
// back the bytes the file had when it was opened.
//
// A file the reader refuses is not opened, so it is never written. Saving writes the bytes
// through a temporary file in the same folder and a rename, and reads the file back.
//
// Objects are addressed by position in document order (page, band, object), the order of
// ReportTemplate. Lengths are millimetres, written with at most two decimals.
//
// Table columns: the cells of a page's table bands (every band but the page header and footer
// and the report title) that share their left edge and width. Column edits keep the table
// joined: cells right of the column move, cells that span it (a row across the whole table)
// grow or shrink with it.
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/reports/engine/report_template.h"

namespace tl::reports {

struct ObjectRef {
  int page = -1, band = -1, object = -1;
  bool Valid() const { return page >= 0 && band >= 0 && object >= 0; }
  bool operator==(const ObjectRef& o) const {
    return page == o.page && band == o.band && object == o.object;
  }
  bool operator!=(const ObjectRef& o) const { return !(*this == o); }
};

struct BandRef {
  int page = -1, band = -1;
  bool Valid() const { return page >= 0 && band >= 0; }
  bool operator==(const BandRef& o) const { return page == o.page && band == o.band; }
};

class TemplateDesign {
 public:
  // Reads the file and checks it with the template reader. False, with nothing open, when the
  // file cannot be read or is no template the engine reads; `error` says why.
  bool Open(const std::string& path, std::string* error);
  // The same over bytes in memory; `path` is where Save writes.
  bool OpenBytes(std::string bytes, const std::string& path, std::string* error);
  bool IsOpen() const { return !states_.empty(); }
  const std::string& Path() const { return path_; }
  const ReportTemplate& Template() const { return template_; }
  const std::string& Bytes() const;
  // The bytes differ from those of the file as opened or last saved.
  bool Modified() const { return IsOpen() && Bytes() != savedBytes_; }

  // Writes the bytes in place (temporary file and rename) and reads them back.
  bool Save(std::string* error);

  bool CanUndo() const { return index_ > 0; }
  bool CanRedo() const { return index_ + 1 < states_.size(); }
  bool Undo();
  bool Redo();

  // Why the last edit was refused.
  const std::string& LastError() const { return error_; }

  const ReportPageDesign* Page(int page) const;
  const Band* BandAt(BandRef b) const;
  const ReportObject* Object(ObjectRef o) const;
  static BandRef BandOf(ObjectRef o) { return {o.page, o.band}; }

  // ---- object edits (each one undo step; false: refused, nothing changed) ----
  bool SetGeometry(ObjectRef o, double left, double top, double width, double height);
  // Moves the object into another band of its page at the given place; `moved` receives its
  // new address (last in that band).
  bool MoveToBand(ObjectRef o, BandRef to, double left, double top, ObjectRef* moved);
  // The content of a text or barcode object: literal text with [expression] parts.
  bool SetText(ObjectRef o, std::string_view text);
  bool SetFont(ObjectRef o, std::string_view family, double size, bool bold, bool italic);
  bool SetFrame(ObjectRef o, const FrameSides& frame);
  bool SetAlignment(ObjectRef o, HAlign h, VAlign v);
  bool SetNumberFormat(ObjectRef o, std::string_view format);
  // New objects get a name no other object of the template has ("Memo1", "Line1", ...).
  bool AddText(BandRef b, double left, double top, double width, double height,
               std::string_view text, ObjectRef* made);
  bool AddLine(BandRef b, double left, double top, double width, double height, ObjectRef* made);
  bool Delete(ObjectRef o);
  bool SetBandHeight(BandRef b, double height);

  // ---- table columns ----
  // The cells of `cell`'s column, `cell` among them; empty when it is no table cell.
  std::vector<ObjectRef> ColumnOf(ObjectRef cell) const;
  // The column's width; cells right of it move, cells spanning it follow.
  bool SetColumnWidth(ObjectRef cell, double width);
  // Swaps the column with its neighbour on the left (-1) or right (+1).
  bool MoveColumn(ObjectRef cell, int direction);
  // A new column right of `cell`'s: a copy of each of its cells (same looks), `caption` in the
  // column header, empty elsewhere; `made` receives the new cell of `cell`'s band.
  bool InsertColumn(ObjectRef cell, double width, std::string_view caption, ObjectRef* made);
  bool DeleteColumn(ObjectRef cell);

  // Whether the band takes part in table columns.
  static bool IsTableBand(BandKind k);

 private:
  bool Commit(std::string bytes);
  bool Fail(std::string why);

  std::string path_;
  std::vector<std::string> states_;  // every state; states_[index_] is the current one
  size_t index_ = 0;
  std::string savedBytes_;
  ReportTemplate template_;
  std::string error_;
};

// A length as the designer writes it: at most two decimals, no trailing zeros ("12.5", "20").
std::string DesignLength(double mm);

}  // namespace tl::reports
