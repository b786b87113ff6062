#pragma once
// Record streams in memory: over a block the caller owns (read-only), and over a growable
// block owned by the stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_stream.h"

namespace qb {

// Reads from a block of memory that stays the caller's and must outlive the stream.
// Writing is not possible (no bytes are taken). The position may be set past the end;
// reads there give no bytes.
class ACS_TACCustomMemoryStream : public ACS_TACStream {
 public:
  ACS_TACCustomMemoryStream() = default;
  explicit ACS_TACCustomMemoryStream(std::span<const std::uint8_t> memory) : memory_(memory) {}

  // The bytes of the stream (Size() of them).
  std::span<const std::uint8_t> Memory() const { return memory_; }
  // The same bytes as characters, as files take them.
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(memory_.data()), memory_.size()};
  }

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, tSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(memory_.size()); }

 protected:
  std::span<const std::uint8_t> memory_;
  std::int64_t position_ = 0;
};

// A growable block owned by the stream. Its capacity is kept at the size rounded up to a
// multiple of kCapacityStep; writing past the end grows the size (a gap left by seeking
// past the end reads as zeros). Reads never go past the size.
class ACS_TACMemoryStream : public ACS_TACCustomMemoryStream {
 public:
  static constexpr std::size_t kCapacityStep = 16384;

  ACS_TACMemoryStream() = default;

  std::size_t Write(const void* buffer, std::size_t count) override;

  // Sets the size; new bytes are zero. A position beyond the new size moves to its end.
  void SetSize(std::size_t size);
  std::size_t Capacity() const { return storage_.size(); }
  // Makes room for `size` bytes at once, so that writing up to them moves nothing.
  void Reserve(std::size_t size) { storage_.reserve(size); }
  // Empties the stream and releases the block.
  void Clear();

  // Replaces the content with the whole file (position 0), or writes the content to a new
  // or truncated file. Failures raise EFCreateError, EReadError or EWriteError.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

 private:
  // Grows or shrinks the block to `size` rounded up to the step.
  void SetCapacity(std::size_t size);
  void UpdateMemory(std::size_t size) { memory_ = std::span(storage_.data(), size); }

  // storage_.size() is the capacity; the first memory_.size() bytes are the content.
  std::vector<std::uint8_t> storage_;
};

}  // namespace qb
