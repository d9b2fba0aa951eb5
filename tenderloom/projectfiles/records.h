#pragma once
// The six record types stored in section files, in their newest layouts, with byte-exact
// encoding and decoding.
//
// How to use it:
//  - A default-constructed record is the writer's empty record: every Double -1.0, every Int32
//    -1, every Byte 255, every Boolean false, every text empty, `NodeLevel` 0, `TextOffset` 0 and
//    a null `UniqueCode` (callers give each row its GUID).
//  - Text fields hold UTF-8. `EncodeRecord` converts them to GBK and cuts each to its field
//    width without ever splitting a double-byte character (a cut that would leave half a
//    character drops that half). Trimming is the caller's business: `TextFieldRule` says which
//    fields the grid writers trim, and `PrepareFieldText` applies a field's rule and width.
//  - `DecodeRecord` reads the newest layout only; records stored in older layouts go through
//    the version chain first (record_versions.h), or use `SectionReader` (records_section.h),
//    which does both.
//  - Pad bytes are written as zero and never read.
//  - `RecordFields(table)` describes every field (name, kind, offset, width) for generic code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tenderloom/base/guid.h"

namespace tl {

enum class RecordTable { FBFX, FetchFee, OOUnit, OrganiseMeasure, RCJUnit, FeeCal };

inline constexpr double kEmptyDouble = -1.0;
inline constexpr int32_t kEmptyInt = -1;
inline constexpr uint8_t kEmptyByte = 255;

// Bill items and technical measures. 4624 bytes, layout version 11.
struct FBFXRecord {
  static constexpr RecordTable kTable = RecordTable::FBFX;
  static constexpr size_t kSize = 4624;
  static constexpr int32_t kVersion = 11;

  TGUID UniqueCode{};
  int32_t Id = kEmptyInt;
  std::string Code;                // ShortString[20]
  int32_t TextOffset = 0;          // offset of the row's entry in the section's text area
  int32_t NodeLevel = 0;           // depth in the tree, 0 = top level
  uint8_t iType = kEmptyByte;
  std::string Special;             // ShortString[10]
  std::string SpecialDiscription;  // Char[2048]
  std::string Name;                // Char[2048]
  std::string _Unit;               // ShortString[20]
  double Amount = kEmptyDouble;
  double UnitPrice = kEmptyDouble;
  double LimitedPrice = kEmptyDouble;
  double ControlPrice = kEmptyDouble;
  double SumPrice = kEmptyDouble;
  double ControlSumPrice = kEmptyDouble;
  double LimitedSumPrice = kEmptyDouble;
  double CLLimitedPrice = kEmptyDouble;
  double RGF = kEmptyDouble;
  double CLF = kEmptyDouble;
  double JXF = kEmptyDouble;
  double GLF = kEmptyDouble;
  double Profit = kEmptyDouble;
  double Risk = kEmptyDouble;
  double AZF = kEmptyDouble;
  std::string BZ;  // ShortString[100]
  double Reserved1 = kEmptyDouble;
  double Reserved2 = kEmptyDouble;
  uint8_t FlagLock = kEmptyByte;
  double Reserved3 = kEmptyDouble;
  int32_t GuoCode = kEmptyInt;
  double SumRGF = kEmptyDouble;
  double SumCLF = kEmptyDouble;
  double SumJXF = kEmptyDouble;
  double SumGLF = kEmptyDouble;
  double SumProfit = kEmptyDouble;
  double SumRisk = kEmptyDouble;
  double SumAZF = kEmptyDouble;
  std::string GGXH;  // ShortString[100]
  bool KeyReview = false;
  double UnitPriceULimit = kEmptyDouble;
  double UnitPriceLLimit = kEmptyDouble;
};

// Fee summaries, project information, standard fees, tax. 1304 bytes, version 3.
struct FetchFeeRecord {
  static constexpr RecordTable kTable = RecordTable::FetchFee;
  static constexpr size_t kSize = 1304;
  static constexpr int32_t kVersion = 3;

  TGUID UniqueCode{};
  int32_t TextOffset = 0;
  int32_t NodeLevel = 0;
  std::string Code;            // ShortString[64]
  std::string Name;            // ShortString[255]
  std::string Expression;      // ShortString[255]
  std::string CalExpresstion;  // ShortString[255]
  double Fee = kEmptyDouble;
  double Price = kEmptyDouble;
  int32_t SameCount = kEmptyInt;
  double SumPrice = kEmptyDouble;
  double RGF = kEmptyDouble;
  double CLF = kEmptyDouble;
  double JXF = kEmptyDouble;
  std::string Sbz;  // ShortString[255]
  double CalcResult = kEmptyDouble;
  std::string MarkCode;  // ShortString[30]
  double AnZhuang = kEmptyDouble;
  std::string GUID;  // ShortString[40]
  uint8_t FlagLock = kEmptyByte;
  double SEFee = kEmptyDouble;
  double GF = kEmptyDouble;
  double Limited = kEmptyDouble;
  double CheckSYF = kEmptyDouble;
};

// Other items, sporadic work, provisional and limited-price items, service fees. 800 bytes, v2.
struct OOUnitRecord {
  static constexpr RecordTable kTable = RecordTable::OOUnit;
  static constexpr size_t kSize = 800;
  static constexpr int32_t kVersion = 2;

