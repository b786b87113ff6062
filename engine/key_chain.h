#pragma once
// The key chain: from the key word the user types to the key check the account keeps, and
// from the key check to the key of the object cipher (engine/chain_cipher.h).
//
//   key word --MD5, 32 upper-case hex digits--> key check --RIPEMD-256--> cipher key (32 bytes)
//
// The key word itself is never stored; the account keeps the key check, and every object
// and the index are encrypted under the key derived from it. Local copies of the key word,
// the key check and the cipher key are wiped after use (OverwriteWithFiller, EraseKey,
// tErasingString, tCipherKey).
//
// Also here: the MD5 of a file or a memory block as base64, the content check the program
// compares with the server's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qb {

// The cipher key: the 32 bytes of the RIPEMD-256 digest of the key check. Its bytes are
// wiped when it goes.
struct tCipherKey {
  static constexpr std::size_t kSize = 32;
  std::array<std::uint8_t, kSize> bytes{};

  ~tCipherKey();
  std::span<const std::uint8_t, kSize> Span() const { return bytes; }
};

// The key check of a key word: the MD5 digest of the key word's bytes as 32 upper-case
// hexadecimal digits (first byte first, high nibble first). Blanks and control characters
// (bytes up to 0x20) at either end are trimmed first; everything else counts exactly, so
// key words that differ only in letter case give different key checks.
std::string KeyCheckFromKeyWord(std::string_view keyWord);

// The cipher key of a key check: RIPEMD-256 over the key check's characters taken as single
// bytes (no terminator).
tCipherKey CipherKeyFromKeyCheck(std::string_view keyCheck);

// The MD5 digest as base64 (standard alphabet with "=" padding): always 24 characters
// ending in "==".
std::string Md5Base64(std::span<const std::uint8_t> data);
// The same for a file's content, read in pieces of 16384 bytes. Nothing when the file
// cannot be opened or read to its end.
std::optional<std::string> Md5Base64OfFile(const std::string& path);

// The same for bytes that arrive in pieces: the digest of all pieces in order.
class tMd5Base64 {
 public:
  tMd5Base64();
  ~tMd5Base64();
  tMd5Base64(const tMd5Base64&) = delete;
  tMd5Base64& operator=(const tMd5Base64&) = delete;

  void Update(std::span<const std::uint8_t> data);
  // The digest of everything passed so far; the object starts afresh afterwards.
  std::string Final();

 private:
  struct tState;
  std::unique_ptr<tState> state_;
};

// ---- wiping key copies ----

// Sets the bytes to zero in a way the compiler cannot leave out.
void SecureZero(void* data, std::size_t size);

// Zeroes every byte the string holds (its whole capacity) and leaves it empty.
void EraseKey(std::string& key);

// The filler that takes the place of a used key copy: 42 characters.
inline constexpr std::string_view kKeyFiller = "******************************************";
static_assert(kKeyFiller.size() == 42);

// Zeroes the old content (as EraseKey) and puts the 42 filler characters in its place.
void OverwriteWithFiller(std::string& key);

// A string that holds a key copy and erases it when it goes (EraseKey). Copies are not
// possible; a move takes the content and erases what the source still held. The string
// given to the constructor is moved in; a caller's copy stays the caller's to erase.
class tErasingString {
 public:
  tErasingString() = default;
  explicit tErasingString(std::string text) : text_(std::move(text)) {}
  ~tErasingString() { EraseKey(text_); }
  tErasingString(const tErasingString&) = delete;
  tErasingString& operator=(const tErasingString&) = delete;
  tErasingString(tErasingString&& other) noexcept;
  tErasingString& operator=(tErasingString&& other) noexcept;

  const std::string& Get() const { return text_; }
  std::string& Get() { return text_; }

 private:
  std::string text_;
};

}  // namespace qb
