/*
 * Holds an exclusive non-blocking flock on ".quillbank.lock" while the object keeps the descriptor
 * open; the file itself is never removed.
 */
#include "platform/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace qb {

tDataDirectoryLock::~tDataDirectoryLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

bool tDataDirectoryLock::Acquire(const std::string& directory) {
  if (fd_ >= 0) return true;
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += ".quillbank.lock";
  error_ = 0;
  // O_CLOEXEC keeps the descriptor, and so the lock, out of programs started by exec.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  // Any flock failure leaves error_ at 0, which Error() reports as another holder.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

}  // namespace qb
