// The picture database: writing and reading it back, the bitmaps it holds, and files
// damaged in every way the reader must survive.

#include "shell/core/cheap_pic_db.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>

#include "support/temp_tree.h"

namespace qb {
namespace {

using test::TempTree;

using tBytes = std::vector<std::uint8_t>;

// A small picture whose pixels tell where they are.
tBytes Bitmap(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(0x80000000u | static_cast<std::uint32_t>(y << 8 | x));
  return EncodeBmp32(width, height, pixels);
}

tBytes Compress(const tBytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  tBytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

tBytes Decompressed(const tBytes& file) {
  tBytes out(kCheapPicMaxBytes);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, file.data(), static_cast<uLong>(file.size())), Z_OK);
  out.resize(size);
  return out;
}

std::uint32_t U32At(const tBytes& data, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | data[at + i];
  return value;
}

void SetU32(tBytes& data, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string WriteBytes(const TempTree& tree, const std::string& name, const tBytes& bytes) {
  const std::string path = tree.Path(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(CheapPicDBTest, WrittenPicturesReadBackByNumber) {
  TempTree tree;
  const tBytes first = Bitmap(3, 2);
  const tBytes third = Bitmap(5, 7);
  std::string error;
  const std::string path = tree.Path("qbp1.cpd");
  ASSERT_TRUE(WriteCheapPicDB(path, {first, {}, third}, error)) << error;

  tCheapPicDB db;
  ASSERT_TRUE(db.Open(path, error)) << error;
  EXPECT_EQ(db.Count(), 3);
  const auto picture0 = db.Picture(0, error);
  ASSERT_TRUE(picture0) << error;
  EXPECT_EQ(tBytes(picture0->begin(), picture0->end()), first);
  const auto picture2 = db.Picture(2, error);
  ASSERT_TRUE(picture2) << error;
  EXPECT_EQ(tBytes(picture2->begin(), picture2->end()), third);

  EXPECT_FALSE(db.Picture(1, error));
  EXPECT_NE(error.find("picture 1 is not in the database"), std::string::npos) << error;
  for (int index : {-1, kCheapPicSlots}) {
    EXPECT_FALSE(db.Picture(index, error));
    EXPECT_NE(error.find("outside the offset table"), std::string::npos) << error;
  }
  // Numbers beyond the count are looked up by their offset alone (none here).
  EXPECT_FALSE(db.Picture(7, error));
  EXPECT_NE(error.find("not in the database"), std::string::npos) << error;
}

TEST(CheapPicDBTest, FileIsOneZlibStreamOfCountOffsetsAndBitmaps) {
  const tBytes picture = Bitmap(2, 2);
  std::string error;
  const auto file = BuildCheapPicDB({{}, picture}, error);
  ASSERT_TRUE(file) << error;
  const tBytes data = Decompressed(*file);
  ASSERT_EQ(data.size(), kCheapPicHeaderBytes + picture.size());
  EXPECT_EQ(U32At(data, 0), 2u);
  EXPECT_EQ(U32At(data, 4), 0u);  // picture 0 left out
  const std::uint32_t offset = U32At(data, 8);
  EXPECT_EQ(offset, kCheapPicHeaderBytes);
  EXPECT_EQ(tBytes(data.begin() + offset, data.end()), picture);
}

TEST(CheapPicDBTest, Bmp32KeepsAlphaWithRowsBottomUp) {
  const tBytes bmp =
      EncodeBmp32(2, 2, std::vector<std::uint32_t>{0x11223344, 0x55667788, 0x99AABBCC, 0x00DDEEFF});
  std::string error;
  ASSERT_EQ(CheckBmp(bmp, error), bmp.size()) << error;
  ASSERT_EQ(bmp.size(), 14u + 108u + 16u);
  EXPECT_EQ(bmp[28], 32);                       // bits per pixel
  EXPECT_EQ(bmp[30], 3);                        // bit fields
  EXPECT_EQ(U32At(bmp, 54 + 12), 0xFF000000u);  // the alpha mask
  // The first stored row is the bottom one: 0x99AABBCC as B, G, R, A.
  const std::size_t pixels = 14 + 108;
  EXPECT_EQ(bmp[pixels], 0xCC);
  EXPECT_EQ(bmp[pixels + 3], 0x99);
  EXPECT_EQ(bmp[pixels + 8], 0x44);
  EXPECT_EQ(bmp[pixels + 11], 0x11);

  EXPECT_THROW(EncodeBmp32(2, 2, std::vector<std::uint32_t>(3)), std::invalid_argument);
  EXPECT_THROW(EncodeBmp32(kBmpMaxSide + 1, 1, std::vector<std::uint32_t>(kBmpMaxSide + 1)),
               std::invalid_argument);
}

TEST(CheapPicDBTest, MissingFileGivesReason) {
  TempTree tree;
  tCheapPicDB db;
  std::string error;
  EXPECT_FALSE(db.Open(tree.Path("nirgends.cpd"), error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_EQ(db.Count(), 0);
  EXPECT_FALSE(db.Picture(0, error));
}

// A good database of one picture (decompressed), for the cases to damage.
tBytes GoodData() {
  std::string error;
  const auto file = BuildCheapPicDB({Bitmap(4, 3)}, error);
  EXPECT_TRUE(file) << error;
  return Decompressed(*file);
}

constexpr std::size_t kBmpAt = kCheapPicHeaderBytes;  // where the picture of GoodData starts

struct tDamage {
  const char* name;
  std::function<tBytes()> file;  // the damaged file's bytes
  bool opens;                    // Open succeeds, Picture(0) fails
  const char* reason;            // part of the error
};

tBytes WithData(const std::function<void(tBytes&)>& change) {
  tBytes data = GoodData();
  change(data);
  return Compress(data);
}

TEST(CheapPicDBTest, DamagedFilesFailWithReason) {
  const tDamage cases[] = {
      {"empty file", [] { return tBytes{}; }, false, "empty"},
      {"not zlib", [] { return tBytes{'B', 'M', 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'}; }, false,
       "not a zlib stream"},
      {"cut stream",
       [] {
         tBytes file = Compress(GoodData());
         file.resize(file.size() / 2);
         return file;
       },
       false, "cut short"},
      {"stream without its end",
       [] {
         tBytes file = Compress(GoodData());
         file.resize(file.size() - 4);  // the checksum is missing
         return file;
       },
       false, "cut short"},
      {"damaged stream",
       [] {
         tBytes file = Compress(GoodData());
         file[file.size() - 1] ^= 0xFF;  // the checksum does not match
         return file;
       },
       false, "damaged"},
      {"too short for the table", [] { return Compress(tBytes(100, 0)); }, false,
       "too few for the offset table"},
      {"count too big", [] { return WithData([](tBytes& d) { SetU32(d, 0, 513); }); }, false,
       "counts 513 pictures"},
      {"negative count", [] { return WithData([](tBytes& d) { SetU32(d, 0, 0xFFFFFFFF); }); },
       false, "counts -1 pictures"},
      {"decompresses too large", [] { return Compress(tBytes(kCheapPicMaxBytes + 1, 0)); }, false,
       "more than"},
      {"offset out of range",
       [] {
         return WithData([](tBytes& d) { SetU32(d, 4, static_cast<std::uint32_t>(d.size())); });
       },
       true, "outside the pictures"},
      {"offset inside the table", [] { return WithData([](tBytes& d) { SetU32(d, 4, 8); }); }, true,
       "outside the pictures"},
      {"offset pointing to garbage",
       [] { return WithData([](tBytes& d) { SetU32(d, 4, kBmpAt + 20); }); }, true,
       "no bitmap starts there"},
      {"offset near the end",
       [] {
         return WithData([](tBytes& d) { SetU32(d, 4, static_cast<std::uint32_t>(d.size() - 3)); });
       },
       true, "too few bytes"},
      {"huge width", [] { return WithData([](tBytes& d) { SetU32(d, kBmpAt + 18, 100000); }); },
       true, "not between 1 and"},
      {"lowest height",
       [] { return WithData([](tBytes& d) { SetU32(d, kBmpAt + 22, 0x80000000u); }); }, true,
       "not between 1 and"},
      {"pixels beyond the bitmap",
       [] {
         return WithData([](tBytes& d) {
           SetU32(d, kBmpAt + 18, 4000);
           SetU32(d, kBmpAt + 22, 4000);
         });
       },
       true, "do not fit"},
      {"truncated bitmap",
       [] {
         tBytes data = GoodData();
         data.resize(data.size() - 5);
         return Compress(data);
       },
       true, "reaches beyond"},
      {"size field too small",
       [] { return WithData([](tBytes& d) { SetU32(d, kBmpAt + 2, 60); }); }, true, "too small"},
      {"pixels start beyond the size",
       [] { return WithData([](tBytes& d) { SetU32(d, kBmpAt + 10, 100000); }); }, true,
       "pixels start at"},
      {"pixels start inside the header",
       [] { return WithData([](tBytes& d) { SetU32(d, kBmpAt + 10, 20); }); }, true,
       "pixels start at"},
      {"unknown header", [] { return WithData([](tBytes& d) { SetU32(d, kBmpAt + 14, 99); }); },
       true, "unknown bitmap header"},
      {"odd depth", [] { return WithData([](tBytes& d) { d[kBmpAt + 28] = 7; }); }, true,
       "depth of 7 bits"},
      {"run-length compression",
       [] { return WithData([](tBytes& d) { SetU32(d, kBmpAt + 30, 1); }); }, true,
       "compression 1"},
      {"two planes", [] { return WithData([](tBytes& d) { d[kBmpAt + 26] = 2; }); }, true,
       "2 planes"},
      {"palette larger than the depth allows",
       [] {
         return WithData([](tBytes& d) {
           d[kBmpAt + 28] = 8;
           SetU32(d, kBmpAt + 30, 0);
           SetU32(d, kBmpAt + 46, 300);
         });
       },
       true, "uses 300 colours"},
  };
  for (const tDamage& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string path = WriteBytes(tree, "qbp1.cpd", c.file());
    tCheapPicDB db;
    std::string error;
    const bool opened = db.Open(path, error);
    ASSERT_EQ(opened, c.opens) << error;
    if (opened) {
      EXPECT_FALSE(db.Picture(0, error));
    } else {
      EXPECT_EQ(db.Count(), 0);
      EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(CheapPicDBTest, EveryCutOfAFileFailsCleanly) {
  // Whatever the length at which a file is cut, the reader answers with a reason.
  std::string error;
  const auto file = BuildCheapPicDB({Bitmap(6, 5), Bitmap(2, 9)}, error);
  ASSERT_TRUE(file) << error;
  for (std::size_t length = 0; length < file->size(); ++length) {
    tCheapPicDB db;
    EXPECT_FALSE(db.OpenBytes(std::span(file->data(), length), error)) << length;
    EXPECT_FALSE(error.empty());
  }
}

TEST(CheapPicDBTest, WriterRefusesMoreSlotsThanTheTableHas) {
  std::string error;
  EXPECT_FALSE(BuildCheapPicDB(std::vector<tBytes>(kCheapPicSlots + 1), error));
  EXPECT_NE(error.find("513 pictures"), std::string::npos) << error;
  EXPECT_TRUE(BuildCheapPicDB(std::vector<tBytes>(kCheapPicSlots), error)) << error;
}

}  // namespace
}  // namespace qb
