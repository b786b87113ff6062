#pragma once
// The picture database: one file that holds the pictures of the skin ("qbp1.cpd",
// "qbp2.cpd").
//
// The whole file is one zlib stream. Its decompressed bytes are a 32-bit little-endian
// count, a table of 512 32-bit little-endian offsets, and then the pictures: picture i is
// a Windows bitmap (a BMP file image) that starts at byte offset table[i] of the
// decompressed bytes.
//
// The reader trusts nothing in the file: the decompressed size is bounded, the count and
// every offset are checked, and a picture is handed out only when its bitmap header is
// sane and the bitmap it describes lies inside the data. A damaged file gives a reason,
// never a crash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qb {

// The number of entries of the offset table.
inline constexpr int kCheapPicSlots = 512;
// The size of the count and the offset table in front of the pictures.
inline constexpr std::size_t kCheapPicHeaderBytes = 4 + 4 * kCheapPicSlots;
// The most decompressed bytes a picture database may hold.
inline constexpr std::size_t kCheapPicMaxBytes = 64u * 1024 * 1024;
// The widest and highest bitmap accepted.
inline constexpr int kBmpMaxSide = 16384;

class tCheapPicDB {
 public:
  // Reads and decompresses the whole file. False with a reason when it cannot be read, is
  // no complete zlib stream, decompresses to more than kCheapPicMaxBytes, is too short for
  // the offset table or counts more than kCheapPicSlots pictures. A failed Open leaves the
  // object empty.
  bool Open(const std::string& path, std::string& error);
  // The same for the file's bytes already in memory.
  bool OpenBytes(std::span<const std::uint8_t> fileBytes, std::string& error);

  // The count the file gives (0 before a successful Open).
  int Count() const { return count_; }

  // The BMP file image of picture `index` (0..511): the bytes from its offset up to the
  // end the bitmap's file size field gives. A picture is found by its offset alone; the
  // count need not cover the highest picture number. Empty with a reason when the index
  // or its offset is out of range or no sane bitmap starts there. The bytes stay valid
  // while the object lives and is not opened again.
  std::optional<std::span<const std::uint8_t>> Picture(int index, std::string& error) const;

 private:
  std::vector<std::uint8_t> data_;
  int count_ = 0;
};

// Checks the BMP file image at the start of `bytes`: the "BM" mark, the file size field
// (within `bytes`), the pixel data offset, a known info header, width and height
// (1..kBmpMaxSide), one plane, the bit depth (1, 4, 8, 16, 24 or 32), uncompressed or bit
// field pixels, the colour table, and that the rows of pixels lie inside the file size.
// Returns the file size field, or empty with a reason.
std::optional<std::size_t> CheckBmp(std::span<const std::uint8_t> bytes, std::string& error);

// A BMP file image of 32 bits per pixel that keeps the alpha channel: a version 4 info
// header with bit fields for blue, green, red and alpha, rows stored bottom-up. `pixels`
// holds width × height values 0xAARRGGBB (not premultiplied), rows from the top. Raises
// std::invalid_argument when the sizes do not fit each other or kBmpMaxSide.
std::vector<std::uint8_t> EncodeBmp32(int width, int height, std::span<const std::uint32_t> pixels);

// Writes a picture database: pictures[i] becomes picture i (a BMP file image, stored as
// given); an empty entry leaves its number out (offset 0, which no picture can have). The
// count is pictures.size(), at most kCheapPicSlots. The file is replaced atomically. False
// with a reason on failure.
bool WriteCheapPicDB(const std::string& path,
                     const std::vector<std::vector<std::uint8_t>>& pictures, std::string& error);

// The database's file bytes (the zlib stream) for the same pictures; empty with a reason
// when they do not fit the format.
std::optional<std::vector<std::uint8_t>> BuildCheapPicDB(
    const std::vector<std::vector<std::uint8_t>>& pictures, std::string& error);

}  // namespace qb
