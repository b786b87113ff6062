/*
 * Opens the folders of a restore target lazily, one descriptor per tTargetFolder. The base opens
 * by its path and creates missing folders on it. A sub-folder first opens its parent through Open,
 * so a chain opens from the base down, and then opens itself by name from the parent's descriptor.
 * On failure each object records the path that could not be had, and a child takes over its
 * parent's failed path. Partial file names are the prefix plus random characters from
 * kNameCharacters, checked by length and alphabet.
 */
#include "platform/target_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace qb {
namespace {

constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsNameCharacter(char c) {
  return kNameCharacters.find(c) != std::string_view::npos;
}

// Creates every missing folder on the path (mode 0777, the umask applies). Links on the
// way are followed: the path is the user's own.
void CreateMissingFolders(const std::string& path) {
  // Each "/" after the first character ends a prefix that is made in turn, so parents exist before
  // children: "a/b/c" makes "a", "a/b", then "a/b/c". Errors are ignored; the open that follows
  // reports them.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    // With a doubled slash the prefix names the folder just made, so it is skipped.
    if (path[slash - 1] == '/') continue;
    mkdir(path.substr(0, slash).c_str(), 0777);
  }
  mkdir(path.c_str(), 0777);
}

}  // namespace

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool IsPartialFileName(std::string_view name) {
  if (name.size() != kPartialFileNameLength || !name.starts_with(kPartialFilePrefix)) return false;
  for (const char c : name.substr(kPartialFilePrefix.size()))
    if (!IsNameCharacter(c)) return false;
  return true;
}

std::string NewPartialFileName() {
  // One generator per thread, seeded once, so threads share no generator state.
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  std::string name(kPartialFilePrefix);
  while (name.size() < kPartialFileNameLength)
    name.push_back(kNameCharacters[pick(random)]);
  return name;
}

tTargetFolder::tTargetFolder(std::string path) : path_(path.empty() ? "." : std::move(path)) {}

tTargetFolder::tTargetFolder(tTargetFolder& parent, std::string name)
    : parent_(&parent), name_(std::move(name)) {
  path_ = parent.Path();
  // A parent path that already ends in "/", such as "/", gets no second slash.
  if (path_.empty() || path_.back() != '/') path_.push_back('/');
  path_ += name_;
}

tTargetFolder::~tTargetFolder() {
  if (fd_ >= 0) close(fd_);
}

int tTargetFolder::Open() {
  // The descriptor is kept until destruction, so later calls and children reuse it without
  // reopening.
  if (fd_ >= 0) return fd_;
  failedPath_.clear();
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!parent_) {
    fd_ = open(path_.c_str(), kFlags);
    if (fd_ < 0 && errno == ENOENT) {
      CreateMissingFolders(path_);
      fd_ = open(path_.c_str(), kFlags);
    }
    if (fd_ < 0) failedPath_ = path_;
    return fd_;
  }
  const int parentFd = parent_->Open();
  // errno is kept across copying the parent's failed path, so the caller still sees the parent's
  // error.
  if (parentFd < 0) {
    const int error = errno;
    failedPath_ = parent_->FailedPath();
    errno = error;
    return -1;
  }
  if (!IsPlainName(name_)) {
    failedPath_ = path_;
    errno = EINVAL;
    return -1;
  }
  // mkdirat never follows a link in the last place (EEXIST), and O_NOFOLLOW refuses to
  // enter one.
  if (mkdirat(parentFd, name_.c_str(), 0777) != 0 && errno != EEXIST) {
    failedPath_ = path_;
    return -1;
  }
  fd_ = openat(parentFd, name_.c_str(), kFlags | O_NOFOLLOW);
  if (fd_ < 0) failedPath_ = path_;
  return fd_;
}

}  // namespace qb
