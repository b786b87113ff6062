// Record primitives, the file header and scrambling, checked on memory streams against
// bytes written out here.

#include "model/record_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/record_stream_memory.h"

namespace qb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in the order given, so expected streams can be built from pieces such as the
// magic, the header fields and a key block.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Copies the whole content whatever the current position is, so a test compares everything that
// was written.
Bytes ContentOf(const ACS_TACCustomMemoryStream& stream) {
  return Bytes(stream.Memory().begin(), stream.Memory().end());
}

// A random source that hands out the given bytes in order.
std::function<std::uint8_t()> FixedSource(Bytes values) {
  // The index lives in the mutable lambda, so each call yields the next byte; a draw past the end
  // records a test failure and returns zero instead of reading out of range.
  return [values = std::move(values), next = std::size_t{0}]() mutable {
    EXPECT_LT(next, values.size()) << "more random bytes drawn than expected";
    return next < values.size() ? values[next++] : std::uint8_t{0};
  };
}

// The eight bytes that open a current header; OldHeaderTest shows that a start differing from them
// only in the last byte is not taken as this mark.
const Bytes kMagic = {0x22, 0x0C, 0x40, 0x63, 0xAA, 0xDE, 0x58, 0x7D};

// The header of an account file up to and including the flag, scrambling on.
const Bytes kAccountHeaderStart = Concat({kMagic,
                                          {0x1F, 0x00, 0x00, 0x00},  // FileType 31
                                          {0x65, 0x00, 0x00, 0x00},  // Version 101
                                          {0x01, 0x00, 0x00, 0x00},  // SubVersion 1
                                          {0x01}});

// ---------------------------------------------------------------------------------------
// Integers, booleans, doubles

struct IntegerCase {
  std::int32_t value;
  Bytes bytes;
};

class IntegerTest : public ::testing::TestWithParam<IntegerCase> {};

// Both directions are checked: the writer must produce the table bytes, and a reader on those
// bytes must return the value, e.g. 0x12345678 is stored lowest byte first as 78 56 34 12.
TEST_P(IntegerTest, IsFourBytesLittleEndian) {
  ACS_TACMemoryStream out;
  out.WriteInteger(GetParam().value);
  EXPECT_EQ(ContentOf(out), GetParam().bytes);

  ACS_TACCustomMemoryStream in(GetParam().bytes);
  EXPECT_EQ(in.ReadInteger(), GetParam().value);
}

// The extremes test the sign bit: -2 in two's complement is FE FF FF FF, and the minimum sets only
// the top bit of the last byte.
INSTANTIATE_TEST_SUITE_P(Table, IntegerTest,
                         ::testing::Values(IntegerCase{0, {0x00, 0x00, 0x00, 0x00}},
                                           IntegerCase{0x12345678, {0x78, 0x56, 0x34, 0x12}},
                                           IntegerCase{-2, {0xFE, 0xFF, 0xFF, 0xFF}},
                                           IntegerCase{std::numeric_limits<std::int32_t>::min(),
                                                       {0x00, 0x00, 0x00, 0x80}},
                                           IntegerCase{std::numeric_limits<std::int32_t>::max(),
                                                       {0xFF, 0xFF, 0xFF, 0x7F}}));

TEST(RecordStreamTest, BooleanIsOneByteAndOnlyOneReadsTrue) {
  ACS_TACMemoryStream out;
  out.WriteBoolean(true);
  out.WriteBoolean(false);
  EXPECT_EQ(ContentOf(out), (Bytes{0x01, 0x00}));

  // Only 0x01 reads as true; 0x02 and 0xFF read as false, so a reader may not take any non-zero
  // byte as true.
  const Bytes stored = {0x01, 0x00, 0x02, 0xFF};
  ACS_TACCustomMemoryStream in(stored);
  EXPECT_TRUE(in.ReadBoolean());
  EXPECT_FALSE(in.ReadBoolean());
  EXPECT_FALSE(in.ReadBoolean());
  EXPECT_FALSE(in.ReadBoolean());
}