  TGUID UniqueCode{};
  int32_t TextOffset = 0;
  int32_t NodeLevel = 0;
  int32_t Id = kEmptyInt;
  std::string Code;   // ShortString[64]
  std::string Name;   // ShortString[255]
  std::string _Unit;  // ShortString[20]
  double Amount = kEmptyDouble;
  double UnitPrice = kEmptyDouble;
  double SumPrice = kEmptyDouble;
  std::string Sbz;  // ShortString[100]
  double ExtraValue = kEmptyDouble;
  uint8_t FlagLock = kEmptyByte;
  std::string MarkCode;   // ShortString[30]
  std::string sWorkArea;  // ShortString[255]
};

// Organisational measures. 816 bytes, version 3.
struct OrganiseMeasureRecord {
  static constexpr RecordTable kTable = RecordTable::OrganiseMeasure;
  static constexpr size_t kSize = 816;
  static constexpr int32_t kVersion = 3;

  TGUID UniqueCode{};
  int32_t TextOffset = 0;
  int32_t NodeLevel = 0;
  int32_t Id = kEmptyInt;
  std::string Code;        // ShortString[64]
  std::string Name;        // ShortString[255]
  std::string Expression;  // ShortString[100]
  double Fee = kEmptyDouble;
  std::string _Unit;  // ShortString[20]
  double Amount = kEmptyDouble;
  double UnitPrice = kEmptyDouble;
  double SumPrice = kEmptyDouble;
  double ControlPrice = kEmptyDouble;
  double RGF = kEmptyDouble;
  double CLF = kEmptyDouble;
  double JXF = kEmptyDouble;
  double GLF = kEmptyDouble;
  double Profit = kEmptyDouble;
  double Risk = kEmptyDouble;
  std::string Sbz;  // ShortString[100]
  double ExtraValue = kEmptyDouble;
  std::string MarkCode;  // ShortString[30]
  uint8_t FlagLock = kEmptyByte;
  std::string CalExpresstion;  // ShortString[100]
  bool Review = false;
};

// Labour, materials, machinery and processing items. 888 bytes, version 5.
struct RCJUnitRecord {
  static constexpr RecordTable kTable = RecordTable::RCJUnit;
  static constexpr size_t kSize = 888;
  static constexpr int32_t kVersion = 5;

  TGUID UniqueCode{};
  int32_t TextOffset = 0;
  int32_t NodeLevel = 0;
  int32_t Id = kEmptyInt;
  std::string Code;   // ShortString[64]
  std::string Name;   // ShortString[255]
  std::string Spec;   // ShortString[100]
  std::string Specs;  // ShortString[255]
  std::string _Unit;  // ShortString[10]
  double Amount = kEmptyDouble;
  double UnitPrice = kEmptyDouble;
  double LimitPrice = kEmptyDouble;
  double SumPrice = kEmptyDouble;
  std::string Sbz;  // ShortString[100]
  double ExtraValue = kEmptyDouble;
  uint8_t FlagLock = kEmptyByte;
  int32_t iType = kEmptyInt;
  int32_t JGType = kEmptyInt;
  std::string CLType;  // ShortString[10]
  bool Review = false;
};

// Tax and special-item fee calculation. 704 bytes, version 1.
struct FeeCalRecord {
  static constexpr RecordTable kTable = RecordTable::FeeCal;
  static constexpr size_t kSize = 704;
  static constexpr int32_t kVersion = 1;

