#include "model/dir_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

namespace qb {
namespace {

constexpr std::uint32_t kBitFileName = 0x001;
constexpr std::uint32_t kBitDirName = 0x002;
constexpr std::uint32_t kBitAttributes = 0x004;
constexpr std::uint32_t kBitSize = 0x008;
constexpr std::uint32_t kBitLastWrite = 0x010;
constexpr std::uint32_t kBitSecurity = 0x100;

constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

std::uint32_t Bit(tDirMonValue value) {
  switch (value) {
    case tDirMonValue::FileName:
      return kBitFileName;
    case tDirMonValue::DirName:
      return kBitDirName;
    case tDirMonValue::Attributes:
      return kBitAttributes;
    case tDirMonValue::Size:
      return kBitSize;
    case tDirMonValue::LastWrite:
      return kBitLastWrite;
    case tDirMonValue::Security:
      return kBitSecurity;
  }
  return 0;
}

std::uint32_t MaskOfBits(std::uint32_t bits) {
  std::uint32_t mask = 0;
  if (bits & (kBitFileName | kBitDirName)) mask |= kNameEvents;
  if (bits & (kBitAttributes | kBitSecurity | kBitLastWrite)) mask |= IN_ATTRIB;
  if (bits & (kBitSize | kBitLastWrite)) mask |= IN_MODIFY;
  return mask;
}

// Whether an event is a change of a kind the filter bits ask for.
bool Counts(std::uint32_t event, std::uint32_t bits) {
  if (event & IN_Q_OVERFLOW) return true;  // changes were lost: say that something changed
  if ((event & kNameEvents) && (bits & ((event & IN_ISDIR) ? kBitDirName : kBitFileName)))
    return true;
  if ((event & IN_ATTRIB) && (bits & (kBitAttributes | kBitSecurity | kBitLastWrite))) return true;
  if ((event & IN_MODIFY) && (bits & (kBitSize | kBitLastWrite))) return true;
  return false;
}

}  // namespace

std::uint32_t DirMonFilterBits(const tDirMonFilter& filter) {
  std::uint32_t bits = 0;
  for (tDirMonValue value : filter)
    bits |= Bit(value);
  return bits;
}

std::uint32_t DirMonInotifyMask(const tDirMonFilter& filter) {
  return MaskOfBits(DirMonFilterBits(filter));
}

// ---- the watch thread ----

struct TDirMon::tAnchor {
  TDirMon* owner = nullptr;
  std::uint64_t generation = 0;  // of the running watch; used on the owner's thread only
};

namespace {

// The parameter block of a watch: written before the thread starts, read-only afterwards
// (but for the result), shared by the component and its thread.
struct tWatchParams {
  std::string directory;
  std::uint32_t bits = 0;
  bool nested = false;
  int stopFd = -1;
  std::function<void()> notify;  // posts one change notification to the owner's thread
  std::promise<void> ready;      // set once the folders are watched (or that failed)
  std::atomic<int> result{-1};
};

class tWatcher {
 public:
  explicit tWatcher(const tWatchParams& params) : params_(params) {}
  ~tWatcher() {
    if (fd_ >= 0) close(fd_);
  }
  tWatcher(const tWatcher&) = delete;
  tWatcher& operator=(const tWatcher&) = delete;

  // Watches the folders; 0, or the system's error number.
  int SetUp() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return errno;
    mask_ = MaskOfBits(params_.bits) | IN_ONLYDIR;
    if (params_.nested) mask_ |= IN_CREATE | IN_MOVED_TO;  // to follow new sub-folders
    const int root = inotify_add_watch(fd_, params_.directory.c_str(), mask_);
    if (root < 0) return errno;
    folders_[root] = params_.directory;
    if (params_.nested) AddSubFolders(params_.directory);
    return 0;
  }

  // Waits for changes until the stop signal; 0, or the system's error number.
  int Run() {
    for (;;) {
      pollfd fds[2] = {{params_.stopFd, POLLIN, 0}, {fd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) return 0;
      if (fds[1].revents & (POLLERR | POLLNVAL)) return EIO;
      if ((fds[1].revents & POLLIN) && ReadEvents()) params_.notify();
    }
  }

 private:
  // Reads what inotify has; true when it holds a change the filter asks for.
  bool ReadEvents() {
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // EAGAIN: all read
      std::size_t pos = 0;
      const auto size = static_cast<std::size_t>(got);
      while (pos + sizeof(inotify_event) <= size) {
        inotify_event event;
        std::memcpy(&event, buffer + pos, sizeof event);
        const std::size_t next = pos + sizeof(inotify_event) + event.len;
        if (next > size) break;  // never read beyond what arrived
        std::string name;
        if (event.len > 0) {
          const char* text = buffer + pos + sizeof(inotify_event);
          name.assign(text, strnlen(text, event.len));
        }
        Handle(event, name);
        if (Counts(event.mask, params_.bits)) changed = true;
        pos = next;
      }
    }
    return changed;
  }

