/*
 * Encrypts and decrypts byte streams with Blowfish in a chained mode whose feedback is the running
 * XOR of an enciphered all-0xFF start block and every ciphertext block so far. A tChainCipher
 * carries that feedback across calls to Process, so a stream may arrive in pieces, each a multiple
 * of 8 bytes until the last. A final partial block is XORed with the encryption of the current
 * feedback rather than padded, so output length equals input length. EncryptStream and
 * DecryptStream run one cipher over a counted stretch of a stream, piece by piece, with the key
 * derived from a key check.
 */
#include "engine/chain_cipher.h"

#include <cryptopp/blowfish.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/key_chain.h"

namespace qb {

// Crypto++ keeps the key schedules in blocks it wipes when they go. Blowfish's ProcessBlock
// takes each 8-byte block as two big-endian 32-bit words, as the object format does.
struct tChainCipher::tBlowfish {
  CryptoPP::Blowfish::Encryption encryption;
  // Set only in the decrypt direction; the encryption schedule is kept in both directions because
  // the start block and the tail always use it.
  std::optional<CryptoPP::Blowfish::Decryption> decryption;  // only to decrypt
};

namespace {

using Block = std::uint8_t[tChainCipher::kBlockSize];

void XorInto(std::uint8_t* target, const std::uint8_t* value) {
  for (std::size_t i = 0; i < tChainCipher::kBlockSize; ++i)
    target[i] ^= value[i];
}

}  // namespace

tChainCipher::tChainCipher(std::span<const std::uint8_t, kKeySize> key, tCipherDirection direction)
    : blowfish_(std::make_unique<tBlowfish>()), direction_(direction) {
  blowfish_->encryption.SetKey(key.data(), key.size());
  if (direction == tCipherDirection::Decrypt) {
    blowfish_->decryption.emplace();
    blowfish_->decryption->SetKey(key.data(), key.size());
  }
  // Both directions start from the same feedback, the encryption of eight 0xFF bytes under the
  // key, so no separate start value travels with the stream.
  std::fill(std::begin(feedback_), std::end(feedback_), std::uint8_t{0xFF});
  blowfish_->encryption.ProcessBlock(feedback_);
}

tChainCipher::~tChainCipher() {
  SecureZero(feedback_, sizeof feedback_);
}

void tChainCipher::Process(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                           bool last) {
  if (in.size() != out.size())
    throw std::logic_error("tChainCipher: output size differs from input size");
  if (finished_) throw std::logic_error("tChainCipher: piece after the end of the stream");
  // For example, a last piece of 20 bytes gives a tail of 4 and a whole of 16: two chained blocks,
  // then 4 bytes XORed with the first 4 bytes of E(F2).
  const std::size_t tail = in.size() % kBlockSize;
  if (tail != 0 && !last)
    throw std::logic_error("tChainCipher: piece that is not a multiple of 8 bytes before the end");

  const std::size_t whole = in.size() - tail;
  const std::uint8_t* source = in.data();
  std::uint8_t* target = out.data();
  Block block;
  if (direction_ == tCipherDirection::Encrypt) {
    for (std::size_t at = 0; at < whole; at += kBlockSize) {
      std::copy_n(source + at, kBlockSize, block);
      XorInto(block, feedback_);                  // Pi xor Fi-1
      blowfish_->encryption.ProcessBlock(block);  // Ci
      XorInto(feedback_, block);                  // Fi = Ci xor Fi-1
      std::copy_n(block, kBlockSize, target + at);
    }
  } else {
    for (std::size_t at = 0; at < whole; at += kBlockSize) {
      std::copy_n(source + at, kBlockSize, block);  // Ci (the target may be the source)
      blowfish_->decryption->ProcessAndXorBlock(block, feedback_, target + at);  // Pi
      XorInto(feedback_, block);                                                 // Fi = Ci xor Fi-1
    }
  }
  if (tail != 0) {
    std::copy_n(feedback_, kBlockSize, block);
    blowfish_->encryption.ProcessBlock(block);  // E(Fn)
    for (std::size_t i = 0; i < tail; ++i)
      target[whole + i] = source[whole + i] ^ block[i];
  }
  SecureZero(block, sizeof block);
  // A partial block is only accepted with last set, so either way the stream ends here and a
  // further call throws.
  if (last || tail != 0) finished_ = true;
}

namespace {

void CipherStream(std::string_view keyCheck, tCipherDirection direction, ACS_TACStream& source,
                  ACS_TACStream& dest, std::int64_t count) {
  source.CheckRemaining(count);  // also refuses a negative count
  tChainCipher cipher(CipherKeyFromKeyCheck(keyCheck).Span(), direction);
  // Sized to the smaller of count and kCipherPiece; with a count of zero nothing is read,
  // processed or written.
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(
      std::min<std::int64_t>(count, static_cast<std::int64_t>(kCipherPiece))));
  while (count > 0) {
    const auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(piece.size())));
    const std::span<std::uint8_t> part(piece.data(), size);
    source.ReadBuffer(part);
    count -= static_cast<std::int64_t>(size);
    // The last flag is set only on the piece that brings count to zero, so only that piece may end
    // in a partial block; earlier pieces have the buffer's full size.
    cipher.ProcessInPlace(part, count == 0);
    dest.WriteBuffer(part);
  }
  SecureZero(piece.data(), piece.size());
}

}  // namespace

void EncryptStream(std::string_view keyCheck, ACS_TACStream& source, ACS_TACStream& dest,
                   std::int64_t count) {
  CipherStream(keyCheck, tCipherDirection::Encrypt, source, dest, count);
}

void DecryptStream(std::string_view keyCheck, ACS_TACStream& source, ACS_TACStream& dest,
                   std::int64_t count) {
  CipherStream(keyCheck, tCipherDirection::Decrypt, source, dest, count);
}

}  // namespace qb
