/*
 * Derives a key check from a key word and a cipher key from a key check, and gives base64 MD5
 * digests of memory blocks, files and streamed pieces. Md5Base64OfFile feeds a tMd5Base64 piece by
 * piece; its MD5 object is held behind a pointer to hidden state. Every wipe goes through
 * SecureZero: the cipher key's destructor, the derived digest, EraseKey, OverwriteWithFiller and
 * the moves of tErasingString.
 */
#include "engine/key_chain.h"
#include "platform/base64.h"
#include "platform/text.h"

// Crypto++ declares MD5 in its Weak namespace only when this macro is defined before md5.h is
// included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace qb {
namespace {

// Size of the stack buffer each file read fills, so a file of any length needs only this much
// memory.
constexpr std::size_t kFilePiece = 16384;

const std::uint8_t* BytesOf(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

tCipherKey::~tCipherKey() {
  SecureZero(bytes.data(), bytes.size());
}

std::string KeyCheckFromKeyWord(std::string_view keyWord) {
  const std::string_view trimmed = Trim(keyWord);
  std::array<std::uint8_t, CryptoPP::Weak::MD5::DIGESTSIZE> digest{};
  // Only the trimmed bytes are hashed, so surrounding blanks do not change the key check.
  CryptoPP::Weak::MD5().CalculateDigest(digest.data(), BytesOf(trimmed), trimmed.size());
  std::string check;
  // Two hex digits per byte: the 16-byte digest gives 32 characters.
  check.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest)
    AppendHexByte(check, byte);
  // The digest leads straight to the key check, so its copy on the stack is wiped before
  // returning.
  SecureZero(digest.data(), digest.size());
  return check;
}

tCipherKey CipherKeyFromKeyCheck(std::string_view keyCheck) {
  // The digest is written directly into `bytes`, so both must have the same size.
  static_assert(CryptoPP::RIPEMD256::DIGESTSIZE == tCipherKey::kSize);
  tCipherKey key;
  CryptoPP::RIPEMD256().CalculateDigest(key.bytes.data(), BytesOf(keyCheck), keyCheck.size());
  return key;
}

std::string Md5Base64(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, CryptoPP::Weak::MD5::DIGESTSIZE> digest{};
  CryptoPP::Weak::MD5().CalculateDigest(digest.data(), data.data(), data.size());
  return Base64(std::span<const std::uint8_t>(digest));
}

std::optional<std::string> Md5Base64OfFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  tMd5Base64 md5;
  std::array<std::uint8_t, kFilePiece> piece;
  bool failed = false;
  for (;;) {
    const ssize_t got = read(fd, piece.data(), piece.size());
    // A read cut short by a signal is retried, not counted as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    // Zero marks the end of the file; an error also leaves the loop, so the descriptor is closed
    // in both cases.
    if (got <= 0) break;
    md5.Update(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(got)));
  }
  close(fd);
  if (failed) return std::nullopt;
  return md5.Final();
}

struct tMd5Base64::tState {
  CryptoPP::Weak::MD5 md5;
};

tMd5Base64::tMd5Base64() : state_(std::make_unique<tState>()) {}
tMd5Base64::~tMd5Base64() = default;

void tMd5Base64::Update(std::span<const std::uint8_t> data) {
  state_->md5.Update(data.data(), data.size());
}

std::string tMd5Base64::Final() {
  std::array<std::uint8_t, CryptoPP::Weak::MD5::DIGESTSIZE> digest{};
  state_->md5.Final(digest.data());
  return Base64(std::span<const std::uint8_t>(digest));
}

// ---- wiping key copies ----

void SecureZero(void* data, std::size_t size) {
  if (size > 0) explicit_bzero(data, size);
}

void EraseKey(std::string& key) {
  // Bytes between the size and the capacity may still hold an earlier, longer content.
  key.resize(key.capacity());
  SecureZero(key.data(), key.size());
  key.clear();
}

void OverwriteWithFiller(std::string& key) {
  EraseKey(key);
  // EraseKey leaves an empty string with its old capacity, and the filler is then written in.
  key.assign(kKeyFiller);
}

// A moved string may keep its old bytes in its own small buffer; they are wiped there.
tErasingString::tErasingString(tErasingString&& other) noexcept : text_(std::move(other.text_)) {
  EraseKey(other.text_);
}

tErasingString& tErasingString::operator=(tErasingString&& other) noexcept {
  // Without this check, a self-move would wipe the content before moving it into itself.
  if (this != &other) {
    // The destination's old key is wiped first, since the move would otherwise drop that buffer
    // with its bytes intact.
    EraseKey(text_);
    text_ = std::move(other.text_);
    EraseKey(other.text_);
  }
  return *this;
}

}  // namespace qb