  void Handle(const inotify_event& event, const std::string& name) {
    if (event.mask & IN_IGNORED) {
      folders_.erase(event.wd);
      return;
    }
    if (!params_.nested) return;
    if (event.mask & IN_Q_OVERFLOW) {
      // Sub-folders made meanwhile may have been missed.
      AddSubFolders(params_.directory);
      return;
    }
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && (event.mask & IN_ISDIR) && !name.empty()) {
      const auto folder = folders_.find(event.wd);
      if (folder == folders_.end()) return;
      const std::string path = JoinPath(folder->second, name);
      if (AddFolder(path)) AddSubFolders(path);
    }
  }

  bool AddFolder(const std::string& path) {
    const int wd = inotify_add_watch(fd_, path.c_str(), mask_ | IN_DONT_FOLLOW);
    if (wd < 0) return false;  // gone again, or no more watches: the rest is still watched
    folders_[wd] = path;
    return true;
  }

  // Watches every folder below `top` (links to folders are not followed).
  void AddSubFolders(const std::string& top) {
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      for (const tDirEntry& entry : ListFolder(folder)) {
        if (entry.kind != tEntryKind::Directory || entry.symlink) continue;
        const std::string path = JoinPath(folder, entry.name);
        if (AddFolder(path)) pending.push_back(path);
      }
    }
  }

  static std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
  }

  const tWatchParams& params_;
  int fd_ = -1;
  std::uint32_t mask_ = 0;
  std::map<int, std::string> folders_;
};

void WatchThread(std::shared_ptr<tWatchParams> params) {
  if (!params) return;  // nothing to watch with
  bool readySet = false;
  try {
    tWatcher watcher(*params);
    const int setUp = watcher.SetUp();
    params->ready.set_value();
    readySet = true;
    params->result.store(setUp != 0 ? setUp : watcher.Run());
  } catch (const std::exception&) {  // out of memory: the watch ends, the program goes on
    if (!readySet) params->ready.set_value();
    params->result.store(ENOMEM);
  }
}

}  // namespace

struct TDirMon::tWatch {
  std::shared_ptr<tWatchParams> params;
  std::thread thread;
};

// ---- TDirMon ----

TDirMon::TDirMon(tUiPoster& poster) : poster_(poster), anchor_(std::make_shared<tAnchor>()) {
  anchor_->owner = this;
}

TDirMon::~TDirMon() {
  if (watch_) EndWatch();
}

void TDirMon::SetDirectory(const std::string& directory) {
  std::string name = directory;
  while (name.size() > 1 && name.back() == '/')
    name.pop_back();
  if (name == directory_) return;
  if (Running()) Stop();
  directory_ = name;
  Start();
}

void TDirMon::SetNotifyFilter(const tDirMonFilter& filter) {
  if (Running()) throw EDirMonError("Unable to change NotifyFilter when DirMon is running");
  filter_ = filter;
}

void TDirMon::Start() {
  if (Running() || directory_.empty()) return;
  const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) throw EDirMonError("CreateMutex failed");

  auto params = std::make_shared<tWatchParams>();
  params->directory = directory_;
  params->bits = DirMonFilterBits(filter_);
  params->nested = nested_;
  params->stopFd = stopFd;
  const std::uint64_t generation = ++anchor_->generation;
  std::weak_ptr<tAnchor> anchor = anchor_;
  tUiPoster* poster = &poster_;
  params->notify = [poster, anchor, generation] {
    poster->Post([anchor, generation] {
      const std::shared_ptr<tAnchor> alive = anchor.lock();
      if (alive && alive->generation == generation && alive->owner->Running())
        alive->owner->DirChange();
    });
  };

  auto watch = std::make_unique<tWatch>();
  watch->params = params;
  try {
    watch->thread = std::thread(WatchThread, params);
  } catch (const std::system_error&) {
    close(stopFd);
    throw EDirMonError("CreateThread failed");
  }
  // Changes made once Start returns are seen: the thread watches before it is running.
  params->ready.get_future().wait();
  watch_ = std::move(watch);
  StartNotification();
}

void TDirMon::Stop() {
  if (!Running()) throw EDirMonError("DirMon not started");
  EndWatch();
  StopNotification();
}

void TDirMon::EndWatch() {
  const std::uint64_t one = 1;
  ssize_t written = 0;
  do {
    written = write(watch_->params->stopFd, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
  if (watch_->thread.joinable()) watch_->thread.join();
  close(watch_->params->stopFd);
  watch_.reset();
  ++anchor_->generation;  // notifications still queued belong to the ended watch
}

int TDirMon::WatchThreadResult() const {
  return watch_ ? watch_->params->result.load() : -1;
}

void TDirMon::DirChange() {
  if (OnDirChange) OnDirChange(*this);
}

void TDirMon::StartNotification() {
  if (OnStart) OnStart(*this);
}

void TDirMon::StopNotification() {
  if (OnStop) OnStop(*this);
}

}  // namespace qb
