#pragma once
// What the harnesses share: a scratch folder for readers that take a file name, the key
// check of every encrypted input, and the encryption the readers undo.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qb::fuzz {

// The key check under which encrypted inputs are made (the MD5 of "fuzz").
inline constexpr const char* kKeyCheck = "887175E515CD3B479F6AE6FB1A76138E";

// A file of the harness's scratch folder ($TMPDIR or /tmp, one folder per process).
std::string ScratchFile(const std::string& name);
// Writes the bytes to the file (replacing it); aborts when it cannot, since the harness
// would otherwise test nothing.
void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);
// The bytes encrypted with the object cipher under kKeyCheck.
std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> plain);

// Takes bytes from the front of the input: the next byte (0 when none is left), or the
// rest.
class tInput {
 public:
  tInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::span<const std::uint8_t> Rest() const { return {data_ + at_, size_ - at_}; }
  std::string RestText() const {
    return std::string(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
  }
  bool Empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace qb::fuzz
