#include "platform/folder_stat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace qb {
namespace {

// Below this many files the helper's start costs more than it saves.
constexpr std::size_t kHelpFrom = 16;
// How many announced files Get looks past for the one asked for.
constexpr std::size_t kPassedOver = 8;

std::string_view FolderOf(std::string_view path, std::size_t slash) {
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

tFolderStat::~tFolderStat() {
  if (helper_.joinable()) {
    Withdraw();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    helper_.join();
  }
  if (folderFd_ >= 0) close(folderFd_);
}

bool tFolderStat::OpenFolder(std::string_view folder) {
  if (folderFd_ >= 0 && folder == folder_) return true;
  Withdraw();
  slotCount_ = 0;
  if (folderFd_ >= 0) close(folderFd_);
  folder_ = std::string(folder);
  folderFd_ = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return folderFd_ >= 0;
}

std::optional<tFileInfo> tFolderStat::LookUp(const char* name) const {
  struct stat st {};
  if (fstatat(folderFd_, name, &st, 0) != 0) return std::nullopt;
  return FileInfoOfStat(st);
}

void tFolderStat::Withdraw() {
  if (!helper_.joinable()) return;
  withdrawn_ = true;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !work_; });
  withdrawn_ = false;
}

void tFolderStat::Expect(std::span<const std::string> paths) {
  Withdraw();
  slotCount_ = 0;
  next_ = 0;
  if (paths.size() < kHelpFrom) return;
  // The folder as Get will see it in the names.
  const std::size_t firstSlash = paths.front().rfind('/');
  if (firstSlash == std::string::npos || !OpenFolder(FolderOf(paths.front(), firstSlash))) return;
  slots_ = std::make_unique<tSlot[]>(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::size_t slash = paths[i].rfind('/');
    if (slash == std::string::npos || FolderOf(paths[i], slash) != folder_) return;
    slots_[i].name = paths[i].substr(slash + 1);
  }
  slotCount_ = paths.size();
  if (!helper_.joinable()) {
    try {
      helper_ = std::thread([this] { Help(); });
    } catch (const std::system_error&) {
      return;  // without a thread to spare, the caller looks every file up itself
    }
  }
  {
    std::lock_guard lock(mutex_);
    work_ = true;
  }
  changed_.notify_all();
}

void tFolderStat::Help() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return work_ || stopping_; });
    if (stopping_) return;
    lock.unlock();
    // From the last file backwards, until the caller's files are reached or the announced
    // files are withdrawn.
    for (std::size_t i = slotCount_; i-- > 0 && !withdrawn_;) {
      int free = 0;
      if (!slots_[i].state.compare_exchange_strong(free, 1)) break;
      slots_[i].info = LookUp(slots_[i].name.c_str());
      slots_[i].state.store(2, std::memory_order_release);
    }
    lock.lock();
    work_ = false;
    changed_.notify_all();
  }
}

std::optional<tFileInfo> tFolderStat::Get(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return GetFileInfo(path);
  if (!OpenFolder(FolderOf(path, slash))) return GetFileInfo(path);
  const char* name = path.c_str() + slash + 1;
  // The caller may pass over a few announced files (a rule that is switched off).
  std::size_t at = next_;
  while (at < slotCount_ && at < next_ + kPassedOver && slots_[at].name != name)
    ++at;
  if (at < slotCount_ && slots_[at].name == name) {
    next_ = at + 1;
    tSlot& slot = slots_[at];
    int free = 0;
    if (slot.state.compare_exchange_strong(free, 1)) return LookUp(name);
    // The helper has it: one system call at most.
    while (slot.state.load(std::memory_order_acquire) != 2)
      std::this_thread::yield();
    return slot.info;
  }
  return LookUp(name);
}

}  // namespace qb
