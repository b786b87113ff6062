/*
 * Implements the record primitives on top of three raw virtual calls: Read, Write and Seek. All
 * reads pass through ReadBuffer and all writes through WriteBuffer, which apply the scrambling.
 * Because Key advances with every byte, a reader must take exactly the same records in the same
 * order as the writer. The header itself is written and read plain, and WriteHeader and ReadHeader
 * set Key and Scrambled so that every record after a flagged header is scrambled. Lengths are
 * checked against Remaining where the stream can tell, so damaged lengths fail early.
 */
#include "model/record_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <limits>
#include <random>

namespace qb {
namespace {

// Strings from streams of unknown size are read in pieces of this size.
constexpr std::size_t kPieceSize = 64 * 1024;

// The tags of the older header form and the version each one stands for.
struct tOldVersionTag {
  std::array<std::uint8_t, 8> tag;
  std::int32_t version;
};

// The seven characters fill bytes 0 to 6 and byte 7 is always zero, so each tag compares as eight
// bytes against what ReadHeader reads.
constexpr std::array<std::uint8_t, 8> Tag(const char (&text)[8]) {
  std::array<std::uint8_t, 8> tag{};
  for (std::size_t i = 0; i < 7; ++i)
    tag[i] = static_cast<std::uint8_t>(text[i]);
  tag[7] = 0;
  return tag;
}

constexpr tOldVersionTag kOldVersionTags[] = {
    {Tag("KTJ10  "), 10},
    {Tag("KTJ20a "), 11},
    {Tag("KTJ30c "), 13},
    {Tag("TK9510a"), 20},
};

std::uint8_t SystemRandomByte() {
  // One engine per thread, seeded once from std::random_device on first use.
  thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(engine));
}

}  // namespace

std::int64_t ACS_TACStream::Position() {
  return Seek(0, tSeekOrigin::Current);
}

std::int64_t ACS_TACStream::Size() {
  // The position is restored after measuring. A stream that cannot report its position gives -1
  // and is not moved.
  const std::int64_t position = Seek(0, tSeekOrigin::Current);
  if (position < 0) return -1;
  const std::int64_t end = Seek(0, tSeekOrigin::End);
  Seek(position, tSeekOrigin::Begin);
  return end;
}

std::int64_t ACS_TACStream::Remaining() {
  const std::int64_t position = Position();
  if (position < 0) return -1;
  const std::int64_t size = Size();
  if (size < 0) return -1;
  // A position past the end counts as nothing left, not as a negative count.
  return size > position ? size - position : 0;
}

void ACS_TACStream::CheckRemaining(std::int64_t count) {
  if (count < 0) throw EReadError();
  const std::int64_t remaining = Remaining();
  // An unknown remaining count (-1) lets every request through.
  if (remaining >= 0 && remaining < count) throw EReadError();
}

void ACS_TACStream::ReadExact(std::span<std::uint8_t> data) {
  // Empty spans never reach Read or Write, so zero-length records make no call.
  if (data.empty()) return;
  if (Read(data.data(), data.size()) != data.size()) throw EReadError();
}

void ACS_TACStream::WriteExact(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  if (Write(data.data(), data.size()) != data.size()) throw EWriteError();
}

void ACS_TACStream::ReadBuffer(std::span<std::uint8_t> data) {
  ReadExact(data);
  if (!Scrambled) return;
  // Unscrambling runs after the raw read, one byte and one key step at a time, in the same order
  // as WriteBuffer.
  for (std::uint8_t& byte : data) {
    byte ^= Key;
    Key = NextKey(Key);
  }
}

void ACS_TACStream::WriteBuffer(std::span<const std::uint8_t> data) {
  if (!Scrambled) {
    WriteExact(data);
    return;
  }
  // The caller's bytes are const, so they are scrambled into a 4096-byte scratch buffer and
  // written chunk by chunk. Longer data is split into several writes.
  std::array<std::uint8_t, 4096> scratch;
  while (!data.empty()) {
    const std::size_t n = std::min(data.size(), scratch.size());
    for (std::size_t i = 0; i < n; ++i) {
      scratch[i] = data[i] ^ Key;
      Key = NextKey(Key);
    }
    WriteExact(std::span<const std::uint8_t>(scratch.data(), n));
    data = data.subspan(n);
  }
}

std::int32_t ACS_TACStream::ReadInteger() {
  std::uint8_t bytes[4];
  ReadBuffer(bytes);
  // Example: the bytes 01 02 00 00 give 0x0201, which is 513; FF FF FF FF gives -1 through the
  // final cast.
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return static_cast<std::int32_t>(value);
}

void ACS_TACStream::WriteInteger(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
      static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  WriteBuffer(bytes);
}

bool ACS_TACStream::ReadBoolean() {
  return ReadByte() == 1;
}

void ACS_TACStream::WriteBoolean(bool value) {
  WriteByte(value ? 1 : 0);
}

std::uint8_t ACS_TACStream::ReadByte() {
  std::uint8_t byte = 0;
  ReadBuffer(std::span<std::uint8_t>(&byte, 1));
  return byte;
}

void ACS_TACStream::WriteByte(std::uint8_t value) {
  WriteBuffer(std::span<const std::uint8_t>(&value, 1));
}

double ACS_TACStream::ReadDouble() {
  std::uint8_t bytes[8];
  ReadBuffer(bytes);
  std::uint64_t bits = 0;
  // The loop walks from byte 7 down, so byte 0 ends up lowest, which is the little-endian order
  // WriteDouble produces.
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | bytes[i];
  return std::bit_cast<double>(bits);
}

