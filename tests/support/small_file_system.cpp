/*
 * Mounts a tmpfs of the given size over a folder. Fill takes all its free space with one file,
 * Free deletes that file, MakeReadOnly remounts it read-only, and the destructor detaches the
 * mount. A failed mount only leaves mounted_ false; MakeReadOnly and the destructor check it.
 */
#include "support/small_file_system.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <fstream>

#include "platform/file_system.h"

namespace qb::test {

SmallFileSystem::SmallFileSystem(const std::string& folder, const std::string& size)
    : folder_(folder) {
  // For example, size "512k" gives "size=512k,mode=0755".
  const std::string options = "size=" + size + ",mode=0755";
  mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallFileSystem::Fill() const {
  struct statvfs fs {};
  if (statvfs(folder_.c_str(), &fs) != 0) return;
  std::ofstream out(folder_ + "/filler", std::ios::binary);
  const std::string block(4096, 'f');
  // The loop writes one block more than the free space holds (<=), so the last write runs into the
  // full disk and no byte stays free. With 8192 bytes free, it tries three blocks.
  for (std::uint64_t i = 0; i <= fs.f_bavail * fs.f_frsize / block.size(); ++i)
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void SmallFileSystem::Free() const {
  DeleteFileAt(folder_ + "/filler");
}

bool SmallFileSystem::MakeReadOnly() const {
  return mounted_ && mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace qb::test
