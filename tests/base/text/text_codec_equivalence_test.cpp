// The table-driven GBK codec against iconv (one call per text, as the codec converted before
// it had tables): every double-byte code point, every single byte, every BMP character, the
// broken and edge sequences of both encodings, and random buffers give the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tenderloom/base/text_codec.h"

namespace tl {
namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
    h += ' ';
  }
  return h;
}

std::string Utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

// Counts mismatches so one broken table does not print thousands of lines.
struct Checker {
  int failures = 0;
  void Decode(const std::string& gbk) {
    const std::string fast = GbkToUtf8(gbk), ref = iconv_reference::GbkToUtf8(gbk);
    if (fast != ref && failures++ < 20)
      ADD_FAILURE() << "GBK " << Hex(gbk) << ": table " << Hex(fast) << ", iconv " << Hex(ref);
  }
  void Encode(const std::string& utf8) {
    const std::string fast = Utf8ToGbk(utf8), ref = iconv_reference::Utf8ToGbk(utf8);
    if (fast != ref && failures++ < 20)
      ADD_FAILURE() << "UTF-8 " << Hex(utf8) << ": table " << Hex(fast) << ", iconv " << Hex(ref);
  }
};

TEST(TextCodecEquivalence, EveryDoubleByteCodePointAndEdgeByteDecodesAsIconvDoes) {
  Checker c;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const std::string pair{char(lead), char(trail)};
      c.Decode(pair);
      c.Decode("a" + pair + "b");
      c.Decode(pair + "\xD6");         // a lone lead byte after it
      c.Decode("\xD6" + pair);         // a lead byte before it
      c.Decode(pair + pair + "\xD6\xD0");
    }
    const std::string one{char(lead)};
    c.Decode(one);
    c.Decode("ab" + one);
    c.Decode(one + "x");
  }
  for (unsigned b = 0; b < 0x80; ++b) c.Decode(std::string(1, char(b)) + "\x80\xFF");
  EXPECT_EQ(c.failures, 0);
}

TEST(TextCodecEquivalence, EveryCharacterAndBrokenSequenceEncodesAsIconvDoes) {
  Checker c;
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string u = Utf8Of(cp);
    c.Encode(u);
    c.Encode("x" + u + "y");
  }
  // Every two-byte sequence, broken or not, alone and followed by ASCII.
  for (unsigned a = 0x80; a <= 0xFF; ++a) {
    for (unsigned b = 0; b <= 0xFF; ++b) {
      const std::string s{char(a), char(b)};
      c.Encode(s);
      c.Encode(s + "z");
    }
  }
  // Three- and four-byte leads with every second byte and edge third and fourth bytes
  // (overlong forms, surrogates, beyond U+10FFFF, truncations).
  const unsigned edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (unsigned a = 0xE0; a <= 0xFF; ++a) {
    for (unsigned b = 0; b <= 0xFF; ++b) {
      const std::string two{char(a), char(b)};
      c.Encode(two);
      for (unsigned x : edges) {
        c.Encode(two + char(x));
        c.Encode(two + char(x) + "q");
        for (unsigned y : {0x41u, 0x80u, 0xBFu}) c.Encode(two + char(x) + char(y));
      }
    }
  }
  // Beyond the BMP: a sample of the planes and the whole block of tag characters (U+E0000 to
  // U+E007F, which iconv drops without a stand-in).
  for (uint32_t cp = 0x10000; cp < 0x110000; cp += 97) c.Encode("a" + Utf8Of(cp) + "b");
  for (uint32_t cp = 0xDFFF0; cp < 0xE0100; ++cp) c.Encode("a" + Utf8Of(cp) + "b");
  for (uint32_t cp : {0x10000u, 0x1F600u, 0x10FFFFu}) c.Encode("a" + Utf8Of(cp) + "b");
  EXPECT_EQ(c.failures, 0);
}

TEST(TextCodecEquivalence, RandomBuffersConvertAsIconvDoes) {
  Checker c;
  std::mt19937 rng(20240531);
  // Bytes drawn mostly from the ranges that make characters, so that long valid runs occur.
  auto byte = [&]() -> char {
    switch (rng() % 4) {
      case 0: return char(rng() % 0x80);
      case 1: return char(0x81 + rng() % 0x7E);
      case 2: return char(0x80 + rng() % 0x40);
      default: return char(rng() % 0x100);
    }
  };
  for (int k = 0; k < 20000; ++k) {
    std::string s(rng() % 80, '\0');
    for (char& ch : s) ch = byte();
    c.Decode(s);
    c.Encode(s);
  }
  // Valid UTF-8 texts of random characters, converted whole.
  for (int k = 0; k < 2000; ++k) {
    std::string s;
    for (int n = int(rng() % 40); n > 0; --n) {
      uint32_t cp = rng() % 4 == 0 ? rng() % 0x80 : 0x80 + rng() % (0x10000 - 0x80);
      if (cp >= 0xD800 && cp < 0xE000) cp = 0x4E2D;
      s += Utf8Of(cp);
    }
    c.Encode(s);
    c.Decode(Utf8ToGbk(s));
  }
  EXPECT_EQ(c.failures, 0);
}

TEST(TextCodecEquivalence, EveryEncodableCharacterDecodesBackToItself) {
  int failures = 0;
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string u = Utf8Of(cp);
    const std::string g = Utf8ToGbk(u);
    if (g == "?" || g.size() == 1) continue;  // not in GBK (or a stand-in digit)
    if (GbkToUtf8(g) != u && failures++ < 20) ADD_FAILURE() << "U+" << std::hex << cp;
  }
  EXPECT_EQ(failures, 0);
}

TEST(TextCodecEquivalence, AppendFormsAppend) {
  std::string out = "x";
  AppendUtf8AsGbk("中a", out);
  EXPECT_EQ(out, "x\xD6\xD0" "a");
  AppendGbkAsUtf8("\xCE\xC4", out);
  EXPECT_EQ(out, "x\xD6\xD0" "a文");
}

}  // namespace
}  // namespace tl
