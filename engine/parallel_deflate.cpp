#include "engine/parallel_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

namespace qb {
namespace {

constexpr int kLevel = 8;
// The header of a zlib stream with the default window, marked as compressed at level 9.
constexpr std::array<std::uint8_t, 2> kZlibHeader = {0x78, 0xDA};
// An empty stored block's length and its complement, after the block header and padding.
constexpr std::array<std::uint8_t, 4> kEmptyStoredLength = {0x00, 0x00, 0xFF, 0xFF};

// Where the final block of raw deflate data begins (the byte holding its header's first bit
// and that bit), and how many bits of the data's last byte are unused.
struct tFinalBlock {
  std::size_t headerByte = 0;
  std::uint8_t headerBit = 1;
  int unusedBits = 0;
};

// Walks the blocks of raw deflate data with zlib's inflater, stopping at each block boundary.
// False unless the data is exactly one complete deflate stream.
bool FindFinalBlock(std::span<const std::uint8_t> raw, tFinalBlock& found) {
  if (raw.empty() || raw.size() > 0xFFFFFFFFu) return false;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
  auto junk = std::make_unique<std::array<std::uint8_t, 65536>>();
  z.next_in = const_cast<Bytef*>(raw.data());  // zlib does not write through next_in
  z.avail_in = static_cast<uInt>(raw.size());
  tFinalBlock current;  // the first block's header is the stream's first bit
  for (;;) {
    z.next_out = junk->data();
    z.avail_out = static_cast<uInt>(junk->size());
    const int code = inflate(&z, Z_BLOCK);
    if (code == Z_STREAM_END) break;
    if (code != Z_OK) return false;  // damaged, or cut off (no progress possible)
    if ((z.data_type & 128) == 0) continue;
    const std::size_t consumed = raw.size() - z.avail_in;
    const int unused = z.data_type & 7;
    if ((z.data_type & 64) != 0) {
      // The final block has just ended: it must be the end of the data.
      if (consumed != raw.size()) return false;
      found = current;
      found.unusedBits = unused;
      continue;  // the next call reports the end of the stream
    }
    // Between blocks: the next header begins after the used bits of the last byte read.
    if (unused != 0) {
      current.headerByte = consumed - 1;
      current.headerBit = static_cast<std::uint8_t>(1u << (8 - unused));
    } else {
      current.headerByte = consumed;
      current.headerBit = 1;
    }
    if (current.headerByte >= raw.size()) return false;
  }
  return z.avail_in == 0;
}

struct tCompressor {
  explicit tCompressor(int level) : c(libdeflate_alloc_compressor(level)) {}
  ~tCompressor() {
    if (c) libdeflate_free_compressor(c);
  }
  tCompressor(const tCompressor&) = delete;
  tCompressor& operator=(const tCompressor&) = delete;
  libdeflate_compressor* c;
};

// Whether a block looks like data that no compressor makes smaller (compressed pictures,
// archives, encrypted files): the bytes are spread evenly over all 256 values, and samples
// throughout the block do not get smaller at the fastest level either. Such a block is
// stored as it is, which is also the smallest form zlib would give it; the full match search
// over it would cost as much as over text and find nothing.
bool LooksIncompressible(std::span<const std::uint8_t> block) {
  constexpr std::size_t kSample = 4096;
  constexpr int kSamples = 8;
  if (block.size() < kSample * kSamples) return false;
  std::array<std::size_t, 256> counts{};
  for (const std::uint8_t byte : block)
    ++counts[byte];
  double entropy = 0;
  const double total = static_cast<double>(block.size());
  for (const std::size_t count : counts)
    if (count != 0) entropy -= static_cast<double>(count) / total * std::log2(count / total);
  if (entropy < 7.98) return false;
  tCompressor fast(1);
  if (!fast.c) return false;
  std::array<std::uint8_t, kSample + 64> out;
  const std::size_t step = (block.size() - kSample) / (kSamples - 1);
  for (int i = 0; i < kSamples; ++i) {
    const std::size_t size =
        libdeflate_deflate_compress(fast.c, block.data() + i * step, kSample, out.data(), kSample);
    if (size != 0 && size < kSample) return false;  // this sample got smaller
  }
  return true;
}

}  // namespace

tParallelDeflater::tParallelDeflater(tSink sink, std::size_t blockSize, unsigned threads)
    : sink_(std::move(sink)), blockSize_(std::clamp<std::size_t>(blockSize, 1, 1u << 30)) {
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  inFlightLimit_ = threads + 1;
  pending_.reserve(blockSize_);
}

tParallelDeflater::~tParallelDeflater() {
  for (std::future<tBlock>& block : inFlight_)
    if (block.valid()) block.wait();
}

tParallelDeflater::tBlock tParallelDeflater::Compress(std::vector<std::uint8_t> input, bool last) {
  tBlock block;
  block.inputSize = input.size();
  block.adler =
      static_cast<std::uint32_t>(adler32(1, input.data(), static_cast<uInt>(input.size())));
  tCompressor compressor(LooksIncompressible(input) ? 0 : kLevel);
  if (!compressor.c) {
    block.error = "no memory for the compressor";
    return block;
  }
  block.bytes.resize(libdeflate_deflate_compress_bound(compressor.c, input.size()) + 1 +
                     kEmptyStoredLength.size());
  const std::size_t size = libdeflate_deflate_compress(compressor.c, input.data(), input.size(),
                                                       block.bytes.data(), block.bytes.size());
  if (size == 0) {
    block.error = "compressed block not complete";
    return block;
  }
  block.bytes.resize(size);
  if (last) return block;

  // Not the last block: the stream goes on behind it.
  tFinalBlock final;
  if (!FindFinalBlock(block.bytes, final)) {
    block.error = "compressed block not readable";
    return block;
  }
  block.bytes[final.headerByte] &= static_cast<std::uint8_t>(~final.headerBit);
  if (final.unusedBits != 0) {
    // An empty stored block (three header bits, zero, then padding to the byte) ends the data
    // on a byte: the header goes into the unused bits, into one byte more where fewer than
    // three are left.
    block.bytes.back() &= static_cast<std::uint8_t>(0xFFu >> final.unusedBits);
    if (final.unusedBits < 3) block.bytes.push_back(0);
    block.bytes.insert(block.bytes.end(), kEmptyStoredLength.begin(), kEmptyStoredLength.end());
  }
  return block;
}

bool tParallelDeflater::Emit(std::span<const std::uint8_t> bytes) {
  if (failed_) return false;
  if (!started_) {
    started_ = true;
    if (!sink_(kZlibHeader)) return !(failed_ = true);
  }
  if (!bytes.empty() && !sink_(bytes)) return !(failed_ = true);
  return true;
}

bool tParallelDeflater::WriteOldest() {
  tBlock block = inFlight_.front().get();
  inFlight_.pop_front();
  if (!block.error.empty()) {
    if (error_.empty()) error_ = block.error;
    failed_ = true;
    return false;
  }
  adler_ = static_cast<std::uint32_t>(
      adler32_combine(adler_, block.adler, static_cast<z_off_t>(block.inputSize)));
  return Emit(block.bytes);
}

bool tParallelDeflater::Submit(bool last) {
  if (failed_) return false;
  while (inFlight_.size() >= inFlightLimit_)
    if (!WriteOldest()) return false;
  std::vector<std::uint8_t> input;
  input.swap(pending_);
  pending_.reserve(blockSize_);
  inFlight_.push_back(
      std::async(std::launch::async, &tParallelDeflater::Compress, std::move(input), last));
  return true;
}

bool tParallelDeflater::Add(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    // A full block is sent only when more input follows: the last block is never empty
    // (unless the whole input is).
    if (pending_.size() == blockSize_ && !Submit(false)) return false;
    const std::size_t take = std::min(data.size(), blockSize_ - pending_.size());
    pending_.insert(pending_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    data = data.subspan(take);
  }
  return !failed_;
}

bool tParallelDeflater::Finish() {
  if (!Submit(true)) return false;
  while (!inFlight_.empty())
    if (!WriteOldest()) return false;
  const std::array<std::uint8_t, 4> trailer = {
      static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
      static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
  return Emit(trailer);
}

std::vector<std::uint8_t> DeflateInParallel(std::span<const std::uint8_t> data,
                                            std::size_t blockSize) {
  std::vector<std::uint8_t> stream;
  tParallelDeflater deflater(
      [&stream](std::span<const std::uint8_t> bytes) {
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        return true;
      },
      blockSize);
  if (!deflater.Add(data) || !deflater.Finish()) stream.clear();
  return stream;
}

}  // namespace qb
