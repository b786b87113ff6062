#pragma once
// Record streams on operating-system files: over a file descriptor the caller owns, and
// over a file opened by name.

#include <cstdint>
#include <string>
#include <utility>

#include "model/record_stream.h"

namespace qb {

// A file that cannot be created or opened. The message names the file.
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& message, std::string fileName)
      : EStreamError(message), fileName_(std::move(fileName)) {}
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

// A stream over a file descriptor that stays the caller's: it is not closed here.
// Reads, writes and seeks go straight to the descriptor; a failed read or write counts as
// no bytes transferred.
class ACS_TACHandleStream : public ACS_TACStream {
 public:
  explicit ACS_TACHandleStream(int handle) : handle_(handle) {}

  int Handle() const { return handle_; }

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, tSeekOrigin origin) override;

 protected:
  int handle_;
};

// Open modes of ACS_TACFileStream.
constexpr std::uint16_t kFileCreate = 0xFFFF;  // create, or truncate an existing file
// Otherwise: access in the low two bits ...
constexpr std::uint16_t kFileOpenRead = 0x00;
constexpr std::uint16_t kFileOpenWrite = 0x01;
constexpr std::uint16_t kFileOpenReadWrite = 0x02;
// ... combined with one sharing mode, kept as an advisory lock for as long as the stream
// is open. Exclusive and deny-read take an exclusive lock, deny-write a shared one.
constexpr std::uint16_t kFileShareExclusive = 0x10;
constexpr std::uint16_t kFileShareDenyWrite = 0x20;
constexpr std::uint16_t kFileShareDenyRead = 0x30;
constexpr std::uint16_t kFileShareDenyNone = 0x40;

// A stream over a file opened by name; the descriptor is closed with the stream.
// A file that cannot be opened with the mode (missing, no permission, its lock held by
// another) raises EFCreateError: "Datei <name> kann nicht erstellt werden" for
// kFileCreate, "Datei <name> kann nicht geöffnet werden" otherwise.
// New files get mode 0600: they may hold account data.
class ACS_TACFileStream : public ACS_TACHandleStream {
 public:
  ACS_TACFileStream(const std::string& fileName, std::uint16_t mode);
  ~ACS_TACFileStream() override;

  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

}  // namespace qb
