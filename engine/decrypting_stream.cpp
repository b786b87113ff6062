/*
 * Decrypts the held ciphertext in place on a second thread in 64 KiB pieces, storing each finished
 * end offset in ready_; Read, Plain and PlainText wait in WaitFor until their bytes are covered.
 * The cipher runs as one chained stream, so the pieces go in order from the start. The destructor
 * sets stop_ and joins, so the thread ends before bytes_ is freed.
 */
#include "engine/decrypting_stream.h"

#include <algorithm>
#include <system_error>

#include "engine/chain_cipher.h"
#include "engine/key_chain.h"

namespace qb {
namespace {

// The reader is told after each piece; a whole number of cipher blocks.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

tDecryptingMemoryStream::tDecryptingMemoryStream(std::string_view keyCheck,
                                                 std::vector<std::uint8_t> ciphertext)
    : bytes_(std::move(ciphertext)),
      view_(bytes_),
      cipher_(std::make_unique<tChainCipher>(CipherKeyFromKeyCheck(keyCheck).Span(),
                                             tCipherDirection::Decrypt)) {
  // Only the final piece is marked last, so every earlier one stays a multiple of 8 as the cipher
  // requires; for example, 70000 bytes go as 65536 and then 4464.
  auto decrypt = [this] {
    const std::span<std::uint8_t> all(bytes_);
    for (std::size_t at = 0; at < all.size() && !stop_.load(std::memory_order_relaxed);) {
      const std::size_t size = std::min(kPiece, all.size() - at);
      cipher_->ProcessInPlace(all.subspan(at, size), at + size == all.size());
      at += size;
      // The release store pairs with the acquire loads in WaitFor, so a reader that sees `at` also
      // sees the decrypted bytes before it.
      ready_.store(at, std::memory_order_release);
      ready_.notify_all();
    }
  };
  try {
    decryption_ = std::thread(decrypt);
  } catch (const std::system_error&) {
    decrypt();  // without a thread to spare, all of it first
  }
}

tDecryptingMemoryStream::~tDecryptingMemoryStream() {
  stop_ = true;
  if (decryption_.joinable()) decryption_.join();
}

void tDecryptingMemoryStream::WaitFor(std::size_t end) {
  end = std::min(end, bytes_.size());
  for (std::size_t ready = ready_.load(std::memory_order_acquire); ready < end;
       ready = ready_.load(std::memory_order_acquire))
    ready_.wait(ready, std::memory_order_acquire);
}

std::size_t tDecryptingMemoryStream::Read(void* buffer, std::size_t count) {
  const std::int64_t position = view_.Position();
  if (position >= 0 && static_cast<std::size_t>(position) < bytes_.size())
    WaitFor(static_cast<std::size_t>(position) + std::min(count, bytes_.size()));
  return view_.Read(buffer, count);
}

std::span<const std::uint8_t> tDecryptingMemoryStream::Plain(std::size_t count) {
  count = std::min(count, bytes_.size());
  WaitFor(count);
  return std::span<const std::uint8_t>(bytes_).first(count);
}

std::string_view tDecryptingMemoryStream::PlainText() {
  const std::span<const std::uint8_t> all = Plain(bytes_.size());
  return {reinterpret_cast<const char*>(all.data()), all.size()};
}

}  // namespace qb
