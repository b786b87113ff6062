#pragma once
// A record stream over ciphertext held in memory, which a second thread decrypts where it
// lies while the stream is being read: a read waits only for bytes that are not decrypted
// yet, so that reading the index's records and decrypting them share the two cores.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "model/record_stream_memory.h"

namespace qb {

class tChainCipher;

class tDecryptingMemoryStream : public ACS_TACStream {
 public:
  // Takes the ciphertext and starts decrypting it with a cipher keyed from the key check
  // (the stream's whole length, as DecryptStream would).
  tDecryptingMemoryStream(std::string_view keyCheck, std::vector<std::uint8_t> ciphertext);
  ~tDecryptingMemoryStream() override;
  tDecryptingMemoryStream(const tDecryptingMemoryStream&) = delete;
  tDecryptingMemoryStream& operator=(const tDecryptingMemoryStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void*, std::size_t) override { return 0; }  // only for reading
  std::int64_t Seek(std::int64_t offset, tSeekOrigin origin) override {
    return view_.Seek(offset, origin);
  }
  std::int64_t Size() override { return view_.Size(); }
  // The first `count` bytes of plain text (fewer when the stream is shorter), once they
  // are decrypted.
  std::span<const std::uint8_t> Plain(std::size_t count);
  // All of it.
  std::string_view PlainText();

 private:
  void WaitFor(std::size_t end);

  std::vector<std::uint8_t> bytes_;
  ACS_TACCustomMemoryStream view_;  // the position over bytes_
  std::unique_ptr<tChainCipher> cipher_;
  std::atomic<std::size_t> ready_ = 0;  // the bytes decrypted so far
  std::atomic<bool> stop_ = false;
  std::thread decryption_;
};

}  // namespace qb
