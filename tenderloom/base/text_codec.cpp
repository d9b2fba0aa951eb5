#include "tenderloom/base/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "tenderloom/base/text_writing.h"

namespace tl {
namespace {

// ---- iconv, one call per text -----------------------------------------------------------------
// The tables of the fast codec below are built from these converters, and the tests compare the
// two over every code point (iconv_reference in text_codec.h).

// One conversion descriptor per direction and thread, opened on first use. Descriptors are not
// thread-safe.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("text codec: iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    return cd_;
  }

 private:
  iconv_t cd_;
};

bool AllAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Length of the UTF-8 sequence starting at s[0], or 0 when it is not a well-formed one.
size_t Utf8SeqLength(const unsigned char* s, size_t avail) {
  const unsigned char c = s[0];
  size_t n;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  else return 0;
  if (avail < n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && s[1] < 0xA0) return 0;  // overlong
  if (c == 0xED && s[1] >= 0xA0) return 0;  // surrogates
  if (c == 0xF0 && s[1] < 0x90) return 0;  // overlong
  if (c == 0xF4 && s[1] >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

// The code point of the well-formed multi-byte UTF-8 sequence of `len` bytes at s[0].
uint32_t CodePointOf(const unsigned char* s, size_t len) {
  if (len == 2) return uint32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
  if (len == 3) return uint32_t(s[0] & 0x0F) << 12 | uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
  return uint32_t(s[0] & 0x07) << 18 | uint32_t(s[1] & 0x3F) << 12 | uint32_t(s[2] & 0x3F) << 6 |
         (s[3] & 0x3F);
}

// The stand-in for a UTF-8 character GBK lacks: superscript digits (m², m³ in units of measure)
// become plain digits, as the Windows code page does, rather than losing the unit; anything
// else becomes '?'.
char StandInFor(uint32_t cp) {
  switch (cp) {
    case 0xB2: return '2';
    case 0xB3: return '3';
    case 0xB9: return '1';
    default: return '?';
  }
}

// Converts `in`, replacing each unconvertible unit. `badUnit` says how many input bytes to
// skip at a position iconv refused and which byte stands in for them.
template <class BadUnit>
std::string Convert(Converter& conv, std::string_view in, BadUnit badUnit) {
  std::string out;
  out.reserve(in.size() * 3 / 2 + 4);
  iconv_t cd = conv.get();
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[4096];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (incomplete sequence at the end): replace one unit and go on.
    auto [skip, stand] = badUnit(std::string_view(src, srcLeft));
    if (skip == 0 || skip > srcLeft) skip = 1;
    out.push_back(stand);
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

Converter& IconvToGbk() {
  thread_local Converter c("GBK", "UTF-8");
  return c;
}
Converter& IconvFromGbk() {
  thread_local Converter c("UTF-8", "GBK");
  return c;
}

// ---- the table-driven codec -------------------------------------------------------------------
// Built once per process from the platform's iconv (a few milliseconds), so it converts exactly
// as iconv does, and then converts whole buffers without a call per text.

struct GbkTables {
  // Decoding: code point of the double-byte character (lead 0x81..0xFE, any trail byte), 0 when
  // iconv refuses the pair. Single bytes: 0x00..0x7F are themselves, 0x80 and 0xFF looked up.
  uint16_t pair[126 * 256];
  uint16_t single80;  // code point of the single byte 0x80 (0: refused)
  uint16_t singleFF;  // code point of the single byte 0xFF (0: refused)
  // Encoding: GBK form of every BMP code point from 0x80 on: 0 refused, below 0x100 one byte,
  // otherwise lead << 8 | trail.
  uint16_t bmp[0x10000];
};

// The code point iconv gives for `gbk` when it converts the whole input to one character; 0
// otherwise.
uint32_t DecodeOne(iconv_t cd, const char* gbk, size_t n) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(gbk);
  size_t srcLeft = n;
  unsigned char out[8];
  char* dst = reinterpret_cast<char*>(out);
  size_t dstLeft = sizeof out;
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
    return 0;
  const size_t len = sizeof out - dstLeft;
  if (len == 2 && (out[0] & 0xE0) == 0xC0) return uint32_t(out[0] & 0x1F) << 6 | (out[1] & 0x3F);
  if (len == 3 && (out[0] & 0xF0) == 0xE0)
    return uint32_t(out[0] & 0x0F) << 12 | uint32_t(out[1] & 0x3F) << 6 | (out[2] & 0x3F);
  return 0;  // ASCII or more than one character: not a double-byte character of its own
}

std::unique_ptr<GbkTables> BuildTables() {
  auto t = std::make_unique<GbkTables>();
  std::memset(t.get(), 0, sizeof(GbkTables));
  Converter from("UTF-8", "GBK");
  Converter to("GBK", "UTF-8");
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const char in[2] = {char(lead), char(trail)};
      const uint32_t cp = DecodeOne(from.get(), in, 2);
      t->pair[(lead - 0x81) * 256 + trail] = uint16_t(cp);
    }
  }
  const char b80 = char(0x80), bFF = char(0xFF);
  t->single80 = uint16_t(DecodeOne(from.get(), &b80, 1));
  t->singleFF = uint16_t(DecodeOne(from.get(), &bFF, 1));
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;  // surrogates are no characters
    char in[3];
    size_t n;
    if (cp < 0x800) {
      in[0] = char(0xC0 | (cp >> 6));
      in[1] = char(0x80 | (cp & 0x3F));
      n = 2;
    } else {
      in[0] = char(0xE0 | (cp >> 12));
      in[1] = char(0x80 | ((cp >> 6) & 0x3F));
      in[2] = char(0x80 | (cp & 0x3F));
      n = 3;
    }
    iconv_t cd = to.get();
    char* src = in;
    size_t srcLeft = n;
    unsigned char out[4];
    char* dst = reinterpret_cast<char*>(out);
    size_t dstLeft = sizeof out;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
      continue;
    const size_t len = sizeof out - dstLeft;
    if (len == 1 && out[0] >= 0x80) t->bmp[cp] = out[0];
    else if (len == 2 && out[0] >= 0x81) t->bmp[cp] = uint16_t(out[0] << 8 | out[1]);
  }
  return t;
}

