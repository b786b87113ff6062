#include "shell/core/cheap_pic_db.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "platform/file_system.h"

namespace qb {
namespace {

// The piece in which the stream is decompressed.
constexpr std::size_t kInflatePiece = 100000;

// Bitmap constants.
constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::uint32_t kBmpRgb = 0;        // uncompressed
constexpr std::uint32_t kBmpBitFields = 3;  // uncompressed, channels given by masks
constexpr std::uint32_t kBmpV4HeaderBytes = 108;

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::int32_t ReadI32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(ReadU32(bytes, at));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void SetU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The inflater's state, ended with the object.
class tInflateStream {
 public:
  tInflateStream() {
    std::memset(&stream_, 0, sizeof stream_);
    ok_ = inflateInit(&stream_) == Z_OK;
  }
  ~tInflateStream() {
    if (ok_) inflateEnd(&stream_);
  }
  tInflateStream(const tInflateStream&) = delete;
  tInflateStream& operator=(const tInflateStream&) = delete;
  bool Ok() const { return ok_; }
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_;
  bool ok_ = false;
};

// Decompresses one zlib stream that must end within `input` and give at most
// kCheapPicMaxBytes. Bytes after the stream's end are not looked at.
bool Inflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
             std::string& error) {
  tInflateStream inflater;
  if (!inflater.Ok()) {
    error = "the decompressor cannot be started";
    return false;
  }
  z_stream& z = inflater.Stream();
  std::size_t consumed = 0;
  std::vector<std::uint8_t> piece(kInflatePiece);
  output.clear();
  for (;;) {
    if (z.avail_in == 0 && consumed < input.size()) {
      const std::size_t n = std::min(input.size() - consumed, kInflatePiece);
      z.next_in = const_cast<Bytef*>(input.data() + consumed);
      z.avail_in = static_cast<uInt>(n);
      consumed += n;
    }
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    const int code = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = piece.size() - z.avail_out;
    if (produced > kCheapPicMaxBytes - output.size()) {
      error = "it decompresses to more than " + std::to_string(kCheapPicMaxBytes) + " bytes";
      return false;
    }
    output.insert(output.end(), piece.begin(), piece.begin() + produced);
    if (code == Z_STREAM_END) return true;
    if (code == Z_NEED_DICT || code == Z_DATA_ERROR) {
      error = "it is not a zlib stream or its data is damaged";
      return false;
    }
    if (code == Z_MEM_ERROR) {
      error = "not enough memory to decompress it";
      return false;
    }
    if (code != Z_OK && code != Z_BUF_ERROR) {
      error = "its zlib stream cannot be decompressed (" + std::to_string(code) + ")";
      return false;
    }
    // Z_BUF_ERROR: no progress possible. Either more input is needed, or there is none.
    if ((code == Z_BUF_ERROR || produced == 0) && z.avail_in == 0 && consumed >= input.size()) {
      error = "its zlib stream is cut short";
      return false;
    }
  }
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + ErrorText(errno);
    return false;
  }
  bytes.clear();
  std::vector<char> piece(kInflatePiece);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    // A zlib stream is never much longer than what it holds.
    if (n > kCheapPicMaxBytes - bytes.size()) {
      error = path + " is larger than " + std::to_string(kCheapPicMaxBytes) + " bytes";
      return false;
    }
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool KnownInfoHeader(std::uint32_t size) {
  // BITMAPINFOHEADER, its two extensions with masks, version 4 and version 5.
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

}  // namespace

bool tCheapPicDB::Open(const std::string& path, std::string& error) {
  data_.clear();
  count_ = 0;
  std::vector<std::uint8_t> file;
  if (!ReadFileBytes(path, file, error)) return false;
  if (!OpenBytes(file, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool tCheapPicDB::OpenBytes(std::span<const std::uint8_t> fileBytes, std::string& error) {
  data_.clear();
  count_ = 0;
  std::vector<std::uint8_t> data;
  if (fileBytes.empty()) {
    error = "the file is empty";
    return false;
  }
  if (!Inflate(fileBytes, data, error)) return false;
  if (data.size() < kCheapPicHeaderBytes) {
    error = "its " + std::to_string(data.size()) + " bytes are too few for the offset table";
    return false;
  }
  const std::int32_t count = ReadI32(data, 0);
  if (count < 0 || count > kCheapPicSlots) {
    error = "it counts " + std::to_string(count) + " pictures (at most " +
            std::to_string(kCheapPicSlots) + " fit)";
    return false;
  }
  data_ = std::move(data);
  count_ = count;
  return true;
}

std::optional<std::span<const std::uint8_t>> tCheapPicDB::Picture(int index,
                                                                  std::string& error) const {
  if (data_.empty()) {
    error = "no picture database is open";
    return std::nullopt;
  }
  if (index < 0 || index >= kCheapPicSlots) {
    error = "picture " + std::to_string(index) + " is outside the offset table";
    return std::nullopt;
  }
  const std::uint32_t offset = ReadU32(data_, 4 + 4 * static_cast<std::size_t>(index));
  if (offset == 0) {
    error = "picture " + std::to_string(index) + " is not in the database";
    return std::nullopt;
  }
  if (offset < kCheapPicHeaderBytes || offset >= data_.size()) {
    error = "picture " + std::to_string(index) + " has the offset " + std::to_string(offset) +
            ", outside the pictures (" + std::to_string(kCheapPicHeaderBytes) + ".." +
            std::to_string(data_.size()) + ")";
    return std::nullopt;
  }
  const std::span<const std::uint8_t> rest(data_.data() + offset, data_.size() - offset);
  std::string reason;
  const std::optional<std::size_t> size = CheckBmp(rest, reason);
  if (!size) {
    error = "picture " + std::to_string(index) + ": " + reason;
    return std::nullopt;
  }
  return rest.first(*size);
}

std::optional<std::size_t> CheckBmp(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < kBmpFileHeaderBytes + 40) {
    error = "too few bytes for a bitmap header";
    return std::nullopt;
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') {
    error = "no bitmap starts there";
    return std::nullopt;
  }
  const std::uint32_t fileSize = ReadU32(bytes, 2);
  const std::uint32_t pixelOffset = ReadU32(bytes, 10);
  const std::uint32_t headerSize = ReadU32(bytes, 14);
  if (!KnownInfoHeader(headerSize)) {
    error = "unknown bitmap header of " + std::to_string(headerSize) + " bytes";
    return std::nullopt;
  }
  if (fileSize > bytes.size()) {
    error = "the bitmap's size of " + std::to_string(fileSize) + " bytes reaches beyond the " +
            std::to_string(bytes.size()) + " bytes there";
    return std::nullopt;
  }
  if (fileSize < kBmpFileHeaderBytes + headerSize) {
    error = "the bitmap's size of " + std::to_string(fileSize) + " bytes is too small";
    return std::nullopt;
  }
  const std::int32_t width = ReadI32(bytes, 18);
  const std::int32_t rawHeight = ReadI32(bytes, 22);
  const std::uint16_t planes = ReadU16(bytes, 26);
  const std::uint16_t depth = ReadU16(bytes, 28);
  const std::uint32_t compression = ReadU32(bytes, 30);
  const std::uint32_t coloursUsed = ReadU32(bytes, 46);
  // A negative height means rows from the top; INT32_MIN has no positive counterpart.
  if (width < 1 || width > kBmpMaxSide || rawHeight == 0 ||
      rawHeight == std::numeric_limits<std::int32_t>::min() ||
      (rawHeight < 0 ? -rawHeight : rawHeight) > kBmpMaxSide) {
    error = "the bitmap's size " + std::to_string(width) + " x " + std::to_string(rawHeight) +
            " is not between 1 and " + std::to_string(kBmpMaxSide);
    return std::nullopt;
  }
  const std::int64_t height = rawHeight < 0 ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (planes != 1) {
    error = "the bitmap has " + std::to_string(planes) + " planes";
    return std::nullopt;
  }
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
    error = "the bitmap's depth of " + std::to_string(depth) + " bits is not known";
    return std::nullopt;
  }
  if (compression != kBmpRgb && !(compression == kBmpBitFields && (depth == 16 || depth == 32))) {
    error = "the bitmap's compression " + std::to_string(compression) + " is not supported";
    return std::nullopt;
  }
  // The colour masks follow a plain info header when the pixels are bit fields.
  std::uint64_t tablesEnd = kBmpFileHeaderBytes + headerSize;
  if (compression == kBmpBitFields && headerSize == 40) tablesEnd += 12;
  if (depth <= 8) {
    const std::uint32_t most = 1u << depth;
    if (coloursUsed > most) {
      error = "the bitmap uses " + std::to_string(coloursUsed) + " colours at " +
              std::to_string(depth) + " bits";
      return std::nullopt;
    }
    tablesEnd += 4ull * (coloursUsed == 0 ? most : coloursUsed);
  }
  if (pixelOffset < tablesEnd || pixelOffset > fileSize) {
    error = "the bitmap's pixels start at " + std::to_string(pixelOffset) +
            ", outside its headers and size";
    return std::nullopt;
  }
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
  if (pixelBytes > fileSize - pixelOffset) {
    error = "the bitmap's " + std::to_string(pixelBytes) + " bytes of pixels do not fit its " +
            std::to_string(fileSize) + " bytes";
    return std::nullopt;
  }
  return fileSize;
}

std::vector<std::uint8_t> EncodeBmp32(int width, int height,
                                      std::span<const std::uint32_t> pixels) {
  if (width < 1 || height < 1 || width > kBmpMaxSide || height > kBmpMaxSide ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::invalid_argument("EncodeBmp32: the pixels do not match the size");
  const std::uint32_t pixelOffset = kBmpFileHeaderBytes + kBmpV4HeaderBytes;
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(pixels.size() * 4);
  std::vector<std::uint8_t> out;
  out.reserve(pixelOffset + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, pixelOffset + pixelBytes);
  PutU32(out, 0);  // reserved
  PutU32(out, pixelOffset);
  PutU32(out, kBmpV4HeaderBytes);
  PutU32(out, static_cast<std::uint32_t>(width));
  PutU32(out, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, kBmpBitFields);
  PutU32(out, pixelBytes);
  PutU32(out, 2835);  // 72 dots per inch, in dots per metre
  PutU32(out, 2835);
  PutU32(out, 0);              // colours used
  PutU32(out, 0);              // important colours
  PutU32(out, 0x00FF0000);     // red
  PutU32(out, 0x0000FF00);     // green
  PutU32(out, 0x000000FF);     // blue
  PutU32(out, 0xFF000000);     // alpha
  PutU32(out, 0x73524742);     // colour space "sRGB"
  out.resize(pixelOffset, 0);  // end points and gamma: unused with sRGB
  for (int y = height - 1; y >= 0; --y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      PutU32(out, row[x]);  // B, G, R, A in memory order
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> BuildCheapPicDB(
    const std::vector<std::vector<std::uint8_t>>& pictures, std::string& error) {
  if (pictures.size() > static_cast<std::size_t>(kCheapPicSlots)) {
    error = std::to_string(pictures.size()) + " pictures are more than the " +
            std::to_string(kCheapPicSlots) + " a database holds";
    return std::nullopt;
  }
  std::vector<std::uint8_t> data;
  PutU32(data, static_cast<std::uint32_t>(pictures.size()));
  data.resize(kCheapPicHeaderBytes, 0);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i].empty()) continue;
    if (pictures[i].size() > kCheapPicMaxBytes - data.size()) {
      error = "the pictures are more than " + std::to_string(kCheapPicMaxBytes) + " bytes";
      return std::nullopt;
    }
    SetU32(data, 4 + 4 * i, static_cast<std::uint32_t>(data.size()));
    data.insert(data.end(), pictures[i].begin(), pictures[i].end());
  }
  uLongf compressedSize = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> compressed(compressedSize);
  if (compress2(compressed.data(), &compressedSize, data.data(), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    error = "the pictures cannot be compressed";
    return std::nullopt;
  }
  compressed.resize(compressedSize);
  return compressed;
}

bool WriteCheapPicDB(const std::string& path,
                     const std::vector<std::vector<std::uint8_t>>& pictures, std::string& error) {
  const std::optional<std::vector<std::uint8_t>> bytes = BuildCheapPicDB(pictures, error);
  if (!bytes) return false;
  // A shipped data file: readable by all (the umask decides), replaced by a rename so that
  // an interrupted run never leaves half a file under the name.
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) {
      error = "cannot write " + temp + ": " + ErrorText(errno);
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp + " to " + path + ": " + ErrorText(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace qb
