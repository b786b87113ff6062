#pragma once
// The object cipher: Blowfish (64-bit blocks, the 32-byte key of engine/key_chain.h) in the
// program's own chaining mode. Every stored object and the index are encrypted with it.
//
// With E and D the Blowfish block functions (each 8-byte block taken as two 32-bit words,
// big-endian) and the feedback F:
//
//   F0 = E(FF FF FF FF FF FF FF FF)
//   encrypt a full block:  Ci = E(Pi xor Fi-1),  Fi = Ci xor Fi-1
//   decrypt a full block:  Pi = D(Ci) xor Fi-1,  Fi = Ci xor Fi-1
//   a last partial block of r bytes (1 <= r <= 7), both directions:
//                          out = in xor the first r bytes of E(Fn)
//
// The output is exactly as long as the input, and the chain runs across the whole stream:
// it may be fed in pieces of whole blocks with only the last piece shorter, and gives the
// same bytes as one pass.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "model/record_stream.h"

namespace qb {

enum class tCipherDirection : std::uint8_t { Encrypt, Decrypt };

class tChainCipher {
 public:
  static constexpr std::size_t kBlockSize = 8;
  static constexpr std::size_t kKeySize = 32;

  tChainCipher(std::span<const std::uint8_t, kKeySize> key, tCipherDirection direction);
  ~tChainCipher();
  tChainCipher(const tChainCipher&) = delete;
  tChainCipher& operator=(const tChainCipher&) = delete;

  // Encrypts or decrypts the next piece of the stream into `out` (of the same size; it may
  // be the same memory as `in`, but must not overlap it otherwise). Every piece but the
  // last must be a multiple of 8 bytes; `last` marks the last piece, which may have any
  // length. After a last piece, or a piece that is not a multiple of 8, the stream is over.
  // Raises std::logic_error for a piece of another length than `out`, for a piece that is
  // not a multiple of 8 without `last`, and for any piece after the end.
  void Process(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool last = false);
  // Process(in, out, true).
  void Final(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Process(in, out, true);
  }
  // Processes the bytes where they are.
  void ProcessInPlace(std::span<std::uint8_t> data, bool last = false) {
    Process(data, data, last);
  }

  tCipherDirection Direction() const { return direction_; }
  // True once the last piece went through.
  bool Finished() const { return finished_; }

 private:
  struct tBlowfish;
  std::unique_ptr<tBlowfish> blowfish_;  // the key schedules
  tCipherDirection direction_;
  std::uint8_t feedback_[kBlockSize];
  bool finished_ = false;
};

// The size of the pieces the stream and file forms read and write.
inline constexpr std::size_t kCipherPiece = 16384;

// Encrypts (or decrypts) `count` bytes from the source's position to the destination's
// position with a new cipher keyed from the key check (CipherKeyFromKeyCheck), in pieces of
// 16384 bytes. The source holding fewer than `count` bytes (or a negative count) raises
// EReadError, before anything is written when the source knows its size; a short write
// raises EWriteError.
void EncryptStream(std::string_view keyCheck, ACS_TACStream& source, ACS_TACStream& dest,
                   std::int64_t count);
void DecryptStream(std::string_view keyCheck, ACS_TACStream& source, ACS_TACStream& dest,
                   std::int64_t count);

}  // namespace qb
