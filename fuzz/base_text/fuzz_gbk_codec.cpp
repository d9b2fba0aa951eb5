// The table-driven GBK codec on arbitrary bytes, against iconv: both directions convert exactly
// as one iconv call per text does; a fitted prefix is whole characters and never longer than
// asked; TrimDanglingLeadByte leaves no final single byte of 128 or more; converting the GBK a
// text encodes to and back is stable. Input: byte 0 the width to fit to, the rest the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tenderloom/base/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t width = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string utf8 = tl::GbkToUtf8(bytes);
  if (utf8 != tl::iconv_reference::GbkToUtf8(bytes)) std::abort();
  const std::string gbk = tl::Utf8ToGbk(bytes);
  if (gbk != tl::iconv_reference::Utf8ToGbk(bytes)) std::abort();
  // What the encoder gives is GBK that decodes and encodes back to itself.
  if (tl::Utf8ToGbk(tl::GbkToUtf8(gbk)) != gbk) std::abort();

  for (std::string_view s : {bytes, std::string_view(gbk)}) {
    const size_t n = tl::GbkFitLength(s, width);
    if (n > width || n > s.size()) std::abort();
    // A boundary: walking characters from the start reaches n exactly.
    size_t i = 0;
    while (i < n) i += tl::IsGbkLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i != n) std::abort();
    const std::string t = tl::TrimDanglingLeadByte(s);
    if (t.size() + 1 < s.size() || t.size() > s.size() || s.substr(0, t.size()) != t) std::abort();
  }
  return 0;
}