const GbkTables& Tables() {
  static const std::unique_ptr<GbkTables> t = BuildTables();
  return *t;
}

void PutUtf8(uint32_t cp, char*& d) {
  if (cp < 0x80) {
    *d++ = char(cp);
  } else if (cp < 0x800) {
    *d++ = char(0xC0 | (cp >> 6));
    *d++ = char(0x80 | (cp & 0x3F));
  } else {
    *d++ = char(0xE0 | (cp >> 12));
    *d++ = char(0x80 | ((cp >> 6) & 0x3F));
    *d++ = char(0x80 | (cp & 0x3F));
  }
}

// Length of the ASCII run at the start of [s, s + n).
size_t AsciiRun(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

void AppendUtf8AsGbk(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = AsciiRun(s, n);
  out.append(utf8.data(), i);
  if (i == n) return;
  const GbkTables& t = Tables();
  // Every UTF-8 unit gives at most as many GBK bytes as it has.
  const size_t start = out.size();
  out.resize(start + (n - i));
  char* d = out.data() + start;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      *d++ = char(c);
      ++i;
      continue;
    }
    const size_t len = Utf8SeqLength(s + i, n - i);
    if (len == 0) {  // a broken byte alone
      *d++ = '?';
      ++i;
      continue;
    }
    const uint32_t cp = CodePointOf(s + i, len);
    const uint16_t g = cp < 0x10000 ? t.bmp[cp] : 0;
    if (cp >= 0xE0000 && cp <= 0xE007F) {
      // Unicode tag characters: iconv drops them silently when the target has none.
    } else if (g == 0) {  // beyond the BMP GBK has nothing
      *d++ = StandInFor(cp);
    } else if (g < 0x100) {
      *d++ = char(g);
    } else {
      *d++ = char(g >> 8);
      *d++ = char(g & 0xFF);
    }
    i += len;
  }
  out.resize(size_t(d - out.data()));
}

void AppendUtf8AsGbkXml(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = AsciiRun(s, n);
  out.append(utf8.data(), i);
  if (i == n) return;
  const GbkTables& t = Tables();
  // A UTF-8 unit gives at most as many GBK bytes as it has, a reference at most "&#1114111;"
  // (10 bytes) for a unit of 2 to 4 bytes.
  const size_t start = out.size();
  out.resize(start + 5 * (n - i));
  char* d = out.data() + start;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      *d++ = char(c);
      ++i;
      continue;
    }
    const size_t len = Utf8SeqLength(s + i, n - i);
    if (len == 0) {
      *d++ = '?';
      ++i;
      continue;
    }
    const uint32_t cp = CodePointOf(s + i, len);
    i += len;
    const uint16_t g = cp < 0x10000 ? t.bmp[cp] : 0;
    if (g >= 0x100) {
      *d++ = char(g >> 8);
      *d++ = char(g & 0xFF);
    } else if (g != 0) {
      *d++ = char(g);
    } else if (cp < 0xE0000 || cp > 0xE007F) {
      *d++ = '&';
      *d++ = '#';
      d = std::to_chars(d, d + 7, cp).ptr;
      *d++ = ';';
    }
  }
  out.resize(size_t(d - out.data()));
}

