#pragma once
// One process at a time works on a data directory: the desktop program and every command
// that touches the index or the server hold an advisory lock on a lock file in it. The lock
// goes with the object (and with the process).

#include <string>

namespace qb {

class tDataDirectoryLock {
 public:
  tDataDirectoryLock() = default;
  ~tDataDirectoryLock();
  tDataDirectoryLock(const tDataDirectoryLock&) = delete;
  tDataDirectoryLock& operator=(const tDataDirectoryLock&) = delete;

  // Takes the lock of `directory` without waiting; false when another process holds it or
  // the lock file cannot be made.
  bool Acquire(const std::string& directory);
  bool Held() const { return fd_ >= 0; }
  // Why the last Acquire failed: 0 when another process holds the lock, else the error
  // number of making the lock file (a read-only or missing folder).
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace qb
