/*
 * Keeps an ini file as sections of lines in file order, so lines that were not changed are saved
 * byte for byte. Parsing starts with a header-less section for text before the first header and
 * stores each line's raw bytes, plus the trimmed key and unquoted value for entries. Reads use the
 * first section and key that SameText matches. Writes change the value and clear the raw text, so
 * Serialize rebuilds that line. Bytes are GBK unless they began with a UTF-8 byte-order mark.
 */
#include "tenderloom/base/ini_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/write_if_changed.h"

namespace tl {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

// Like Windows, a value wrapped in a matching pair of quotes is read without them.
std::string Unquote(std::string_view v) {
  // Strips one pair of matching quotes: "a b" reads as a b, while "x' or a lone quote stays as
  // written.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

// The stored form of a value: values that would not read back as written (surrounding spaces,
// or quotes that the reader would strip) are wrapped in double quotes.
std::string QuoteForStore(std::string_view v) {
  // A value " a" (leading space) is stored with double quotes around it. A value already wrapped
  // in quotes gets a second pair, which the reader strips, leaving the first.
  const bool needs =
      v != Trim(v) ||
      (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
  if (!needs) return std::string(v);
  std::string r;
  r.reserve(v.size() + 2);
  r.push_back('"');
  r.append(v);
  r.push_back('"');
  return r;
}

// Line breaks inside a key or value would split the line and change the file's structure.
std::string OneLine(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  struct stat st {};
  // A failed stat, including an empty path, leaves the ini empty without a load error.
  if (path_.empty() || ::stat(path_.c_str(), &st) != 0) return;  // a missing file is empty
  std::string bytes;
  if (!ReadWholeFile(path_, bytes, &loadError_)) return;
  LoadBytes(bytes);
}

void IniFile::LoadBytes(std::string_view fileBytes) {
  utf8_ = fileBytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (utf8_) fileBytes.remove_prefix(kUtf8Bom.size());
  Parse(fileBytes);
}

void IniFile::Parse(std::string_view bytes) {
  sections_.clear();
  Section preamble;
  preamble.hasHeader = false;
  sections_.push_back(std::move(preamble));
  size_t start = 0;
  while (start < bytes.size()) {
    // Lines end at \n with an optional \r before it, so CRLF and LF files both read; a final
    // newline adds no empty line.
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view raw = bytes.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    Line line;
    line.raw = std::string(raw);
    // Parse on the UTF-8 form: GBK trail bytes may equal ']' and must not end a name.
    const std::string text = utf8_ ? std::string(raw) : GbkToUtf8(raw);
    const std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.find(']');
      Section sec;
      // The name runs from '[' to the first ']', or to the end when there is none, so "[Main"
      // names Main; text after ']' stays only in header.
      sec.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      sec.header = line.raw;
      sections_.push_back(std::move(sec));
      continue;
    }
    const size_t eq = t.find('=');
    // Lines starting with ';', lines without '=' and lines whose key would be blank stay Other and
    // are written back as they were.
    if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && eq > 0 &&
        !Trim(t.substr(0, eq)).empty()) {
      line.kind = Line::Kind::Entry;
      line.name = std::string(Trim(t.substr(0, eq)));
      line.value = Unquote(Trim(t.substr(eq + 1)));
    }
    // Each line joins the latest section, so lines before any header fall into the preamble.
    sections_.back().lines.push_back(std::move(line));
  }
}

void IniFile::SetText(std::string_view utf8) {
  // Parse reads utf8_ to decide whether to decode GBK, so the flag is forced true for the given
  // UTF-8 text and restored afterward.
  const bool wasUtf8 = utf8_;
  utf8_ = true;  // parse the given text as it is
  Parse(utf8);
  utf8_ = wasUtf8;
  // Raw lines must be in the file's encoding.
  if (!utf8_) {
    for (Section& s : sections_) {
      s.header = Utf8ToGbk(s.header);
      for (Line& l : s.lines) l.raw = Utf8ToGbk(l.raw);
    }
  }
}

std::string IniFile::Encode(std::string_view utf8) const {
  return utf8_ ? std::string(utf8) : Utf8ToGbk(utf8);
}

std::string IniFile::Serialize() const {
  std::string out;
  if (utf8_) out.append(kUtf8Bom);
  for (const Section& s : sections_) {
    if (s.hasHeader) {
      // Sections added by WriteString have no stored header and get one built from the name.
      out.append(s.header.empty() ? Encode("[" + s.name + "]") : s.header);
      out.append("\r\n");
    }
    for (const Line& l : s.lines) {
      // An entry with empty raw is new or changed; every other line is written as read. Every line
      // ends with CRLF.
      if (l.kind == Line::Kind::Entry && l.raw.empty())
        out.append(Encode(l.name + "=" + QuoteForStore(l.value)));
      else
        out.append(l.raw);
      out.append("\r\n");
    }
  }
  return out;
}

std::string IniFile::ToText() const {
  const std::string bytes = Serialize();
  // Serialize put the byte-order mark first when utf8_ is set, so it is cut off here.
  if (utf8_) return bytes.substr(kUtf8Bom.size());
  return GbkToUtf8(bytes);
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (s.hasHeader && SameText(s.name, name)) return &s;
  return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Line* IniFile::FindEntry(std::string_view section, std::string_view key) const {
  // Looks only in the first section with this name and returns the first matching key, so later
  // duplicate sections and keys are never read.
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  for (const Line& l : s->lines)
    if (l.kind == Line::Kind::Entry && SameText(l.name, key)) return &l;
  return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const Line* l = FindEntry(section, key);
  return l ? l->value : std::string(def);
}

int64_t IniFile::ReadInteger(std::string_view section, std::string_view key, int64_t def) const {
  const Line* l = FindEntry(section, key);
  int64_t v;
  if (l && TryStrToInt(l->value, v)) return v;
  return def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  const Line* l = FindEntry(section, key);
  int64_t v;
  if (l && TryStrToInt(l->value, v)) return v != 0;
  return def;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  const Line* l = FindEntry(section, key);
  double v;
  if (l && TryStrToFloatComma(l->value, v)) return v;
  return def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Section and key are trimmed as the parser would trim them, and line breaks become spaces. The
  // value keeps its surrounding whitespace, which QuoteForStore preserves on save.
  const std::string sec = OneLine(Trim(section));
  const std::string k = OneLine(Trim(key));
  const std::string v = OneLine(value);
  Section* s = FindSection(sec);
  if (!s) {
    Section fresh;
    fresh.name = sec;
    sections_.push_back(std::move(fresh));
    s = &sections_.back();
  }
  for (Line& l : s->lines) {
    if (l.kind == Line::Kind::Entry && SameText(l.name, k)) {
      // An unchanged value keeps raw, so the line is saved exactly as it was read.
      if (l.value != v) {
        l.value = v;
        l.raw.clear();  // rewritten from name and value on save; the key keeps its spelling
      }
      return;
    }
  }
  Line line;
  line.kind = Line::Kind::Entry;
  line.name = k;
  line.value = v;
  // New keys go after the section's last entry, before trailing blank lines and comments.
  size_t at = s->lines.size();
  while (at > 0 && s->lines[at - 1].kind == Line::Kind::Other) --at;
  // When the section holds only Other lines, trailing blank lines are skipped instead: for ;note
  // followed by a blank line, the key goes at 1, after the comment.
  if (at == 0) {
    // No entries yet: put it before blank lines that separate it from the next section.
    at = s->lines.size();
    while (at > 0 && Trim(s->lines[at - 1].raw).empty()) --at;
  }
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToStr(value));
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> out;
  for (const Section& s : sections_) {
    if (!s.hasHeader) continue;
    bool seen = false;
    for (const std::string& n : out)
      if (SameText(n, s.name)) seen = true;
    if (!seen) out.push_back(s.name);
  }
  return out;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  // Built from ReadSectionValues, so a key repeated in the section is listed once.
  for (const auto& [k, v] : ReadSectionValues(section)) out.push_back(k);
  return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  const Section* s = FindSection(section);
  if (!s) return out;
  for (const Line& l : s->lines) {
    if (l.kind != Line::Kind::Entry) continue;
    bool seen = false;  // a repeated key reads as its first occurrence
    for (const auto& kv : out)
      if (SameText(kv.first, l.name)) seen = true;
    if (!seen) out.emplace_back(l.name, l.value);
  }
  return out;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

// Removes every occurrence of the key in that section, so no later duplicate becomes visible after
// the first is deleted.
void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  for (Section& s : sections_) {
    if (!s.hasHeader || !SameText(s.name, section)) continue;
    for (size_t i = 0; i < s.lines.size();) {
      if (s.lines[i].kind == Line::Kind::Entry && SameText(s.lines[i].name, key))
        s.lines.erase(s.lines.begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
    }
    return;  // only the section reads see
  }
}

// Unlike DeleteKey, this removes every section with the name, duplicates included.
void IniFile::EraseSection(std::string_view section) {
  for (size_t i = 0; i < sections_.size();) {
    if (sections_[i].hasHeader && SameText(sections_[i].name, section))
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

bool IniFile::UpdateFile(std::string* error, PlaceRefusal* refused) {
  if (refused) *refused = {};
  if (path_.empty()) {
    if (error) *error = "Cannot save settings: no file name";
    return false;
  }
  // The folder holding the file is where the caller keeps its settings; the file's place is
  // judged at this moment.
  PlaceRefusal r;
  std::string folder = std::filesystem::path(path_).parent_path().string();
  // A bare file name has no parent part, so the current directory is used as its folder.
  if (folder.empty()) folder = ".";
  if (WriteToOwnPlace(path_, Serialize(), folder, {}, &r, error)) return true;
  if (r) {
    // errno is saved around building the message, so the caller still sees the value the failed
    // write left.
    const int e = errno;
    if (error) *error = r.Text("TENDERLOOM_HOME", "保存");
    if (refused) *refused = r;
    errno = e;
  }
  return false;
}

}  // namespace tl