void AppendGbkAsUtf8(std::string_view gbk, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  size_t i = AsciiRun(s, n);
  out.append(gbk.data(), i);
  if (i == n) return;
  const GbkTables& t = Tables();
  // A byte gives at most three UTF-8 bytes (the single byte 0x80 is the euro sign).
  const size_t start = out.size();
  out.resize(start + 3 * (n - i));
  char* d = out.data() + start;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      *d++ = char(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t len = 1;
    if (c == 0x80) {
      cp = t.single80;
    } else if (c == 0xFF) {
      cp = t.singleFF;
    } else if (i + 1 < n) {
      cp = t.pair[(c - 0x81) * 256 + s[i + 1]];
      len = 2;
    }
    if (cp == 0) {
      // Only the offending byte is skipped: after a lead byte with an invalid trail byte, the
      // trail (often ASCII) is decoded on its own.
      *d++ = '?';
      ++i;
      continue;
    }
    PutUtf8(cp, d);
    i += len;
  }
  out.resize(size_t(d - out.data()));
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  AppendUtf8AsGbk(utf8, out);
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  AppendGbkAsUtf8(gbk, out);
  return out;
}

namespace iconv_reference {

std::string Utf8ToGbk(std::string_view utf8) {
  if (AllAscii(utf8)) return std::string(utf8);
  return Convert(IconvToGbk(), utf8, [](std::string_view rest) -> std::pair<size_t, char> {
    // A well-formed character GBK lacks is replaced whole; a broken byte alone.
    const auto* r = reinterpret_cast<const unsigned char*>(rest.data());
    const size_t n = Utf8SeqLength(r, rest.size());
    if (n == 0) return {1, '?'};
    if (n == 2) return {2, StandInFor(CodePointOf(r, 2))};
    return {n, '?'};
  });
}

std::string GbkToUtf8(std::string_view gbk) {
  if (AllAscii(gbk)) return std::string(gbk);
  return Convert(IconvFromGbk(), gbk,
                 [](std::string_view) { return std::pair<size_t, char>(1, '?'); });
}

}  // namespace iconv_reference

bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i < len || s[i + 1] < lo || s[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

std::string WellFormedUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t len = Utf8SeqLength(s + i, text.size() - i);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    out.append(text.data() + i, len);
    i += len;
  }
  return out;
}

bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

size_t GbkFitLength(std::string_view gbk, size_t maxBytes) {
  // Walk from the start: a trail byte can fall in the lead-byte range, so the boundary
  // cannot be judged by looking backwards from the cut.
  const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  const size_t limit = maxBytes < n ? maxBytes : n;
  size_t i = AsciiRun(s, limit);
  while (i < n) {
    size_t w = 1;
    if (IsGbkLeadByte(s[i])) {
      if (i + 1 >= n) break;  // lone lead byte at the end: never kept
      w = 2;
    }
    if (i + w > maxBytes) break;
    i += w;
  }
  return i;
}

std::string FitGbk(std::string_view gbk, size_t maxBytes) {
  return std::string(gbk.substr(0, GbkFitLength(gbk, maxBytes)));
}

std::string TrimDanglingLeadByte(std::string_view gbk) {
  // Walk the characters as the platform's multibyte rules split them (a lead byte takes the
  // next byte as its trail); when the last character is a single byte of 128 or more — a lead
  // byte left alone, or 0x80 or 0xFF — it goes.
  const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  size_t i = 0, last = 0;
  while (i < n) {
    last = i;
    i += (IsGbkLeadByte(s[i]) && i + 1 < n) ? 2 : 1;
  }
  if (n > 0 && last == n - 1 && s[last] >= 0x80) return std::string(gbk.substr(0, n - 1));
  return std::string(gbk);
}

std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return r;
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int ca = Lower(static_cast<unsigned char>(a[i]));
    const int cb = Lower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace tl
