#pragma once
// A linear look over an XML document from another party before libxml2 parses it.
//
// libxml2 (2.9) compares every attribute of an element with every earlier one, and its tree
// builder appends each attribute by walking the ones before it: one start tag with 100,000
// attributes kept the parser busy for minutes. No format read here needs more than a few dozen
// attributes on one element, so an element with more than kMaxXmlAttributes is refused before the
// parser sees the document, in one pass over its bytes. Attributes that a document type
// declaration could add (defaults, entities that expand to tags) are bounded the same way: the
// declaration may hold at most kMaxXmlAttributes of the marks such definitions need.
//
// The look reads the document in the code units the parser will: one byte for UTF-8, GBK and the
// other encodings that keep ASCII as it is, two or four bytes for UTF-16 and UTF-32 (told by the
// byte order mark or the first characters, as the parser tells them). A document that declares
// an encoding in which '<', '=' and the quotes are not those ASCII bytes (EBCDIC, UTF-7, ...)
// is refused: none of the formats uses one, and the look could not see its tags. Accepted are
// UTF-8, the GB2312/GBK names (IsGbkEncodingName), GB18030, Big5, the Japanese and Korean
// multi-byte encodings, ASCII, the ISO 8859 parts and the Windows code pages (874, 932, 936, 949,
// 950, 1250 to 1258).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

inline constexpr size_t kMaxXmlAttributes = 256;

// One pass over a document given in pieces (Feed as often as needed, then Finish). Once a
// problem is found every later call returns false at once.
class XmlAttributeBound {
 public:
  explicit XmlAttributeBound(size_t maxAttributes = kMaxXmlAttributes);
  // False once the document is known to break the bound.
  bool Feed(const char* data, size_t size);
  // The end of the document (the bytes held back for telling the encoding are looked at now).
  bool Finish();
  bool ok() const { return reason_.empty(); }
  // Why the document is refused, in Chinese, without the file's name ("" while ok).
  const std::string& reason() const { return reason_; }

 private:
  enum class State : uint8_t {
    Content,
    Lt,
    Bang,
    StartTag,
    EndTag,
    Comment,
    CData,
    Pi,
    Decl,
    DeclComment,
    DeclPi
  };
  bool Detect(bool final);
  bool Unit(uint32_t c);
  bool Step(uint32_t c);  // Unit without counting lines
  bool Refuse(std::string why);

  size_t max_;
  std::string head_;  // bytes held until the encoding is known
  bool detected_ = false;
  int width_ = 1;  // bytes per code unit
  bool bigEndian_ = false;
  std::string partial_;  // the bytes of a code unit cut by the end of a piece
  State state_ = State::Content;
  uint32_t quote_ = 0;  // the open quote inside a tag or declaration, 0 when none
  uint32_t prev1_ = 0, prev2_ = 0, prev3_ = 0;  // the code units before this one
  std::string bang_;                            // what followed "<!" so far
  size_t attributes_ = 0;                       // in the start tag being read
  size_t declMarks_ = 0;                        // in all declarations so far
  int declDepth_ = 0;
  size_t line_ = 1;
  std::string reason_;
};

// Looks over a whole document. True when it keeps the bound; otherwise `reason` (when given) says
// why in Chinese.
bool XmlWithinAttributeBound(std::string_view document, std::string* reason = nullptr,
                             size_t maxAttributes = kMaxXmlAttributes);

// True for the names under which a document declares GB2312 or GBK, in any letter case and with
// '_' or '-' (GB2312, csGB2312, GB_2312-80, EUC-CN, GBK, CP936, windows-936, ...): Windows reads
// each as code page 936, so the readers here read such a document as GBK. GB18030 is not one of
// them (it has characters of four bytes); it is read as declared.
bool IsGbkEncodingName(std::string_view name);

// The message for a refused document: "不能读取文件“<fileName>”：<reason>".
std::string XmlRefusedMessage(const std::string& fileName, const std::string& reason);

}  // namespace tl
