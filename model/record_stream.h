#pragma once
// The record stream: every file the program keeps for itself (index, account file) is a
// sequence of primitive records (integers, booleans, bytes, doubles, strings, raw blocks)
// on a byte stream, optionally behind a file header and optionally scrambled.
// The byte layout is described in docs/formats.md, section "Record stream".
//
// ACS_TACStream is the abstract byte stream with the record primitives on top; the
// concrete streams live in model/record_stream_file.h (file descriptors, files by name)
// and model/record_stream_memory.h (memory blocks).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qb {

// The common base of all stream failures; callers that treat a damaged file as
// unreadable catch this one.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fewer bytes could be read than a record needs, or a record is malformed.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream-Read-Fehler") {}
};

// Fewer bytes could be written than were given, or a record cannot be stored.
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream-Write-Fehler") {}
};

enum class tSeekOrigin : std::uint8_t { Begin, Current, End };

class ACS_TACStream {
 public:
  // The eight bytes every current file begins with.
  static constexpr std::uint8_t kMagic[8] = {0x22, 0x0C, 0x40, 0x63, 0xAA, 0xDE, 0x58, 0x7D};
  // The first eight bytes of the older header form that marks file type 12.
  static constexpr std::uint8_t kOldType12Mark[8] = {0xFF, 0xFF, 0x43, 0x37,
                                                     0x5A, 0x04, 0xEA, 0x00};
  // String length prefixes.
  static constexpr std::uint8_t kShortStringPrefix = 0xFA;  // one length byte follows
  static constexpr std::uint8_t kLongStringPrefix = 0x8B;   // a four-byte length follows
  // Size of the key block that follows a header with the scrambling flag set.
  static constexpr std::size_t kKeyBlockSize = 11;

  ACS_TACStream() = default;
  virtual ~ACS_TACStream() = default;
  ACS_TACStream(const ACS_TACStream&) = delete;
  ACS_TACStream& operator=(const ACS_TACStream&) = delete;

  // Header fields. FileType, Version and SubVersion are written and read by the header;
  // while Scrambled is true every byte through ReadBuffer/WriteBuffer is scrambled with Key.
  std::int32_t FileType = 0;
  std::int32_t Version = 0;
  std::int32_t SubVersion = 0;
  bool Scrambled = false;
  std::uint8_t Key = 0;

  // Where WriteHeader draws the key and the filler bytes of the key block: the key first,
  // then the eleven block bytes in order. Empty means a random generator seeded from the
  // system.
  std::function<std::uint8_t()> RandomSource;

  // Raw byte access. Read and Write return the number of bytes transferred (fewer than
  // asked at the end of the data or on failure). Seek returns the new position, or -1
  // when the stream cannot seek there.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, tSeekOrigin origin) = 0;

  // The position; -1 when the stream has none (a pipe).
  std::int64_t Position();
  // The size in bytes; -1 when the stream cannot tell. The default seeks to the end and back.
  virtual std::int64_t Size();
  // Bytes from the position to the end (0 when positioned past the end); -1 when unknown.
  std::int64_t Remaining();
  // Raises EReadError when the stream is known to hold fewer than `count` bytes after the
  // position (or `count` is negative). Streams of unknown size always pass.
  void CheckRemaining(std::int64_t count);

  // Record primitives. A short read raises EReadError, a short write EWriteError.
  void ReadBuffer(std::span<std::uint8_t> data);
  void WriteBuffer(std::span<const std::uint8_t> data);

  std::int32_t ReadInteger();  // four bytes, little-endian
  void WriteInteger(std::int32_t value);

  bool ReadBoolean();  // one byte; only 1 reads as true
  void WriteBoolean(bool value);

  std::uint8_t ReadByte();
  void WriteByte(std::uint8_t value);

  double ReadDouble();  // the eight bytes of the IEEE-754 value, little-endian
  void WriteDouble(double value);

  // Length-prefixed byte strings. Reading an unknown prefix yields "" after consuming
  // only the prefix byte; a negative length or one beyond the end of the stream raises
  // EReadError before anything is allocated. Writing more than INT32_MAX bytes raises
  // EWriteError before anything is written.
  std::string ReadString();
  void WriteString(std::string_view text);

  // The file header (always unscrambled). WriteHeader draws a new Key when Scrambled is
  // set; ReadHeader clears the header fields and fills them from the stream.
  void WriteHeader();
  void ReadHeader();

  // Version as "<Version div 100>.<Version mod 100, two digits>": 101 gives "1.01".
  std::string VersionText() const;

  // The key that follows `key` after each scrambled byte.
  static constexpr std::uint8_t NextKey(std::uint8_t key) {
    return static_cast<std::uint8_t>(((static_cast<int>(key) ^ 491) * 7 + 29) % 256);
  }

  // The key block carries key bit i in bit i of block byte kKeyBitByte[i]; every other bit
  // is filler.
  static constexpr std::size_t kKeyBitByte[8] = {5, 1, 0, 10, 9, 3, 6, 8};
  static void PutKeyIntoBlock(std::uint8_t key, std::span<std::uint8_t, kKeyBlockSize> block);
  static std::uint8_t KeyFromBlock(std::span<const std::uint8_t, kKeyBlockSize> block);

 private:
  std::uint8_t DrawRandomByte();
  void ReadExact(std::span<std::uint8_t> data);
  void WriteExact(std::span<const std::uint8_t> data);
};

}  // namespace qb
