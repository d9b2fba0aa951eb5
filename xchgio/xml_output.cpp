/*
 * Writes an interchange XML file declared as GB2312. `TItem` gathers an element name and its
 * attributes, turning values to text when they are set. `TXMLOutPut` appends the declaration and
 * then one CRLF-ended, tab-indented line per `Write*` call to `buf_`, keeping `depth_` for
 * nesting. Attribute values are escaped and re-encoded from UTF-8 to GBK. A character GBK cannot
 * hold becomes a hex character reference. The buffer goes to the file whenever it reaches 64 KB.
 * `Finish` must be called after the last element to write the rest and flush, and it throws
 * `EFileNotWritten` on failure.
 */
#include "xchgio/xml_output.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "tenderloom/base/text_codec.h"

namespace tl {

TItem& TItem::SetAttribute(std::string name, const Value& value) {
  Attributes.emplace_back(std::move(name), value.AsText());
  return *this;
}

TItem& TItem::SetAttribute(std::string name, std::string text) {
  Attributes.emplace_back(std::move(name), std::move(text));
  return *this;
}

TXMLOutPut::TXMLOutPut(std::FILE* file) : file_(file) {
  // Twice the 64 KB flush threshold, so one long element past the threshold seldom makes the
  // buffer grow.
  buf_.reserve(1 << 17);
  buf_ += "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\r\n";
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length (1 for a malformed byte, cp = -1).
size_t DecodeUtf8(std::string_view s, size_t i, int32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte. For example, 0xE4 gives 3, while a continuation byte
  // (0x80–0xBF) gives 1 and counts as malformed.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) {
    cp = -1;
    return 1;
  }
  // Keeps the lead byte's payload bits. For E4 B8 AD: 0xE4 & 0x0F = 4, then (4<<6)|0x38 = 0x138,
  // then (0x138<<6)|0x2D = U+4E2D.
  int32_t v = c & (0x3F >> (n - 1));
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      cp = -1;
      return 1;
    }
    v = (v << 6) | (t & 0x3F);
  }
  cp = v;
  return n;
}

void AppendHexRef(int32_t cp, std::string& out) {
  char tmp[16];
  int n = std::snprintf(tmp, sizeof tmp, "&#x%X;", static_cast<unsigned>(cp));
  out.append(tmp, static_cast<size_t>(n));
}

}  // namespace

void TXMLOutPut::AppendEscaped(std::string_view utf8, std::string& out) {
  size_t i = 0;
  while (i < utf8.size()) {
    // Runs of plain ASCII go through in one piece.
    size_t j = i;
    while (j < utf8.size()) {
      unsigned char c = static_cast<unsigned char>(utf8[j]);
      // Stops at any byte that needs escaping, at a control character, or at the start of a
      // multi-byte sequence.
      if (c >= 0x80 || c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"') break;
      ++j;
    }
    out.append(utf8.data() + i, j - i);
    i = j;
    if (i >= utf8.size()) break;
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\t':
          out += "&#9;";
          break;
        case '\n':
          out += "&#10;";
          break;
        case '\r':
          out += "&#13;";
          break;
        default:
          out += '?';
          break;  // not representable in XML 1.0
      }
      ++i;
      continue;
    }
    int32_t cp;
    size_t n = DecodeUtf8(utf8, i, cp);
    // A malformed byte becomes '?', and only one byte is consumed, so decoding picks up again at
    // the next byte.
    if (cp < 0) {
      out += '?';
      i += n;
      continue;
    }
    size_t before = out.size();
    AppendUtf8AsGbk(utf8.substr(i, n), out);
    // GBK writes every character beyond ASCII as two bytes (the euro sign as the one byte
    // 0x80); an ASCII result is a replacement ('?', or a digit for a superscript).
    bool lost = out.size() == before ||
                (out.size() == before + 1 && static_cast<unsigned char>(out[before]) < 0x80);
    if (lost) {
      out.resize(before);
      // Surrogates and U+FFFE/U+FFFF are not XML characters, so even a character reference could
      // not carry them.
      if (cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        out += '?';
      else
        AppendHexRef(cp, out);
    }
    i += n;
  }
}

void TXMLOutPut::Indent() {
  buf_.append(static_cast<size_t>(depth_), '\t');
}

void TXMLOutPut::OpenTag(const TItem& item) {
  Indent();
  buf_ += '<';
  buf_ += item.Name;
  for (const auto& [name, value] : item.Attributes) {
    buf_ += ' ';
    buf_ += name;
    buf_ += "=\"";
    AppendEscaped(value, buf_);
    buf_ += '"';
  }
}

void TXMLOutPut::WriteElement(const TItem& item) {
  OpenTag(item);
  buf_ += "/>\r\n";
  FlushIfFull();
}

void TXMLOutPut::WriteStartElement(const TItem& item) {
  OpenTag(item);
  buf_ += ">\r\n";
  ++depth_;
  FlushIfFull();
}

void TXMLOutPut::WriteEndElement(const TItem& item) {
  // Clamped at zero, so an unmatched end tag cannot make the indentation negative.
  if (depth_ > 0) --depth_;
  Indent();
  buf_ += "</";
  buf_ += item.Name;
  buf_ += ">\r\n";
  FlushIfFull();
}

void TXMLOutPut::FlushIfFull() {
  if (buf_.size() >= (1 << 16)) Finish();
}

void TXMLOutPut::Finish() {
  // `errno` from the failed write goes into the exception, and the buffer is kept intact when the
  // write fails.
  if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size())
    throw EFileNotWritten("writing the interchange file failed", errno);
  buf_.clear();
  if (std::fflush(file_) != 0) throw EFileNotWritten("writing the interchange file failed", errno);
}

}  // namespace tl
