#pragma once
// Settings files with Windows ini semantics, stored as GBK text.
// Section and key names match ignoring ASCII case; the first '=' splits key from value;
// spaces and tabs around key and value are dropped. Lines the reader does not understand
// (comments, blank lines, text before the first section) are kept and written back as they were.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl {

struct PlaceRefusal;

class IniFile {
 public:
  // Loads `path` when it exists; a missing file is an empty ini. Changes stay in memory until
  // UpdateFile().
  explicit IniFile(std::string path);
  // An ini that starts empty, or from text given in memory (see SetText).
  IniFile() = default;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def = "") const;
  // Decimal or "0x" hex integer; anything else gives `def`.
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t def) const;
  // "0" is false, any other integer true; a value that is not an integer gives `def`.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // '.' or ',' as the decimal separator; anything else gives `def`.
  double ReadFloat(std::string_view section, std::string_view key, double def) const;

  // Adds the section and key when missing; otherwise replaces the value in place.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // 0 / 1
  void WriteFloat(std::string_view section, std::string_view key, double value);

  std::vector<std::string> ReadSections() const;                         // file order
  std::vector<std::string> ReadSection(std::string_view section) const;  // key names
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      std::string_view section) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

  // Writes the whole file as GBK through a temporary file in the same folder and a rename. The
  // settings files are the program's own: a link at the file's place (the writer would write
  // where it leads), another user's file, a file bound there or what is not a file is neither
  // written through nor replaced (false, `refused` naming it, `error` the refusal in the user's
  // words with the reason and the way out: "不能使用文件“…/Config.ini”：它是一个链接，指向别处，
  // 不是本程序的文件。……然后再保存。"). A file that holds what would be written is left as it is.
  bool UpdateFile(std::string* error = nullptr, PlaceRefusal* refused = nullptr);

  // Replaces the content by file bytes held in memory (GBK, or UTF-8 after a byte-order
  // mark), as when an ini file is taken out of an archive.
  void LoadBytes(std::string_view fileBytes);

  // Text of the whole ini as it would be saved (UTF-8).
  std::string ToText() const;
  // Replaces the content by `utf8` parsed as ini text.
  void SetText(std::string_view utf8);

  // The error from loading, empty when the file loaded or did not exist.
  const std::string& LoadError() const { return loadError_; }
  const std::string& FileName() const { return path_; }

 private:
  struct Line {
    enum class Kind { Other, Section, Entry } kind = Kind::Other;
    std::string raw;    // original text (Other lines, and entries not changed)
    std::string name;   // section name or key
    std::string value;  // entry value
  };
  struct Section {
    std::string name;
    std::string header;       // original header line, empty for a new section
    std::vector<Line> lines;  // entries and other lines after the header
    bool hasHeader = true;    // false for lines before the first header
  };
  void Parse(std::string_view bytes);
  std::string Serialize() const;
  std::string Encode(std::string_view utf8) const;
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  const Line* FindEntry(std::string_view section, std::string_view key) const;

  std::string path_;
  std::string loadError_;
  bool utf8_ = false;  // the file began with a UTF-8 byte-order mark: kept as UTF-8
  std::vector<Section> sections_;
};

}  // namespace tl
