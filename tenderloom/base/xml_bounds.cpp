#include "tenderloom/base/xml_bounds.h"

#include <array>

namespace tl {

namespace {

// The name upper-cased, '_' read as '-' (GB_2312-80 and GB-2312-80 are one name).
std::string NormalEncodingName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c == '_') c = '-';
  }
  return out;
}

// Encodings in which every ASCII character is its own single byte and no byte of a multi-byte
// character is one of '<', '>', '=', '"', '\'', '-', '?', '!', '#', '%': a byte-wise look at
// a document in one of them sees its markup as the parser does.
bool KeepsAsciiMarkup(std::string_view declared) {
  if (IsGbkEncodingName(declared)) return true;
  const std::string name = NormalEncodingName(declared);
  static constexpr std::array<std::string_view, 23> exact = {
      "UTF-8",       "UTF8",        "GB18030",     "US-ASCII", "ASCII",       "LATIN1",
      "BIG5",        "BIG5-HKSCS",  "CP950",       "EUC-JP",   "EUC-KR",      "SHIFT-JIS",
      "CP932",       "WINDOWS-31J", "CP949",       "UHC",      "ISO-LATIN-1", "CP874",
      "WINDOWS-874", "WINDOWS-949", "WINDOWS-950", "MS950",    "SJIS"};
  for (std::string_view e : exact)
    if (name == e) return true;
  // The ISO 8859 parts and the Windows code pages 1250 to 1258, under both of their names.
  for (std::string_view prefix : {"ISO-8859-", "ISO8859-", "WINDOWS-125", "CP125"})
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// The encoding named by the XML declaration at the start of `head`, or "" when there is none.
std::string DeclaredEncoding(std::string_view head) {
  if (head.substr(0, 5) != "<?xml") return {};
  const size_t end = head.find("?>");
  const std::string_view decl = head.substr(0, end);
  size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return {};
  p = decl.find_first_of("\"'", p);
  if (p == std::string_view::npos) return {};
  const size_t q = decl.find(decl[p], p + 1);
  if (q == std::string_view::npos) return {};
  return std::string(decl.substr(p + 1, q - p - 1));
}

constexpr size_t kDeclarationLook = 1024;  // the XML declaration is looked for this far

}  // namespace