  TGUID UniqueCode{};
  int32_t Id = kEmptyInt;
  int32_t TextOffset = 0;
  int32_t NodeLevel = 0;
  uint8_t FlagLock = kEmptyByte;
  std::string SpecialName;  // ShortString[30]
  std::string FeeName;      // ShortString[100]
  std::string CalcBase;     // ShortString[255]
  double TenderRate = kEmptyDouble;
  double Fee = kEmptyDouble;
  double SumPrice = kEmptyDouble;
  std::string Sbz;  // ShortString[255]
};

// --- encoding -------------------------------------------------------------------------------
// Writes exactly R::kSize bytes to `dest`.
void EncodeRecordTo(const FBFXRecord& r, char* dest);
void EncodeRecordTo(const FetchFeeRecord& r, char* dest);
void EncodeRecordTo(const OOUnitRecord& r, char* dest);
void EncodeRecordTo(const OrganiseMeasureRecord& r, char* dest);
void EncodeRecordTo(const RCJUnitRecord& r, char* dest);
void EncodeRecordTo(const FeeCalRecord& r, char* dest);

template <class R>
std::string EncodeRecord(const R& r) {
  std::string out(R::kSize, '\0');
  EncodeRecordTo(r, out.data());
  return out;
}

// True when every field of `a` equals that of `b`, numbers bit for bit (so -0.0 differs from
// 0.0): then both encode to the same bytes. Cheaper than encoding both, for callers that keep
// a record as it was read and want to know whether it still saves to the bytes it came from.
bool SameFields(const FBFXRecord& a, const FBFXRecord& b);

// Reads a record of the newest layout. False (and `r` unchanged) when `bytes` is shorter than
// the record. A ShortString length byte above the field's capacity is clamped to it.
bool DecodeRecord(std::string_view bytes, FBFXRecord& r);
bool DecodeRecord(std::string_view bytes, FetchFeeRecord& r);
bool DecodeRecord(std::string_view bytes, OOUnitRecord& r);
bool DecodeRecord(std::string_view bytes, OrganiseMeasureRecord& r);
bool DecodeRecord(std::string_view bytes, RCJUnitRecord& r);
bool DecodeRecord(std::string_view bytes, FeeCalRecord& r);

// --- field descriptions ---------------------------------------------------------------------
enum class FieldKind : uint8_t {
  Guid,         // 16 bytes, memory order
  Int32,        // 4 bytes
  Byte,         // 1 byte
  Bool,         // 1 byte, 0 False / 1 True
  Double,       // 8 bytes
  ShortString,  // length byte + `width` bytes
  Chars         // `width` bytes, text up to the first zero
};

// How the grid writers prepare a cell's text before it is cut to the field's width.
enum class TextFieldRule : uint8_t {
  Keep,             // cut as it is
  Trim,             // leading and trailing blanks and control characters removed, then cut
  UnitLineBreaks    // carriage returns removed, cut, line feeds removed, trimmed, cut again
};

struct FieldDesc {
  const char* name;
  FieldKind kind;
  uint16_t offset;
  uint16_t width;  // text capacity in bytes (ShortString[N] -> N, Char[N] -> N); 0 otherwise
  TextFieldRule rule;
};

// Every field of the newest layout of `table`, in byte order.
std::span<const FieldDesc> RecordFields(RecordTable table);
// The field named `name` (exact spelling), or nullptr.
const FieldDesc* FindRecordField(RecordTable table, std::string_view name);
// Bytes the field takes in the record (ShortString: width + 1).
size_t FieldByteSize(const FieldDesc& f);
size_t NewestRecordSize(RecordTable table);
int32_t NewestVersion(RecordTable table);
const char* RecordTableName(RecordTable table);

// --- text and value helpers for the grid writers ----------------------------------------------
// The longest prefix of UTF-8 `utf8` whose GBK form is at most `widthBytes` long, as UTF-8.
std::string CutToGbkWidth(std::string_view utf8, size_t widthBytes);
// Applies the field's TextFieldRule and cuts to its width; the result encodes unchanged.
std::string PrepareFieldText(std::string_view utf8, const FieldDesc& field);

// --- single fields straight from and into record bytes (no record object) -------------------
// The grid loaders and savers use these to move a cell without building the whole record; the
// results are those of DecodeRecord / EncodeRecordTo with PrepareFieldText.
// The text of a ShortString or Chars field of a newest-layout record, as UTF-8, into `utf8`.
void ReadFieldText(const char* record, const FieldDesc& field, std::string& utf8);
// Prepares `utf8` by the field's TextFieldRule, converts it to GBK and stores it cut to the
// field's width (ShortString: with its length byte; Chars: the rest of the field left as it
// is, so write into zeroed or empty-record bytes). `scratch` is working space.
void WriteFieldText(char* record, const FieldDesc& field, std::string_view utf8,
                    std::string& scratch);
// The bytes of the writer's empty record of `table` (a default-constructed record encoded):
// NewestRecordSize(table) bytes, the null GUID.
const char* EmptyRecordBytes(RecordTable table);
// Little-endian numbers at `off` of a record.
int32_t ReadRecordI32(const char* record, size_t off);
double ReadRecordF64(const char* record, size_t off);
void WriteRecordI32(char* record, size_t off, int32_t v);
void WriteRecordF64(char* record, size_t off, double v);

// The provisional-price marking. With `dealMinusOne` on, a typed -1 is stored as -1.000001 so
// that it does not read back as "empty"; `number` is the cell read as a number (nullopt when
// the cell is empty or not a number).
double EncodeDealMinusOne(std::optional<double> number, bool dealMinusOne);
// Reader side: nullopt means "leave the cell empty"; a marked value comes back as -1.0 (show
// it as the integer -1).
std::optional<double> DecodeDealMinusOne(double stored, bool dealMinusOne);

}  // namespace tl
