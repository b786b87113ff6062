// One zlib stream made of blocks compressed on several threads: whatever the block size and
// the content, zlib's own inflater reads it back in one pass, to the last byte.

#include "engine/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Inflates a whole zlib stream; fails the test unless it is exactly one complete stream.
Bytes Inflate(const Bytes& stream, std::size_t expectedSize) {
  Bytes out(expectedSize + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int code = inflate(&z, Z_FINISH);
  EXPECT_EQ(code, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes behind the end of the stream";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Random bytes, text with repeats, runs of one byte: stored, dynamic and fixed blocks end
// at every bit position.
Bytes Content(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    const std::size_t run = 1 + random() % 3000;
    switch (random() % 3) {
      case 0:
        for (std::size_t i = 0; i < run; ++i)
          bytes.push_back(static_cast<std::uint8_t>(random()));
        break;
      case 1:
        for (std::size_t i = 0; i < run; ++i)
          bytes.push_back(static_cast<std::uint8_t>("Ordner Datei Sicherung\n"[random() % 23]));
        break;
      default:
        bytes.insert(bytes.end(), run, static_cast<std::uint8_t>(random()));
    }
  }
  bytes.resize(size);
  return bytes;
}

struct tCase {
  const char* name;
  std::size_t size;
  std::size_t block;
};

class ParallelDeflateTest : public ::testing::TestWithParam<tCase> {};

TEST_P(ParallelDeflateTest, IsOneZlibStreamOfTheInput) {
  const tCase& c = GetParam();
  // Several contents, so that the blocks end at every bit of their last byte.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const Bytes input = Content(c.size, seed);
    const Bytes stream = DeflateInParallel(input, c.block);
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);  // zlib format, marked as level 9
    EXPECT_EQ(stream[1], 0xDA);
    EXPECT_TRUE(Inflate(stream, input.size()) == input) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ParallelDeflateTest,
                         ::testing::Values(tCase{"Empty", 0, 1000}, tCase{"OneByte", 1, 1000},
                                           tCase{"ExactlyOneBlock", 1000, 1000},
                                           tCase{"OneByteMore", 1001, 1000},
                                           tCase{"ManySmallBlocks", 50000, 997},
                                           tCase{"MidSizedBlocks", 200000, 65535},
                                           tCase{"LargeBlocks", 3000000, 1 << 20}),
                         [](const auto& test) { return std::string(test.param.name); });

// Joined at 1 MB, the stream is no larger than zlib's at level 9 in one piece: for mixed
// content, for bytes no compressor makes smaller (stored as they are), and for text.
TEST(ParallelDeflate, CompressesAtLeastAsWellAsZlibLevelNine) {
  std::mt19937 random(9);
  Bytes noise(3 << 20);
  for (std::uint8_t& byte : noise)
    byte = static_cast<std::uint8_t>(random());
  Bytes text;
  for (int line = 0; text.size() < (3u << 20); ++line) {
    const std::string words = "Zeile " + std::to_string(line * 7919 % 100003) + " der Sicherung\n";
    text.insert(text.end(), words.begin(), words.end());
  }
  for (const Bytes& input : {Content(6 << 20, 5), noise, text}) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes zlib(size);
    ASSERT_EQ(compress2(zlib.data(), &size, input.data(), input.size(), 9), Z_OK);
    const Bytes stream = DeflateInParallel(input);
    EXPECT_LE(stream.size(), size);
    EXPECT_TRUE(Inflate(stream, input.size()) == input);
  }
}

// A sink that refuses stops the stream: nothing more is written, and no block error is made up.
TEST(ParallelDeflate, StopsWhenTheSinkRefuses) {
  const Bytes input = Content(100000, 3);
  int calls = 0;
  tParallelDeflater deflater([&calls](std::span<const std::uint8_t>) { return ++calls < 3; }, 1000);
  const bool added = deflater.Add(input);
  const bool finished = added && deflater.Finish();
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(deflater.Error().empty());
}

}  // namespace
}  // namespace qb
