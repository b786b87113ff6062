// The memory forms of the record stream: a read-only view of a caller's block, and the
// growable block the index is built in.

#include "model/record_stream_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/temp_tree.h"

namespace qb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes that Memory() exposes, which span Size, into a vector for comparison.
Bytes ContentOf(const ACS_TACCustomMemoryStream& stream) {
  return Bytes(stream.Memory().begin(), stream.Memory().end());
}

struct CapacityCase {
  std::size_t size;
  std::size_t capacity;
};

class MemoryCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(MemoryCapacityTest, GrowsInSteps) {
  ACS_TACMemoryStream stream;
  stream.SetSize(GetParam().size);
  EXPECT_EQ(stream.Capacity(), GetParam().capacity);
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(GetParam().size));
}

// Capacity grows in whole 16384-byte blocks. 16385 bytes round up to two blocks, 32768, and 40000
// bytes to three, 49152. Size zero allocates nothing.
INSTANTIATE_TEST_SUITE_P(Table, MemoryCapacityTest,
                         ::testing::Values(CapacityCase{0, 0}, CapacityCase{1, 16384},
                                           CapacityCase{16384, 16384}, CapacityCase{16385, 32768},
                                           CapacityCase{40000, 49152}));

TEST(MemoryStreamTest, WritingPastTheEndGrows) {
  ACS_TACMemoryStream stream;
  Bytes data(16385);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7);
  // Exactly one block is filled, so the next byte forces a second block.
  stream.WriteBuffer(std::span(data.data(), 16384));
  EXPECT_EQ(stream.Capacity(), 16384u);
  stream.WriteByte(data.back());
  EXPECT_EQ(stream.Capacity(), 32768u);
  EXPECT_EQ(stream.Size(), 16385);
  EXPECT_EQ(stream.Position(), 16385);
  EXPECT_EQ(ContentOf(stream), data);
}

TEST(MemoryStreamTest, ReadsNeverPassTheSize) {
  ACS_TACMemoryStream stream;
  stream.WriteBuffer(Bytes(100, 0xEE));
  stream.SetSize(10);  // the block keeps its capacity and its old bytes behind the size
  EXPECT_EQ(stream.Capacity(), 16384u);
  // Cutting the size back also pulls the position to the new end.
  EXPECT_EQ(stream.Position(), 10);

  stream.Seek(0, tSeekOrigin::Begin);
  std::uint8_t buffer[100];
  // Read returns what it could get, 10 of 100 bytes. ReadBuffer below throws instead when it
  // cannot fill all 11 bytes.
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 10u);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);

  stream.Seek(0, tSeekOrigin::Begin);
  Bytes tooMany(11);
  EXPECT_THROW(stream.ReadBuffer(tooMany), EReadError);

  // Seeking past the end is allowed, yet there is nothing to read there, and Remaining is zero,
  // not negative.
  EXPECT_EQ(stream.Seek(50, tSeekOrigin::Begin), 50);
  EXPECT_EQ(stream.Read(buffer, 1), 0u);
  EXPECT_EQ(stream.Remaining(), 0);
}

TEST(MemoryStreamTest, GapBehindTheEndReadsAsZeros) {
  ACS_TACMemoryStream stream;
  stream.WriteBuffer(Bytes(100, 0xEE));
  stream.SetSize(10);
  stream.Seek(50, tSeekOrigin::Begin);
  stream.WriteByte(1);
  // The old 0xEE bytes beyond size 10 do not come back: bytes 10 to 49 read as zeros, so growing
  // clears whatever lay behind the old size.
  Bytes expected(51, 0x00);
  std::fill(expected.begin(), expected.begin() + 10, 0xEE);
  expected[50] = 1;
  EXPECT_EQ(ContentOf(stream), expected);
}

TEST(MemoryStreamTest, SeekBeforeTheStartIsRefused) {
  ACS_TACMemoryStream stream;
  stream.WriteBuffer(Bytes(20, 1));
  // Seeking -21 from the end of 20 bytes would land at -1, so the seek fails and the position
  // stays at 20.
  EXPECT_EQ(stream.Seek(-21, tSeekOrigin::End), -1);
  EXPECT_EQ(stream.Seek(-1, tSeekOrigin::Begin), -1);
  EXPECT_EQ(stream.Position(), 20);
  EXPECT_EQ(stream.Seek(-5, tSeekOrigin::Current), 15);
  EXPECT_EQ(stream.Seek(-20, tSeekOrigin::End), 0);
}

TEST(MemoryStreamTest, ClearReleasesTheBlock) {
  ACS_TACMemoryStream stream;
  stream.WriteInteger(5);
  // Clear frees the block, so capacity drops to zero and the next write starts a fresh block.
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Capacity(), 0u);
  EXPECT_EQ(stream.Position(), 0);
  stream.WriteInteger(6);
  // An integer is stored as four little-endian bytes.
  EXPECT_EQ(ContentOf(stream), (Bytes{6, 0, 0, 0}));
}

TEST(CustomMemoryStreamTest, ReadsTheCallersBlockAndTakesNoWrites) {
  const Bytes block = {0xFA, 0x02, 'h', 'i', 0x01};
  // The stream views the caller's vector and reports its length as Size.
  ACS_TACCustomMemoryStream stream(block);
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.ReadString(), "hi");
  // Write reports zero bytes taken, whereas WriteByte throws because it needs the whole byte
  // written.
  EXPECT_EQ(stream.Write("x", 1), 0u);
  try {
    stream.WriteByte(1);
    FAIL() << "writing must fail";
  } catch (const EWriteError& error) {
    EXPECT_STREQ(error.what(), "Stream-Write-Fehler");
  }
  EXPECT_TRUE(stream.ReadBoolean());
  try {
    stream.ReadByte();
    FAIL() << "reading past the end must fail";
  } catch (const EReadError& error) {
    EXPECT_STREQ(error.what(), "Stream-Read-Fehler");
  }
}

TEST(MemoryStreamTest, SavesToAndLoadsFromFile) {
  test::TempTree tree;
  const std::string path = tree.Path("index.dat");
  ACS_TACMemoryStream out;  // as the index is written
  out.FileType = 0x12345678;
  out.Version = 3;
  out.SubVersion = 1;
  out.WriteHeader();
  out.WriteString("/home/anna");
  out.SaveToFile(path);
  // The file holds exactly the stream's bytes: the 21-byte header plus the string record, 10 text
  // bytes and a two-byte length.
  EXPECT_EQ(test::ReadWholeFile(path).size(), 21u + 2 + 10);

  ACS_TACMemoryStream in;
  // The preloaded bytes show that LoadFromFile replaces the content and rewinds to position 0
  // rather than appending.
  in.WriteBuffer(Bytes(30000, 9));  // replaced by the file
  in.LoadFromFile(path);
  EXPECT_EQ(ContentOf(in), ContentOf(out));
  EXPECT_EQ(in.Position(), 0);
  in.ReadHeader();
  EXPECT_EQ(in.FileType, 0x12345678);
  EXPECT_EQ(in.ReadString(), "/home/anna");

  // A missing file is reported as an EStreamError.
  EXPECT_THROW(in.LoadFromFile(tree.Path("missing.dat")), EStreamError);
}

}  // namespace
}  // namespace qb
