#pragma once
// Facts of files asked for folder by folder, as a walk finds them. The folder of the last
// file stays open, and a further file of the same folder is looked up in it instead of
// along its whole path. A walk may announce the files it is going to ask for (Expect):
// from a few on, a helper thread takes their facts from the last one backwards while the
// caller takes them from the first one on, so that both cores share the system calls of a
// large folder.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace qb {

class tFolderStat {
 public:
  tFolderStat() = default;
  ~tFolderStat();
  tFolderStat(const tFolderStat&) = delete;
  tFolderStat& operator=(const tFolderStat&) = delete;

  // The files of one folder (full paths, in the order they will be asked for) that Get will
  // be asked for next. Forgets the files of the previous announcement; an announcement of
  // files from several folders is ignored.
  void Expect(std::span<const std::string> paths);
  // The facts of a file (links followed); nothing when it does not exist. Any path may be
  // asked for, announced or not.
  std::optional<tFileInfo> Get(const std::string& path);

 private:
  // One announced file. `state`: 0 nobody took it, 1 being looked up, 2 looked up by the
  // helper (`info` holds the answer).
  struct tSlot {
    std::string name;
    std::atomic<int> state = 0;
    std::optional<tFileInfo> info;
  };

  bool OpenFolder(std::string_view folder);
  std::optional<tFileInfo> LookUp(const char* name) const;
  // Lets the helper leave the announced files and waits until it has.
  void Withdraw();
  void Help();

  std::string folder_;
  int folderFd_ = -1;

  std::unique_ptr<tSlot[]> slots_;
  std::size_t slotCount_ = 0;
  std::size_t next_ = 0;  // the slot the caller is expected to ask for next

  std::mutex mutex_;
  std::condition_variable changed_;
  bool work_ = false;      // the helper has slots to take (guarded by mutex_)
  bool stopping_ = false;  // the helper ends (guarded by mutex_)
  std::atomic<bool> withdrawn_ = false;
  std::thread helper_;
};

}  // namespace qb