bool IsGbkEncodingName(std::string_view declared) {
  // GB2312's names (the registered ones, the Windows ones, the EUC form) and GBK's: Windows reads
  // every one of them as code page 936, which is GBK.
  static constexpr std::array<std::string_view, 21> names = {
      "GB2312",    "CSGB2312",    "GB-2312", "GB-2312-80", "GB2312-80", "CSISO58GB231280",
      "ISO-IR-58", "CHINESE",     "EUC-CN",  "EUCCN",      "X-EUC-CN",  "CN-GB",
      "GBK",       "CSGBK",       "X-GBK",   "CP936",      "CP-936",    "X-CP936",
      "MS936",     "WINDOWS-936", "IBM-1386"};
  const std::string name = NormalEncodingName(declared);
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

XmlAttributeBound::XmlAttributeBound(size_t maxAttributes) : max_(maxAttributes) {}

bool XmlAttributeBound::Refuse(std::string why) {
  if (reason_.empty()) reason_ = std::move(why);
  return false;
}

bool XmlAttributeBound::Detect(bool final) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(head_[i]); };
  const size_t n = head_.size();
  if (n < 4 && !final) return true;
  size_t skip = 0;
  if (n >= 4 && b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x3C) {
    width_ = 4, bigEndian_ = true;
  } else if (n >= 4 && b(0) == 0x3C && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x00) {
    width_ = 4, bigEndian_ = false;
  } else if (n >= 4 && ((b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x3C && b(3) == 0x00) ||
                        (b(0) == 0x00 && b(1) == 0x3C && b(2) == 0x00 && b(3) == 0x00) ||
                        (b(0) == 0x4C && b(1) == 0x6F && b(2) == 0xA7 && b(3) == 0x94))) {
    return Refuse("文件的字符编码不受支持");  // UCS-4 in a mixed byte order, EBCDIC
  } else if (n >= 4 && b(0) == 0x3C && b(1) == 0x00 && b(2) == 0x3F && b(3) == 0x00) {
    width_ = 2, bigEndian_ = false;
  } else if (n >= 4 && b(0) == 0x00 && b(1) == 0x3C && b(2) == 0x00 && b(3) == 0x3F) {
    width_ = 2, bigEndian_ = true;
  } else if (n >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
    width_ = 2, bigEndian_ = true, skip = 2;
  } else if (n >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
    width_ = 2, bigEndian_ = false, skip = 2;
  } else {
    if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) skip = 3;
    // A declaration may switch a byte stream to another encoding: read it before going on.
    const std::string_view rest = std::string_view(head_).substr(skip);
    constexpr std::string_view kDecl = "<?xml";
    const bool mayBeDeclaration = rest.size() < kDecl.size()
                                      ? kDecl.substr(0, rest.size()) == rest
                                      : rest.substr(0, kDecl.size()) == kDecl;
    if (!final && rest.size() < kDeclarationLook && mayBeDeclaration &&
        rest.find("?>") == std::string_view::npos)
      return true;
    const std::string declared = DeclaredEncoding(rest.substr(0, kDeclarationLook));
    if (!declared.empty() && !KeepsAsciiMarkup(declared))
      return Refuse("文件的字符编码“" + declared + "”不受支持");
    width_ = 1;
  }
  detected_ = true;
  std::string held;
  held.swap(head_);
  return Feed(held.data() + skip, held.size() - skip);
}

bool XmlAttributeBound::Feed(const char* data, size_t size) {
  if (!reason_.empty()) return false;
  if (!detected_) {
    head_.append(data, size);
    return Detect(false);
  }
  if (width_ == 1) {
    for (size_t i = 0; i < size; ++i)
      if (!Unit(static_cast<unsigned char>(data[i]))) return false;
    return true;
  }
  const size_t w = size_t(width_);
  size_t i = 0;
  auto unitOf = [&](const unsigned char* u) {
    uint32_t c = 0;
    for (size_t k = 0; k < w; ++k) c |= uint32_t(u[bigEndian_ ? w - 1 - k : k]) << (8 * k);
    return c;
  };
  if (!partial_.empty()) {
    while (partial_.size() < w && i < size) partial_.push_back(data[i++]);
    if (partial_.size() < w) return true;
    const uint32_t c = unitOf(reinterpret_cast<const unsigned char*>(partial_.data()));
    partial_.clear();
    if (!Unit(c)) return false;
  }
  for (; i + w <= size; i += w)
    if (!Unit(unitOf(reinterpret_cast<const unsigned char*>(data + i)))) return false;
  partial_.assign(data + i, size - i);
  return true;
}

bool XmlAttributeBound::Finish() {
  if (!reason_.empty()) return false;
  if (!detected_) return Detect(true);
  return true;
}

bool XmlAttributeBound::Unit(uint32_t c) {
  if (c == '\n') ++line_;
  return Step(c);
}