TEST(RecordStreamTest, DoubleIsTheIeeeValueLittleEndian) {
  ACS_TACMemoryStream out;
  out.WriteDouble(1.0);
  out.WriteDouble(45000.5);  // a date-time: 15 March 2023, noon
  // 1.0 is the IEEE bit pattern 3FF0000000000000, written lowest byte first, which is why 0xF0
  // 0x3F close the first eight bytes.
  const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
                          0x00, 0x00, 0x00, 0x00, 0x10, 0xF9, 0xE5, 0x40};
  EXPECT_EQ(ContentOf(out), expected);

  ACS_TACCustomMemoryStream in(expected);
  EXPECT_EQ(in.ReadDouble(), 1.0);
  EXPECT_EQ(in.ReadDouble(), 45000.5);
}

// ---------------------------------------------------------------------------------------
// Strings

struct StringCase {
  std::size_t length;
  Bytes prefix;
};

class StringLengthTest : public ::testing::TestWithParam<StringCase> {};

// Repeats a to z so any length gets known, non-blank text; character i is 'a' + i mod 26.
std::string Pattern(std::size_t length) {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST_P(StringLengthTest, PrefixDependsOnLength) {
  const std::string text = Pattern(GetParam().length);
  ACS_TACMemoryStream out;
  out.WriteString(text);
  EXPECT_EQ(ContentOf(out), Concat({GetParam().prefix, Bytes(text.begin(), text.end())}));

  // Reading back from the same stream after seeking to the start, Remaining zero shows the reader
  // took exactly the prefix and the text bytes.
  out.Seek(0, tSeekOrigin::Begin);
  EXPECT_EQ(out.ReadString(), text);
  EXPECT_EQ(out.Remaining(), 0);
}

// Lengths up to 255 use 0xFA and one length byte; from 256 on, 0x8B and a four-byte little-endian
// length, e.g. 100000 = 0x000186A0 gives A0 86 01 00. The cases 255 and 256 sit on either side of
// the switch.
INSTANTIATE_TEST_SUITE_P(Table, StringLengthTest,
                         ::testing::Values(StringCase{0, {0xFA, 0x00}}, StringCase{1, {0xFA, 0x01}},
                                           StringCase{255, {0xFA, 0xFF}},
                                           StringCase{256, {0x8B, 0x00, 0x01, 0x00, 0x00}},
                                           StringCase{100000, {0x8B, 0xA0, 0x86, 0x01, 0x00}}));

// The length counts bytes, not characters: "Grüße" has five characters but seven UTF-8 bytes, ü
// and ß taking two each, and those bytes pass through unchanged.
TEST(RecordStreamTest, StringBytesAreCarriedAsTheyAre) {
  ACS_TACMemoryStream out;
  out.WriteString("abc");
  out.WriteString("Grüße");
  const Bytes expected = {0xFA, 0x03, 'a',  'b',  'c',  0xFA, 0x07,
                          'G',  'r',  0xC3, 0xBC, 0xC3, 0x9F, 'e'};
  EXPECT_EQ(ContentOf(out), expected);
}

class UnknownPrefixTest : public ::testing::TestWithParam<std::uint8_t> {};

// A byte other than the two known prefixes is consumed alone and gives an empty string, so the
// following 0x03 'a' 'b' 'c' stay unread.
TEST_P(UnknownPrefixTest, YieldsEmptyStringAfterOneByte) {
  const Bytes stored = {GetParam(), 0x03, 'a', 'b', 'c'};
  ACS_TACCustomMemoryStream in(stored);
  EXPECT_EQ(in.ReadString(), "");
  EXPECT_EQ(in.Position(), 1);
}

// The values include the neighbours of both prefixes, 0x8A and 0x8C, 0xF9 and 0xFB, so only the
// exact bytes may count as prefixes.
INSTANTIATE_TEST_SUITE_P(Table, UnknownPrefixTest,
                         ::testing::Values(0x00, 0x01, 0x8A, 0x8C, 0xF9, 0xFB, 0xFF));

// A stream that cannot tell its size, as a pipe: strings are read piece by piece.
class UnsizedStream : public ACS_TACCustomMemoryStream {
 public:
  using ACS_TACCustomMemoryStream::ACS_TACCustomMemoryStream;
  // Reporting -1 makes Remaining -1 too, so ReadString cannot compare a claimed length with what
  // is left.
  std::int64_t Size() override { return -1; }
};

TEST(RecordStreamTest, LongStringFromStreamOfUnknownSize) {
  // 300000 bytes need the 0x8B form; with no size known the text must still come back whole.
  const std::string text = Pattern(300000);
  ACS_TACMemoryStream out;
  out.WriteString(text);
  UnsizedStream in(out.Memory());
  EXPECT_EQ(in.Remaining(), -1);
  EXPECT_EQ(in.ReadString(), text);
}

struct DamagedCase {
  const char* name;
  Bytes bytes;
};

class DamagedStringTest : public ::testing::TestWithParam<DamagedCase> {};

// Each damaged input must raise EReadError both when the reader knows the stream size and when it
// does not, so a bad length has to be caught by the reading itself and not only by a comparison
// with Size.
TEST_P(DamagedStringTest, RaisesReadError) {
  ACS_TACCustomMemoryStream sized(GetParam().bytes);
  EXPECT_THROW(sized.ReadString(), EReadError);
  UnsizedStream unsized(GetParam().bytes);
  EXPECT_THROW(unsized.ReadString(), EReadError);
}

// The first case claims 0x7FFFFFFF bytes with three present; the negative lengths must be refused
// rather than read as huge counts; the cut-off cases end inside the length or inside the text.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedStringTest,
    ::testing::Values(DamagedCase{"TwoGigabytesClaimedThreeLeft",
                                  {0x8B, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'}},
                      DamagedCase{"NegativeLength", {0x8B, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
                      DamagedCase{"MostNegativeLength", {0x8B, 0x00, 0x00, 0x00, 0x80}},
                      DamagedCase{"ShortLengthCutOff", {0x8B, 0x01, 0x00}},
                      DamagedCase{"ShortTextCutOff", {0xFA, 0x05, 'a', 'b'}},
                      DamagedCase{"NoLength", {0xFA}}, DamagedCase{"Nothing", {}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Header

TEST(RecordStreamHeaderTest, UnscrambledHeaderBytes) {
  ACS_TACMemoryStream out;  // as the index writes it
  out.FileType = 0x12345678;
  out.Version = 3;
  out.SubVersion = 1;
  out.Key = 0x77;  // a key left over must not touch the header
  // Any draw fails the test: with Scrambled false no key and no filler may be taken from the
  // source.
  out.RandomSource = [] {
    ADD_FAILURE() << "no key is drawn without scrambling";
    return std::uint8_t{0};
  };
  // The header is 21 bytes: the eight magic bytes, FileType, Version and SubVersion as four-byte
  // little-endian integers, and a flag byte, here 0 because Scrambled is false.
  out.WriteHeader();
  const Bytes expected = Concat({kMagic,
                                 {0x78, 0x56, 0x34, 0x12},
                                 {0x03, 0x00, 0x00, 0x00},
                                 {0x01, 0x00, 0x00, 0x00},
                                 {0x00}});
  EXPECT_EQ(ContentOf(out), expected);
  EXPECT_FALSE(out.Scrambled);

  ACS_TACCustomMemoryStream in(expected);
  // ReadHeader must overwrite every field from the stream: the FileType 99 and Scrambled true set
  // beforehand are replaced, and with a zero flag no key block follows, so nothing remains.
  in.FileType = 99;
  in.Scrambled = true;
  in.ReadHeader();
  EXPECT_EQ(in.FileType, 0x12345678);
  EXPECT_EQ(in.Version, 3);
  EXPECT_EQ(in.SubVersion, 1);
  EXPECT_FALSE(in.Scrambled);
  EXPECT_EQ(in.Remaining(), 0);
}

struct KeyBlockCase {
  std::uint8_t key;
  Bytes filler;  // the eleven random bytes drawn after the key
  Bytes block;   // what must be written
};

class KeyBlockWriteTest : public ::testing::TestWithParam<KeyBlockCase> {};

// The first byte drawn becomes the key and the next eleven the block; eight bits of the block
// carry the key and the others keep their filler bits. A fresh reader then recovers Key from the
// written bytes alone.
TEST_P(KeyBlockWriteTest, KeyBitsGoToTheirPlacesAndFillerStays) {
  const KeyBlockCase& c = GetParam();
  ACS_TACMemoryStream out;
  out.FileType = 31;
  out.Version = 101;
  out.SubVersion = 1;
  out.Scrambled = true;
  out.RandomSource = FixedSource(Concat({{c.key}, c.filler}));
  out.WriteHeader();
  EXPECT_EQ(ContentOf(out), Concat({kAccountHeaderStart, c.block}));
  EXPECT_TRUE(out.Scrambled);
  EXPECT_EQ(out.Key, c.key);

  ACS_TACCustomMemoryStream in(out.Memory());
  in.ReadHeader();
  EXPECT_TRUE(in.Scrambled);
  EXPECT_EQ(in.Key, c.key);
}

// Key 0x00 over all-ones filler and key 0xFF over all-zeros filler change the same eight bit
// places, one per key bit; in the 0xB5 row only bytes 0, 6 and 10 change, because the other key
// places already hold the wanted bits.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyBlockWriteTest,
    ::testing::Values(
        KeyBlockCase{0x00,
                     Bytes(11, 0xFF),
                     {0xFB, 0xFD, 0xFF, 0xDF, 0xFF, 0xFE, 0xBF, 0xFF, 0x7F, 0xEF, 0xF7}},
        KeyBlockCase{0xFF,
                     Bytes(11, 0x00),
                     {0x04, 0x02, 0x00, 0x20, 0x00, 0x01, 0x40, 0x00, 0x80, 0x10, 0x08}},
        KeyBlockCase{0xB5,
                     {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA},
                     {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x26, 0x77, 0x88, 0x99, 0xA2}}));

struct KeyBlockReadCase {
  Bytes block;
  std::uint8_t key;
};

class KeyBlockReadTest : public ::testing::TestWithParam<KeyBlockReadCase> {};

TEST_P(KeyBlockReadTest, KeyIsTakenFromExactlyItsBits) {
  // The header start carries flag 1, so the reader expects the eleven-byte block next and must
  // take the key from its eight bits alone.
  const Bytes stored = Concat({kAccountHeaderStart, GetParam().block});
  ACS_TACCustomMemoryStream in(stored);
  in.ReadHeader();
  EXPECT_EQ(in.FileType, 31);
  EXPECT_EQ(in.Version, 101);
  EXPECT_EQ(in.SubVersion, 1);
  EXPECT_TRUE(in.Scrambled);
  EXPECT_EQ(in.Key, GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyBlockReadTest,
    ::testing::Values(
        // All ones but the key bits, and all zeros but the key bits.
        KeyBlockReadCase{{0xFB, 0xFF, 0xFF, 0xDF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}, 0x5A},
        KeyBlockReadCase{{0x04, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00}, 0xA5},
        KeyBlockReadCase{Bytes(11, 0xFF), 0xFF}, KeyBlockReadCase{Bytes(11, 0x00), 0x00}));

TEST(RecordStreamHeaderTest, ScrambledBytesFollowTheKey) {
  ACS_TACMemoryStream out;
  out.FileType = 31;
  out.Version = 101;
  out.SubVersion = 1;
  out.Scrambled = true;
  out.RandomSource = FixedSource(Concat({{0x5A}, Bytes(11, 0x00)}));
  out.WriteHeader();
  // Each scrambled byte is the plain byte xor the current key, after which the key advances by
  // NextKey; two zero bytes therefore come out as the key itself and then the next key.
  out.WriteByte(0);
  out.WriteByte(0);
  // Key 0x5A, then ((0x5A xor 491) * 7 + 29) mod 256 = 0xF4.
  const Bytes expected = Concat({kAccountHeaderStart,
                                 {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x10, 0x08},
                                 {0x5A, 0xF4}});
  EXPECT_EQ(ContentOf(out), expected);

  // A reader knows nothing of the key: the header and the key block carry it.
  ACS_TACCustomMemoryStream in(expected);
  in.ReadHeader();
  EXPECT_EQ(in.FileType, 31);
  EXPECT_TRUE(in.Scrambled);
  EXPECT_EQ(in.ReadByte(), 0);
  EXPECT_EQ(in.ReadByte(), 0);
}

// Since 491 is wider than a byte, the xor also sets bit 8 before the multiplication; for key 0x00
// that gives 491 * 7 + 29 = 3466, whose low byte is 0x8A.
TEST(RecordStreamHeaderTest, KeyAdvancesAsDefined) {
  EXPECT_EQ(ACS_TACStream::NextKey(0x00), 0x8A);  // (491 * 7 + 29) mod 256
  EXPECT_EQ(ACS_TACStream::NextKey(0x5A), 0xF4);
  EXPECT_EQ(ACS_TACStream::NextKey(0xFF), 0xA9);  // (276 * 7 + 29) mod 256
}

struct OldHeaderCase {
  const char* name;
  Bytes start;
  std::string tag;  // eight bytes
  std::int32_t fileType;
  std::int32_t version;
};

class OldHeaderTest : public ::testing::TestWithParam<OldHeaderCase> {};

// The eight-byte start that the cases below expect ReadHeader to map to FileType 12.
const Bytes kOldType12 = {0xFF, 0xFF, 0x43, 0x37, 0x5A, 0x04, 0xEA, 0x00};

// An old header is an eight-byte mark then an eight-byte tag: FileType comes from the mark,
// Version from the tag, SubVersion becomes 0 and Scrambled false, and reading stops after 16
// bytes, leaving the trailing 0xFA 0x00 unread. The 7s and true set beforehand prove each field is
// overwritten.
TEST_P(OldHeaderTest, TypeMarkAndVersionTag) {
  const OldHeaderCase& c = GetParam();
  ASSERT_EQ(c.tag.size(), 8u);
  const Bytes stored = Concat({c.start, Bytes(c.tag.begin(), c.tag.end()), {0xFA, 0x00}});
  ACS_TACCustomMemoryStream in(stored);
  in.FileType = 7;
  in.Version = 7;
  in.SubVersion = 7;
  in.Scrambled = true;
  in.ReadHeader();
  EXPECT_EQ(in.FileType, c.fileType);
  EXPECT_EQ(in.Version, c.version);
  EXPECT_EQ(in.SubVersion, 0);
  EXPECT_FALSE(in.Scrambled);
  EXPECT_EQ(in.Position(), 16);
}

using namespace std::string_literals;

// Mark and tag are judged apart: an unknown tag gives Version 0 while the mark still gives 12, an
// unknown start gives FileType 0 while the tag still gives its version. A tag must end in a zero
// byte, so "KTJ20a X" is not recognised.
INSTANTIATE_TEST_SUITE_P(
    Table, OldHeaderTest,
    ::testing::Values(
        OldHeaderCase{"Ktj10", kOldType12, "KTJ10  \0"s, 12, 10},
        OldHeaderCase{"Ktj20a", kOldType12, "KTJ20a \0"s, 12, 11},
        OldHeaderCase{"Ktj30c", kOldType12, "KTJ30c \0"s, 12, 13},
        OldHeaderCase{"Tk9510a", kOldType12, "TK9510a\0"s, 12, 20},
        OldHeaderCase{"UnknownTag", kOldType12, "KTJ40  \0"s, 12, 0},
        OldHeaderCase{"TagWithoutZero", kOldType12, "KTJ20a X"s, 12, 0},
        OldHeaderCase{
            "UnknownStart", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "KTJ20a \0"s, 0, 11},
        OldHeaderCase{"AlmostTheMagic",
                      {0x22, 0x0C, 0x40, 0x63, 0xAA, 0xDE, 0x58, 0x7C},
                      "TK9510a\0"s,
                      0,
                      20},
        OldHeaderCase{"NothingKnown", Bytes(8, 0x00), std::string(8, '\0'), 0, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Version is shown divided by 100 with two decimals: 1234 gives "12.34", 3 gives "0.03".
TEST(RecordStreamHeaderTest, VersionText) {
  ACS_TACMemoryStream stream;
  const std::pair<std::int32_t, const char*> cases[] = {
      {101, "1.01"}, {3, "0.03"}, {0, "0.00"}, {1234, "12.34"}};
  for (const auto& [version, text] : cases) {
    stream.Version = version;
    EXPECT_EQ(stream.VersionText(), text);
  }
}

// ---------------------------------------------------------------------------------------
// Round trips and damaged streams

// A realistic sequence of records, as the account file holds them.
struct Sample {
  // The defaults differ from TypicalSample's values, so a field left unread shows up in the
  // defaulted comparison.
  std::int32_t number = 0;
  std::string name, longText, empty;
  bool yes = false, no = true;
  std::uint8_t byte = 0;
  double when = 0;
  Bytes raw;
  bool operator==(const Sample&) const = default;
};

Sample TypicalSample() {
  Sample s;
  s.number = -123456;
  s.name = "Grüße aus Köln";
  s.longText = Pattern(300);
  s.yes = true;
  s.no = false;
  s.byte = 0xAB;
  s.when = 45000.5;
  s.raw = {1, 2, 3, 0xFF};
  return s;
}

// Field order here must match ReadSample exactly, since the stream carries no field names.
void WriteSample(ACS_TACStream& out, const Sample& s) {
  out.WriteInteger(s.number);
  out.WriteString(s.name);
  out.WriteString(s.longText);
  out.WriteBoolean(s.yes);
  out.WriteBoolean(s.no);
  out.WriteByte(s.byte);
  out.WriteDouble(s.when);
  out.WriteBuffer(s.raw);
  out.WriteString(s.empty);
}

Sample ReadSample(ACS_TACStream& in) {
  Sample s;
  s.number = in.ReadInteger();
  s.name = in.ReadString();
  s.longText = in.ReadString();
  s.yes = in.ReadBoolean();
  s.no = in.ReadBoolean();
  s.byte = in.ReadByte();
  s.when = in.ReadDouble();
  // ReadBuffer fills the vector it is given, so it is sized to the four bytes WriteSample wrote.
  s.raw.resize(4);
  in.ReadBuffer(s.raw);
  s.empty = in.ReadString();
  return s;
}

// The first draw returns the key and later ones come from a Mersenne Twister seeded with the key,
// so each key gives one fixed stream; with scrambled false no draw happens.
Bytes WrittenStream(bool scrambled, std::uint8_t key) {
  ACS_TACMemoryStream out;
  out.FileType = 31;
  out.Version = 101;
  out.SubVersion = 1;
  out.Scrambled = scrambled;
  std::mt19937 filler(key);
  out.RandomSource = [key, first = true, &filler]() mutable {
    if (!first) return static_cast<std::uint8_t>(filler());
    first = false;
    return key;
  };
  out.WriteHeader();
  WriteSample(out, TypicalSample());
  return ContentOf(out);
}

class ScrambledRoundTripTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(ScrambledRoundTripTest, ReadsBackIdentically) {
  const Bytes stored = WrittenStream(true, GetParam());
  ACS_TACCustomMemoryStream in(stored);
  in.ReadHeader();
  EXPECT_TRUE(in.Scrambled);
  EXPECT_EQ(in.Key, GetParam());
  EXPECT_EQ(ReadSample(in), TypicalSample());
  EXPECT_EQ(in.Remaining(), 0);

  // The records are not stored in the clear.
  const Bytes plain = WrittenStream(false, 0);
  // Skipping the 21 header bytes in both and the eleven-byte key block in the scrambled one lines
  // up the record bytes, which must then differ.
  EXPECT_NE(Bytes(stored.begin() + 21 + 11, stored.end()), Bytes(plain.begin() + 21, plain.end()));
}

INSTANTIATE_TEST_SUITE_P(Keys, ScrambledRoundTripTest,
                         ::testing::Values(0x00, 0x01, 0x5A, 0x80, 0xA5, 0xFF));

// No RandomSource is set, so the stream's own source picks key and filler; the reader needs
// nothing but the bytes.
TEST(RecordStreamTest, ScrambledRoundTripWithSystemRandomKeys) {
  for (int run = 0; run < 8; ++run) {
    ACS_TACMemoryStream out;
    out.Scrambled = true;
    out.WriteHeader();
    WriteSample(out, TypicalSample());
    ACS_TACCustomMemoryStream in(out.Memory());
    in.ReadHeader();
    EXPECT_EQ(ReadSample(in), TypicalSample());
  }
}

class TruncationTest : public ::testing::TestWithParam<bool> {};

TEST_P(TruncationTest, EveryCutEndsInReadError) {
  // Every proper prefix, from empty to one byte short, must end in EReadError somewhere in the
  // header or the records; small cuts fail in the header, later ones inside a record.
  const Bytes stored = WrittenStream(GetParam(), 0x3C);
  for (std::size_t cut = 0; cut < stored.size(); ++cut) {
    // The span exposes only the first cut bytes, so the stream ends there.
    ACS_TACCustomMemoryStream in(std::span(stored.data(), cut));
    EXPECT_THROW(
        {
          in.ReadHeader();
          ReadSample(in);
        },
        EReadError)
        << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Scrambling, TruncationTest, ::testing::Bool());

// Reads records in the order the account file has them until the stream gives out.
void ReadRecordsUntilError(ACS_TACStream& in) {
  // The loop has no exit: only an exception from a read ends it.
  in.ReadHeader();
  for (;;) {
    in.ReadInteger();
    in.ReadString();
    in.ReadBoolean();
    in.ReadDouble();
    in.ReadByte();
    in.ReadString();
  }
}

TEST(RecordStreamTest, GarbageNeverCrashes) {
  // The fixed seed makes all 400 rounds repeat exactly; round % 4 picks the kind of damage.
  std::mt19937 rng(20240611);
  const Bytes valid = WrittenStream(true, 0x42);
  const Bytes plain = WrittenStream(false, 0);
  for (int round = 0; round < 400; ++round) {
    Bytes garbage;
    switch (round % 4) {
      case 0:  // random bytes
        garbage.resize(rng() % 300);
        for (std::uint8_t& b : garbage)
          b = static_cast<std::uint8_t>(rng());
        break;
      case 1:  // a valid header, then random records often starting with string prefixes
        // The first 21 bytes of the plain stream are a header with flag 0, so the random records
        // follow without a key block.
        garbage.assign(plain.begin(), plain.begin() + 21);
        for (std::size_t i = rng() % 300; i > 0; --i)
          garbage.push_back(rng() % 3 == 0 ? (rng() % 2 ? 0x8B : 0xFA)
                                           : static_cast<std::uint8_t>(rng()));
        break;
      default: {  // a valid stream with a few bytes changed
        // Remainder 2 damages the scrambled stream, remainder 3 the plain one; one to four bytes
        // get random values.
        garbage = round % 4 == 2 ? valid : plain;
        for (int flips = 1 + rng() % 4; flips > 0; --flips)
          garbage[rng() % garbage.size()] = static_cast<std::uint8_t>(rng());
        break;
      }
    }
    ACS_TACCustomMemoryStream sized(garbage);
    // Only an EStreamError counts: a crash or any other exception type fails the round, and the
    // round number points to it.
    EXPECT_THROW(ReadRecordsUntilError(sized), EStreamError) << "round " << round;
    UnsizedStream unsized(garbage);
    EXPECT_THROW(ReadRecordsUntilError(unsized), EStreamError) << "round " << round;
  }
}

}  // namespace
}  // namespace qb
