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

 private:
  int fd_ = -1;
};

}  // namespace qb