void ACS_TACStream::WriteDouble(double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::uint8_t bytes[8];
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(bits);
    bits >>= 8;
  }
  WriteBuffer(bytes);
}

std::string ACS_TACStream::ReadString() {
  const std::uint8_t prefix = ReadByte();
  std::int64_t length = 0;
  if (prefix == kShortStringPrefix) {
    length = ReadByte();
  } else if (prefix == kLongStringPrefix) {
    length = ReadInteger();
  } else {
    // Only the prefix byte has been consumed, so the next read starts right after it.
    return std::string();
  }
  // A damaged stream must not make us allocate what it claims: the length is checked
  // against the bytes that remain, and where that is unknown the text grows piece by piece.
  if (length < 0) throw EReadError();
  std::string text;
  // With a known size, a length beyond the remaining bytes fails before any allocation. On a
  // stream of unknown size, such as a pipe, the loop grows the text in 64 KiB pieces, so a bogus
  // length fails at the first short read. Example: 200000 bytes are read as 65536, 65536, 65536
  // and 3392.
  if (const std::int64_t remaining = Remaining(); remaining >= 0) {
    if (remaining < length) throw EReadError();
    text.reserve(static_cast<std::size_t>(length));
  }
  while (length > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(length, kPieceSize));
    const std::size_t old = text.size();
    text.resize(old + n);
    ReadBuffer(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()) + old, n));
    length -= static_cast<std::int64_t>(n);
  }
  return text;
}

void ACS_TACStream::WriteString(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EWriteError();
  // Lengths 0 to 255 use the short prefix with one length byte; lengths of 256 and more use the
  // long prefix with a four-byte length.
  if (text.size() <= 255) {
    WriteByte(kShortStringPrefix);
    WriteByte(static_cast<std::uint8_t>(text.size()));
  } else {
    WriteByte(kLongStringPrefix);
    WriteInteger(static_cast<std::int32_t>(text.size()));
  }
  WriteBuffer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()));
}

std::uint8_t ACS_TACStream::DrawRandomByte() {
  return RandomSource ? RandomSource() : SystemRandomByte();
}

void ACS_TACStream::PutKeyIntoBlock(std::uint8_t key,
                                    std::span<std::uint8_t, kKeyBlockSize> block) {
  // Each key bit i is copied into bit i of its block byte, and the other bits of that byte keep
  // their filler value, so KeyFromBlock recovers the key from the same bit positions.
  for (unsigned bit = 0; bit < 8; ++bit) {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    std::uint8_t& target = block[kKeyBitByte[bit]];
    target = static_cast<std::uint8_t>((target & ~mask) | (key & mask));
  }
}

std::uint8_t ACS_TACStream::KeyFromBlock(std::span<const std::uint8_t, kKeyBlockSize> block) {
  std::uint8_t key = 0;
  for (unsigned bit = 0; bit < 8; ++bit)
    key |= static_cast<std::uint8_t>(block[kKeyBitByte[bit]] & (1u << bit));
  return key;
}

void ACS_TACStream::WriteHeader() {
  const bool scrambled = Scrambled;
  // Scrambling is switched off so that the magic, the fields, the flag and the key block are
  // written plain. It is switched on again only after the block, with the new key.
  Scrambled = false;
  WriteBuffer(kMagic);
  WriteInteger(FileType);
  WriteInteger(Version);
  WriteInteger(SubVersion);
  WriteBoolean(scrambled);
  if (!scrambled) return;
  std::array<std::uint8_t, kKeyBlockSize> block;
  // The key is drawn before the filler bytes, and PutKeyIntoBlock then overwrites only the key
  // bits among the random filler.
  const std::uint8_t key = DrawRandomByte();
  for (std::uint8_t& byte : block)
    byte = DrawRandomByte();
  PutKeyIntoBlock(key, block);
  WriteBuffer(block);
  Key = key;
  Scrambled = true;
}

void ACS_TACStream::ReadHeader() {
  FileType = 0;
  Version = 0;
  SubVersion = 0;
  Scrambled = false;
  std::array<std::uint8_t, 8> start;
  ReadBuffer(start);
  // The current form is the magic, three integers, the flag and, when the flag is set, the key
  // block. Scrambled is set last, so the block itself is read plain.
  if (std::equal(start.begin(), start.end(), std::begin(kMagic))) {
    FileType = ReadInteger();
    Version = ReadInteger();
    SubVersion = ReadInteger();
    if (ReadBoolean()) {
      std::array<std::uint8_t, kKeyBlockSize> block;
      ReadBuffer(block);
      Key = KeyFromBlock(block);
      Scrambled = true;
    }
    return;
  }
  // The older header form: an optional type mark, then a version tag; never scrambled.
  if (std::equal(start.begin(), start.end(), std::begin(kOldType12Mark))) FileType = 12;
  std::array<std::uint8_t, 8> tag;
  ReadBuffer(tag);
  for (const tOldVersionTag& known : kOldVersionTags) {
    if (tag == known.tag) {
      Version = known.version;
      break;
    }
  }
}

std::string ACS_TACStream::VersionText() const {
  char text[32];
  // Example: 1320 gives "13.20" and 20 gives "0.20".
  std::snprintf(text, sizeof text, "%d.%02d", Version / 100, Version % 100);
  return text;
}

}  // namespace qb