bool XmlAttributeBound::Step(uint32_t c) {
  auto mark = [&] {
    if (++declMarks_ > max_)
      return Refuse("文档类型声明中的定义多于" + std::to_string(max_) + "项");
    return true;
  };
  // Entering a section whose end is looked for in the units after it: those before it must
  // not count toward that end ("<!-->" does not close the comment it opens).
  auto enter = [&](State s) {
    state_ = s;
    prev1_ = prev2_ = prev3_ = 0;
    return true;
  };
  switch (state_) {
    case State::Content:
      if (c == '<') state_ = State::Lt;
      break;
    case State::Lt:
      if (c == '/') {
        state_ = State::EndTag;
      } else if (c == '?') {
        return enter(State::Pi);
      } else if (c == '!') {
        state_ = State::Bang;
        bang_.clear();
      } else if (c == '>') {
        state_ = State::Content;
      } else if (c != '<') {
        state_ = State::StartTag;
        attributes_ = 0;
        quote_ = 0;
      }
      break;
    case State::Bang: {
      bang_.push_back(c < 0x80 ? char(c) : '\x80');
      static constexpr std::string_view kComment = "--", kCData = "[CDATA[";
      if (bang_ == kComment) return enter(State::Comment);
      if (bang_ == kCData) return enter(State::CData);
      if (kComment.substr(0, bang_.size()) == bang_ || kCData.substr(0, bang_.size()) == bang_)
        break;
      // A declaration (<!DOCTYPE, or one of the subset's met outside it): what followed "<!"
      // is read as its first units.
      state_ = State::Decl;
      quote_ = 0;
      declDepth_ = 0;
      prev1_ = '!', prev2_ = '<', prev3_ = 0;
      const std::string first = bang_;
      for (char u : first)
        if (!Step(static_cast<unsigned char>(u))) return false;
      return true;
    }
    case State::StartTag:
      // Values are quoted, so each attribute brings exactly one '=' outside the quotes.
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '=') {
        if (++attributes_ > max_)
          return Refuse("第" + std::to_string(line_) + "行的元素属性多于" + std::to_string(max_) +
                        "个");
      } else if (c == '>') {
        state_ = State::Content;
      } else if (c == '<') {
        state_ = State::Lt;
      }
      break;
    case State::EndTag:
      if (c == '>') state_ = State::Content;
      break;
    case State::Comment:
      if (c == '>' && prev1_ == '-' && prev2_ == '-') state_ = State::Content;
      break;
    case State::CData:
      if (c == '>' && prev1_ == ']' && prev2_ == ']') state_ = State::Content;
      break;
    case State::Pi:
      if (c == '>' && prev1_ == '?') state_ = State::Content;
      break;
    case State::Decl:
      // Every default value, #IMPLIED, #REQUIRED, parameter entity and '=' (a tag inside an
      // entity's text) counts: together they bound what the declarations can add to a tag.
      if (quote_ != 0) {
        if (c == quote_) {
          quote_ = 0;
        } else if (c == '=' || c == '#' || c == '%') {
          if (!mark()) return false;
        }
      } else if (c == '"' || c == '\'') {
        quote_ = c;
        if (!mark()) return false;
      } else if (c == '=' || c == '#' || c == '%') {
        if (!mark()) return false;
      } else if (c == '[') {
        ++declDepth_;
      } else if (c == ']') {
        if (declDepth_ > 0) --declDepth_;
      } else if (c == '-' && prev1_ == '-' && prev2_ == '!' && prev3_ == '<') {
        return enter(State::DeclComment);
      } else if (c == '?' && prev1_ == '<') {
        return enter(State::DeclPi);
      } else if (c == '>' && declDepth_ == 0) {
        state_ = State::Content;
      }
      break;
    case State::DeclComment:
      if (c == '>' && prev1_ == '-' && prev2_ == '-') enter(State::Decl);
      break;
    case State::DeclPi:
      if (c == '>' && prev1_ == '?') enter(State::Decl);
      break;
  }
  prev3_ = prev2_;
  prev2_ = prev1_;
  prev1_ = c;
  return true;
}

bool XmlWithinAttributeBound(std::string_view document, std::string* reason, size_t maxAttributes) {
  XmlAttributeBound bound(maxAttributes);
  const bool ok = bound.Feed(document.data(), document.size()) && bound.Finish();
  if (!ok && reason) *reason = bound.reason();
  return ok;
}

std::string XmlRefusedMessage(const std::string& fileName, const std::string& reason) {
  return "不能读取文件“" + fileName + "”：" + reason + "。";
}

}  // namespace tl
