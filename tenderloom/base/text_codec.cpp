#include "tenderloom/base/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace tl {
namespace {

// One conversion descriptor per direction and thread, opened on first use. iconv_open is
// costly compared with converting a short field, and descriptors are not thread-safe.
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
size_t Utf8SeqLength(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  size_t n;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  else return 0;
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
  if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
  if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
  if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
  return n;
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

Converter& ToGbk() {
  thread_local Converter c("GBK", "UTF-8");
  return c;
}
Converter& FromGbk() {
  thread_local Converter c("UTF-8", "GBK");
  return c;
}

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  if (AllAscii(utf8)) return std::string(utf8);
  return Convert(ToGbk(), utf8, [](std::string_view rest) -> std::pair<size_t, char> {
    // A well-formed character GBK lacks is replaced whole; a broken byte alone.
    const size_t n = Utf8SeqLength(rest);
    if (n == 0) return {1, '?'};
    // Superscript digits (m², m³ in units of measure) become plain digits, as the Windows
    // code page does, rather than losing the unit.
    if (n == 2 && rest[0] == '\xC2') {
      if (rest[1] == '\xB2') return {2, '2'};
      if (rest[1] == '\xB3') return {2, '3'};
      if (rest[1] == '\xB9') return {2, '1'};
    }
    return {n, '?'};
  });
}

std::string GbkToUtf8(std::string_view gbk) {
  if (AllAscii(gbk)) return std::string(gbk);
  // Skip only the offending byte: when a lead byte is followed by an invalid trail byte, the
  // trail (often ASCII) is decoded on its own.
  return Convert(FromGbk(), gbk, [](std::string_view) { return std::pair<size_t, char>(1, '?'); });
}

bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

size_t GbkFitLength(std::string_view gbk, size_t maxBytes) {
  // Walk from the start: a trail byte can fall in the lead-byte range, so the boundary
  // cannot be judged by looking backwards from the cut.
  size_t i = 0;
  const size_t n = gbk.size();
  while (i < n) {
    size_t w = 1;
    if (IsGbkLeadByte(static_cast<unsigned char>(gbk[i]))) {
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
  return FitGbk(gbk, gbk.size());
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
