#pragma once
// One zlib stream made on several threads, for files too large to compress in one call.
//
// The input is cut into blocks (1 MB by default). Each block is deflated on a thread of its
// own with libdeflate (level 8: at least the ratio of zlib's level 9 in two thirds of its
// time). A block's deflate data ends with a block marked final and at any bit; the joiner
// clears that mark, and where the data does not end on a byte it closes it with an empty
// stored block, so that the next block's data begins on a byte (the way a zlib sync flush
// ends its output). The joined data, between the header 78 DA and the Adler-32 of all input,
// is one valid zlib stream that any inflater reads in one pass. A block does not see the
// window of the one before it; at 1 MB per block that costs a few bytes per megabyte.
//
// Blocks in flight are bounded (one more than the processor count), so memory stays flat
// whatever the size of the input; the output reaches the sink in order, on the caller's
// thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <vector>

namespace qb {

class tParallelDeflater {
 public:
  // Receives the stream in order; answers false to stop (Add and Finish then answer false).
  using tSink = std::function<bool(std::span<const std::uint8_t>)>;

  static constexpr std::size_t kDefaultBlock = std::size_t{1} << 20;

  explicit tParallelDeflater(tSink sink, std::size_t blockSize = kDefaultBlock,
                             unsigned threads = 0);
  // Waits for the blocks still in flight.
  ~tParallelDeflater();
  tParallelDeflater(const tParallelDeflater&) = delete;
  tParallelDeflater& operator=(const tParallelDeflater&) = delete;

  // Takes more input. False when the sink refused or a block could not be compressed (Error()).
  bool Add(std::span<const std::uint8_t> data);
  // Compresses what is left and writes the end of the stream.
  bool Finish();
  // What went wrong in a block; empty when nothing did (or the sink refused).
  const std::string& Error() const { return error_; }

 private:
  struct tBlock {
    std::vector<std::uint8_t> bytes;  // deflate data, joinable (or final for the last block)
    std::uint32_t adler = 1;          // Adler-32 of the block's input
    std::size_t inputSize = 0;
    std::string error;
  };

  static tBlock Compress(std::vector<std::uint8_t> input, bool last);
  bool Submit(bool last);
  bool WriteOldest();
  bool Emit(std::span<const std::uint8_t> bytes);

  tSink sink_;
  std::size_t blockSize_;
  std::size_t inFlightLimit_;
  std::vector<std::uint8_t> pending_;
  std::deque<std::future<tBlock>> inFlight_;
  std::uint32_t adler_ = 1;
  bool started_ = false;
  bool failed_ = false;
  std::string error_;
};

// The whole of `data` as one zlib stream made by tParallelDeflater (tests and benchmarks).
std::vector<std::uint8_t> DeflateInParallel(
    std::span<const std::uint8_t> data, std::size_t blockSize = tParallelDeflater::kDefaultBlock);

}  // namespace qb
