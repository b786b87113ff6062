#pragma once
// A small tmpfs mounted on a folder of a test, which the test can fill up: a full disk, as
// a data folder or a restore target meets it. Mounting needs root (the tests run as root).

#include <string>

namespace qb::test {

class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, const std::string& size = "512k");
  // Unmounts (lazily, so that open files do not keep it).
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  // Takes every free byte with a file "filler".
  void Fill() const;
  // Removes it again.
  void Free() const;
  // Mounts it again read-only (a data folder on a disk the system made read-only); false
  // when that fails.
  bool MakeReadOnly() const;

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace qb::test
