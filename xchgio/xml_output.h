#pragma once
// TXMLOutPut: the streaming writer of the interchange file. It writes the declaration
// <?xml version="1.0" encoding="GB2312" standalone="yes"?>, then elements one per line,
// indented by a tab per level, every value as an attribute, in GBK (the superset of GB2312 that
// real names need). Nothing is kept beyond the open elements' names.
//
// Escaping: & < > " and the line-break and tab characters become references, so that
// attribute-value normalisation on reading does not turn a multi-line text into one line.
// A character that GBK cannot represent is written as a numeric character reference (&#x2460;)
// instead of '?', so nothing is lost; control characters that XML 1.0 cannot carry at all
// become '?'.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tenderloom/base/value.h"

namespace tl {

// One element being built: its name and its attributes in the order added.
struct TItem {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;

  explicit TItem(std::string name) : Name(std::move(name)) {}
  // Appends an attribute; a value is written as its text (null as the empty text, numbers in
  // the general format, flags "True"/"False"). Never replaces an attribute of the same name.
  TItem& SetAttribute(std::string name, const Value& value);
  TItem& SetAttribute(std::string name, std::string text);
};

// A write the interchange file refused, with the system's reason (errno at the failure).
class EFileNotWritten : public std::runtime_error {
 public:
  EFileNotWritten(const std::string& what, int errnum) : std::runtime_error(what), errnum(errnum) {}
  int errnum;
};

class TXMLOutPut {
 public:
  // Writes to `file` (not owned; the caller closes it). Throws EFileNotWritten when a write
  // fails.
  explicit TXMLOutPut(std::FILE* file);
  // Writes the element with its attributes and no children.
  void WriteElement(const TItem& item);
  void WriteStartElement(const TItem& item);
  void WriteEndElement(const TItem& item);
  // Flushes everything written so far into the file; throws when the file refuses it.
  void Finish();

  // Appends the GBK form of `utf8` with the escaping above (for tests and the benchmark).
  static void AppendEscaped(std::string_view utf8, std::string& out);

 private:
  void Indent();
  void OpenTag(const TItem& item);
  void FlushIfFull();

  std::FILE* file_;
  std::string buf_;
  int depth_ = 0;
};

}  // namespace tl
