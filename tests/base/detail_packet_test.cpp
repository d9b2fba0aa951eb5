/*
 * Checks the text form of a detail table. EncodeDetailPacket turns a MemTable into a printable
 * string, and DecodeDetailPacket reads it back; on any malformed input it returns false with a
 * message and leaves the target table as it was. SampleDetail supplies three rows: one with every
 * field type at an extreme value, one that is all null, and one of edge values. Head, Field and
 * OneFieldOneRow write raw packet bodies, and the forge helpers wrap them in a valid checksum, so
 * the tests reach the decoder's structural checks rather than stopping at the checksum.
 */
#include "tenderloom/base/detail_packet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "tenderloom/base/byte_stream.h"
#include "tests/common/detail_packet_forge.h"

namespace tl {
namespace {

// The detail rows of a bill item as the project window keeps them.
MemTable SampleDetail() {
  MemTable t;
  t.AddField("Code", FieldType::Integer);
  t.AddField("Name", FieldType::String, 255);
  t.AddField("Handle", FieldType::LargeInt);
  t.AddField("unitprice", FieldType::Float);
  t.AddField("Review", FieldType::Boolean);
  t.AddField("Stamp", FieldType::DateTime);
  t.AddField("More", FieldType::Memo);
  size_t r = t.Append();
  // Each field type gets an extreme value here, such as the int32 minimum and the int64 maximum,
  // so a round trip that narrows or rounds any of them fails.
  t.Set(r, 0, Value(std::numeric_limits<int32_t>::min()));
  t.Set(r, 1, Value("综合工日 (二类)"));
  t.Set(r, 2, Value(std::numeric_limits<int64_t>::max()));
  t.Set(r, 3, Value(-1.000001));
  t.Set(r, 4, Value(true));
  t.Set(r, 5, Value::DateTime(45000.75));
  // The explicit length keeps the embedded NUL and the bytes after it; built from the literal
  // alone, the string would end at the NUL.
  t.Set(r, 6, Value(std::string("line1\r\nline2\0tail", 18)));
  r = t.Append();  // every field null
  r = t.Append();
  t.Set(r, 0, Value(2));
  t.Set(r, 1, Value(""));  // empty text stays distinct from null
  // This is the smallest positive double, so a float field that rounds it to zero fails the round
  // trip.
  t.Set(r, 3, Value(std::numeric_limits<double>::denorm_min()));
  t.Set(r, 4, Value(false));
  t.Set(r, 5, Value::DateTime(-1.25));
  // This memo is longer than 65535 bytes, so a length that only fits 16 bits cannot carry it.
  t.Set(r, 6, Value(std::string(70000, 'x')));
  return t;
}

// Packets with valid checksums, so the structural checks are reached.
using test::ForgeBase64;
using test::ForgeSeal;
// Writes the header: the magic bytes, a 16-bit version (1 unless given), 16 zero bits of flags,
// then the 32-bit field count.
std::string Head(uint32_t fields, uint16_t version = 1) {
  std::string b;
  ByteWriter w(b);
  w.Bytes("TLDP");
  w.U16(version);
  w.U16(0);
  w.U32(fields);
  return b;
}
// Writes one field description: a type byte, a 32-bit size, then the name with a 32-bit length
// prefix.
void Field(std::string& b, uint8_t type, std::string_view name, int32_t size = 0) {
  ByteWriter w(b);
  w.U8(type);
  w.I32(size);
  w.LenPrefixed32(name);
}
// A packet body of one field of `type` named `name` and one row, whose bytes `row` writes after
// the row count.
std::string OneFieldOneRow(uint8_t type, std::string_view name,
                           const std::function<void(ByteWriter&)>& row) {
  std::string b = Head(1);
  Field(b, type, name);
  ByteWriter w(b);
  // The row count of 1 comes before the bytes `row` writes.
  w.U32(1);
  row(w);
  return b;
}

TEST(DetailPacket, RoundTripsEveryFieldTypeAndNulls) {
  MemTable in = SampleDetail();
  std::string packet = EncodeDetailPacket(in);
  EXPECT_TRUE(IsDetailPacket(packet));
  MemTable out;
  std::string err;
  ASSERT_TRUE(DecodeDetailPacket(packet, out, &err)) << err;
  // Compares the field definitions as well as the cells, so a lost type or size fails even when
  // every value matches.
  EXPECT_EQ(out.Fields(), in.Fields());
  ASSERT_EQ(out.RowCount(), in.RowCount());
  for (size_t r = 0; r < in.RowCount(); ++r)
    for (int c = 0; c < static_cast<int>(in.FieldCount()); ++c)
      EXPECT_EQ(out.Get(r, c), in.Get(r, c)) << "row " << r << " field " << c;
  EXPECT_EQ(out, in);
  // Row 1 is the all-null row; in row 2, field 1 holds an empty text, which must not come back as
  // null.
  EXPECT_TRUE(out.IsNull(1, 1));
  EXPECT_FALSE(out.IsNull(2, 1));
}

TEST(DetailPacket, StoredFormIsPrintableAsciiWithoutSpaces) {
  std::string packet = EncodeDetailPacket(SampleDetail());
  // Every character must lie strictly between space and DEL.
  for (char c : packet) ASSERT_TRUE(c > ' ' && c < 0x7F) << int(c);
  // So it survives surrounding whitespace picked up on the way.
  MemTable out;
  EXPECT_TRUE(DecodeDetailPacket("  " + packet + "\r\n", out));
}

TEST(DetailPacket, TablesWithoutRowsOrFieldsRoundTrip) {
  MemTable fieldsOnly = SampleDetail();
  // Clear drops the rows but keeps the fields.
  fieldsOnly.Clear();
  MemTable none;
  for (const MemTable* t : {&fieldsOnly, &none}) {
    // `out` starts full, so an equal result shows that decoding replaces both the fields and the
    // rows instead of adding to them.
    MemTable out = SampleDetail();
    ASSERT_TRUE(DecodeDetailPacket(EncodeDetailPacket(*t), out));
    EXPECT_EQ(out, *t);
  }
}

TEST(DetailPacket, RejectsTextThatIsNoPacket) {
  const std::string valid = EncodeDetailPacket(SampleDetail());
  // These cases show that the first six characters are the prefix; "TLDP2:" keeps a valid body
  // behind a prefix the decoder must refuse.
  const std::string cases[] = {
      "",
      "   ",
      "人工 材料",
      "TLDP1:",
      "TLDP1:@@@@",
      "TLDP1:QUJD",                       // too short to hold a packet
      "TLDP2:" + valid.substr(6),         // other prefix
      valid + "A",                        // base64 length off
      valid.substr(0, valid.size() - 4),  // last group cut
      "TLDP1:" + ForgeBase64(Head(0) + std::string(8, '\x01')),  // bad checksum
  };
  for (const std::string& c : cases) {
    MemTable out = SampleDetail();
    std::string err;
    EXPECT_FALSE(DecodeDetailPacket(c, out, &err)) << c.substr(0, 40);
    EXPECT_FALSE(err.empty());
    // A failed decode must leave `out` holding its previous content.
    EXPECT_EQ(out, SampleDetail()) << "out changed for " << c.substr(0, 40);
  }
  EXPECT_FALSE(IsDetailPacket("人工"));
  EXPECT_FALSE(IsDetailPacket("TLDP1:"));
}

TEST(DetailPacket, EveryTruncationAndEveryAlteredCharacterIsRejected) {
  MemTable small;
  small.AddField("Code", FieldType::Integer);
  small.AddField("Name", FieldType::String, 20);
  small.Set(small.Append(), 1, Value("砖"));
  const std::string valid = EncodeDetailPacket(small);
  MemTable out;
  // Every proper prefix, the empty one included, must be refused.
  for (size_t n = 0; n < valid.size(); ++n)
    EXPECT_FALSE(DecodeDetailPacket(valid.substr(0, n), out)) << "cut at " << n;
  // Changes start past the six-character prefix; a character that is already 'A' becomes 'B', so
  // each position really changes.
  for (size_t i = 6; i < valid.size(); ++i) {
    std::string bad = valid;
    bad[i] = bad[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(DecodeDetailPacket(bad, out)) << "altered at " << i;
  }
  // Every decode above failed, so `out` never received a field.
  EXPECT_EQ(out.FieldCount(), 0u);
}

TEST(DetailPacket, ForgedStructuresWithValidChecksumsAreRejected) {
  struct Case {
    const char* what;
    std::string body;
  };
  std::vector<Case> cases;
  // The four zero bytes are a zero row count, which lets the body reach past the header to the
  // check under test.
  cases.push_back({"version 2", Head(0, 2) + std::string(4, '\0')});
  {
    std::string b = Head(0);
    // Byte 6 follows the four magic bytes and the two version bytes, so this is the first flags
    // byte.
    b[6] = 1;  // flags
    cases.push_back({"flags", b + std::string(4, '\0')});
  }
  cases.push_back({"too many fields", Head(100000) + std::string(4, '\0')});
  cases.push_back({"fields missing", Head(3)});
  {
    std::string b = Head(1);
    Field(b, 9, "X");
    cases.push_back({"unknown type", b + std::string(4, '\0')});
  }
  {
    std::string b = Head(1);
    Field(b, 0, "");
    cases.push_back({"empty name", b + std::string(4, '\0')});
  }
  {
    std::string b = Head(1);
    Field(b, 0, "X", -5);
    cases.push_back({"negative size", b + std::string(4, '\0')});
  }
  {
    std::string b = Head(2);
    Field(b, 0, "X");
    Field(b, 1, "x");
    // "X" and "x" count as the same name, matching MemTable's field lookup that ignores case.
    cases.push_back({"same name twice", b + std::string(4, '\0')});
  }
  {
    std::string b = Head(1);
    ByteWriter w(b);
    w.U8(0);
    w.I32(0);
    w.I32(0x7FFFFFF0);  // name length far beyond the data
    w.Bytes("X");
    cases.push_back({"name length", b});
  }
  {
    std::string b = Head(1);
    Field(b, 1, "N");
    // A row count of 0xFFFFFFFF is followed by the bytes of only one short row.
    ByteWriter(b).U32(0xFFFFFFFFu);  // rows far beyond the data
    cases.push_back({"row count", b + "\x01\x01\x00\x00\x00"});
  }
  {
    std::string b = Head(0);
    ByteWriter(b).U32(5);
    cases.push_back({"rows without fields", b});
  }
  cases.push_back({"text length", OneFieldOneRow(0, "S", [](ByteWriter& w) {
                     // A leading 1 marks a cell that holds a value, as in the accepted packet
                     // below; 7 in the "cell marker" case is refused.
                     w.U8(1);
                     w.I32(1000);  // text longer than what follows
                     w.Bytes("abc");
                   })});
  cases.push_back({"negative text length", OneFieldOneRow(0, "S", [](ByteWriter& w) {
                     w.U8(1);
                     w.I32(-1);
                   })});
  cases.push_back({"Boolean 2", OneFieldOneRow(4, "B", [](ByteWriter& w) {
                     w.U8(1);
                     // A Boolean value must be the byte 0 or 1.
                     w.U8(2);
                   })});
  cases.push_back({"cell marker", OneFieldOneRow(1, "N", [](ByteWriter& w) {
                     w.U8(7);
                     w.I32(1);
                   })});
  cases.push_back({"short double", OneFieldOneRow(3, "F", [](ByteWriter& w) {
                     w.U8(1);
                     // Only four of the eight bytes of a double follow.
                     w.U32(0);  // half a double
                   })});
  cases.push_back({"trailing byte", OneFieldOneRow(1, "N", [](ByteWriter& w) {
                     // A 0 marker stands alone for a null cell, so the second byte is left over.
                     w.U8(0);
                     w.U8(0);  // one byte too many
                   })});
  for (const Case& c : cases) {
    MemTable out = SampleDetail();
    std::string err;
    EXPECT_FALSE(DecodeDetailPacket(ForgeSeal(c.body), out, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
    EXPECT_EQ(out, SampleDetail()) << c.what;
  }
  // The forging helpers themselves make packets the decoder accepts.
  const std::string b = OneFieldOneRow(1, "N", [](ByteWriter& w) {
    w.U8(1);
    w.I32(42);
  });
  MemTable out;
  ASSERT_TRUE(DecodeDetailPacket(ForgeSeal(b), out));
  EXPECT_EQ(out.Get(0, 0), Value(42));
}

}  // namespace
}  // namespace tl
