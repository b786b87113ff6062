/*
 * Opens files by name, turning a mode word into open flags and a non-blocking advisory flock, and
 * moves bytes between memory and a descriptor. OpenFile checks the mode bits, takes the access
 * flags from AccessFlags and the lock from LockFor, opens with retries on EINTR, then takes the
 * lock. ACS_TACFileStream hands OpenFile's result to the handle stream, throws EFCreateError when
 * it is negative and closes the descriptor when destroyed. Read and Write loop over pieces of at
 * most kMaxTransfer until the count is reached or a call gives no bytes.
 */
#include "model/record_stream_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qb {
namespace {

// Largest piece handed to one read or write call.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// The open flags of a mode other than kFileCreate; -1 for a mode we cannot honour.
int AccessFlags(std::uint16_t mode) {
  // Only the low two bits count; the value 3 matches no case and gives -1.
  switch (mode & 0x03) {
    case kFileOpenRead:
      return O_RDONLY;
    case kFileOpenWrite:
      return O_WRONLY;
    case kFileOpenReadWrite:
      return O_RDWR;
    default:
      return -1;
  }
}

// The advisory lock that stands for the sharing bits: 0 for none, -1 for an unknown mode.
int LockFor(std::uint16_t mode) {
  // An unknown sharing value such as 0x50 gives -1.
  switch (mode & 0xF0) {
    case 0:
    case kFileShareDenyNone:
      return 0;
    case kFileShareExclusive:
    case kFileShareDenyRead:
      return LOCK_EX;
    case kFileShareDenyWrite:
      return LOCK_SH;
    default:
      return -1;
  }
}

int OpenRetrying(const std::string& fileName, int flags) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec; the 0600 permission only
    // takes effect with O_CREAT.
    fd = open(fileName.c_str(), flags | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenFile(const std::string& fileName, std::uint16_t mode) {
  // kFileCreate has every bit set, so it must be tested before the bit checks below; it takes no
  // lock.
  if (mode == kFileCreate) return OpenRetrying(fileName, O_RDWR | O_CREAT | O_TRUNC);
  // Bits 2, 3 and 8 to 15 are not part of any mode, so 0x0104, for example, gives -1.
  if ((mode & ~0xF3) != 0) return -1;
  const int access = AccessFlags(mode);
  const int lock = LockFor(mode);
  if (access < 0 || lock < 0) return -1;
  const int fd = OpenRetrying(fileName, access);
  // A lock of 0 (no sharing bits, or deny-none) keeps the descriptor unlocked.
  if (fd < 0 || lock == 0) return fd;
  int locked;
  do {
    // With LOCK_NB a lock held by another process fails at once instead of waiting; only an
    // interrupted call is retried.
    locked = flock(fd, lock | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // The descriptor is closed here because the constructor will throw and never own it.
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::size_t ACS_TACHandleStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // A count of 3 GiB takes at least three calls, since each is capped at 1 GiB.
    const ssize_t n = ::read(handle_, out + done, std::min(count - done, kMaxTransfer));
    if (n < 0 && errno == EINTR) continue;
    // Zero (end of file) or an error other than EINTR ends the loop, so the caller sees a short
    // count.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t ACS_TACHandleStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle_, in + done, std::min(count - done, kMaxTransfer));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes ends the loop rather than spinning.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t ACS_TACHandleStream::Seek(std::int64_t offset, tSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == tSeekOrigin::Current) whence = SEEK_CUR;
  if (origin == tSeekOrigin::End) whence = SEEK_END;
  const off_t result = lseek(handle_, static_cast<off_t>(offset), whence);
  // Any lseek failure becomes -1.
  return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

ACS_TACFileStream::ACS_TACFileStream(const std::string& fileName, std::uint16_t mode)
    : ACS_TACHandleStream(OpenFile(fileName, mode)), fileName_(fileName) {
  if (handle_ < 0) {
    const char* what =
        mode == kFileCreate ? " kann nicht erstellt werden" : " kann nicht geöffnet werden";
    throw EFCreateError("Datei " + fileName + what, fileName);
  }
}

ACS_TACFileStream::~ACS_TACFileStream() {
  // The constructor throws before completing when the open fails, so this only runs with a
  // descriptor that OpenFile returned.
  if (handle_ >= 0) close(handle_);
}

}  // namespace qb
