/*
 * Wraps the POSIX calls the program uses to list folders, read file facts, create folders, delete
 * files by mask and write files. ListFolder classifies entries from readdir's type field, and
 * falls back to fstatat on the open folder when that type is a link or unknown. DeleteFilesByMask
 * combines ListFolder with MaskMatches. ReplaceFileAtomically and CopyFileContents loop over write
 * to cope with short writes and EINTR, and both remove their own output on failure. GetFileInfo is
 * the one stat-based source behind PathExists, IsExistingDirectory and IsExistingFile.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/name_policy.h"

namespace qb {
namespace {

// Deleter for unique_ptr, so the directory stream is closed on every return path of ListFolder.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Inserts a slash only when the folder lacks a trailing one: Join("/tmp", "a") gives "/tmp/a",
// Join("/", "a") gives "/a", and an empty folder also gives "/a".
std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

tEntryKind KindOfStat(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return tEntryKind::File;
  if (S_ISDIR(st.st_mode)) return tEntryKind::Directory;
  return tEntryKind::Other;
}

}  // namespace

std::vector<tDirEntry> ListFolder(const std::string& folder) {
  std::vector<tDirEntry> entries;
  if (folder.empty()) return entries;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return entries;
  // Entries are looked up relative to this descriptor, so fstatat needs no joined path and refers
  // to the same folder that is being read.
  const int dirFd = dirfd(dir.get());
  while (const dirent* d = readdir(dir.get())) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    tDirEntry entry;
    entry.name = std::string(name);
    // "." and ".." were skipped above, so a leading dot here marks a hidden entry.
    entry.hidden = name.front() == '.';
    switch (d->d_type) {
      case DT_REG:
        entry.kind = tEntryKind::File;
        break;
      case DT_DIR:
        entry.kind = tEntryKind::Directory;
        break;
      case DT_LNK:
      // Some file systems leave d_type as DT_UNKNOWN, and a link needs its target checked, so both
      // cases go to fstatat without following the link first.
      case DT_UNKNOWN: {
        struct stat st {};
        // If the entry vanished or cannot be examined, kind stays Other and the entry is still
        // listed.
        if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
        if (S_ISLNK(st.st_mode)) {
          entry.symlink = true;
          // A link to a file counts as that file; a link to a folder is not followed,
          // so that a link to a parent folder cannot make the walk endless.
          if (fstatat(dirFd, d->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            entry.kind = tEntryKind::File;
        } else {
          // A non-link entry whose type readdir did not report gets its kind from the stat result.
          entry.kind = KindOfStat(st);
        }
        break;
      }
      // Pipes, sockets and devices reported by d_type become Other.
      default:
        entry.kind = tEntryKind::Other;
    }
    entries.push_back(std::move(entry));
  }
  // Byte order gives callers a stable order that does not depend on readdir: "B" (0x42) sorts
  // before "a" (0x61).
  std::sort(entries.begin(), entries.end(),
            [](const tDirEntry& a, const tDirEntry& b) { return a.name < b.name; });
  return entries;
}

tFileInfo FileInfoOfStat(const struct stat& st) {
  tFileInfo info;
  info.directory = S_ISDIR(st.st_mode);
  info.regular = S_ISREG(st.st_mode);
  info.size = static_cast<std::int64_t>(st.st_size);
  // Both the seconds and the nanoseconds of the modification time are handed to DateTimeFromUnix.
  info.lastWrite = DateTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return info;
}

std::optional<tFileInfo> GetFileInfo(const std::string& path) {
  struct stat st {};
  // stat follows links, so a dangling link reports as absent and a link to a folder reports as a
  // directory.
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileInfoOfStat(st);
}

bool PathExists(const std::string& path) {
  return GetFileInfo(path).has_value();
}

bool IsExistingDirectory(const std::string& path) {
  const auto info = GetFileInfo(path);
  return info && info->directory;
}

bool IsExistingFile(const std::string& path) {
  const auto info = GetFileInfo(path);
  // Anything that exists and is not a directory counts, devices and pipes included.
  return info && !info->directory;
}

// Creates each missing prefix, one slash at a time: for "/a/b" the prefixes are "" (skipped), "/a"
// and "/a/b". EEXIST is accepted because the folder may appear between the check and mkdir. The
// final check decides the result, so a prefix that exists as a file yields false.
bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsExistingDirectory(path)) return true;
  std::string current;
  size_t pos = 0;
  // The <= lets the last part, which has no slash behind it, be handled as well.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    current = path.substr(0, next);
    if (!current.empty() && !IsExistingDirectory(current)) {
      if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    pos = next + 1;
  }
  return IsExistingDirectory(path);
}

bool DeleteFileAt(const std::string& path, int* error) {
  // unlink fails on directories, so only non-directory entries are removed here.
  if (unlink(path.c_str()) == 0) return true;
  if (error) *error = errno;
  return false;
}

bool DeleteFilesByMask(const std::string& pathWithMask, std::vector<std::string>* errors) {
  const auto slash = pathWithMask.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : pathWithMask.substr(0, slash));
  const std::string mask =
      slash == std::string::npos ? pathWithMask : pathWithMask.substr(slash + 1);
  bool allDeleted = true;
  for (const tDirEntry& entry : ListFolder(folder)) {
    // Links to folders are listed as Other, not Directory, so a matching one is unlinked as a
    // link.
    if (entry.kind == tEntryKind::Directory) continue;
    if (!MaskMatches(mask, entry.name)) continue;
    const std::string path = Join(folder, entry.name);
    int error = 0;
    if (!DeleteFileAt(path, &error)) {
      allDeleted = false;
      // Each failure line reads path;errno;text, e.g. "/tmp/a.log;13;Permission denied".
      if (errors) errors->push_back(path + ";" + std::to_string(error) + ";" + ErrorText(error));
    }
  }
  return allDeleted;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           void (*beforeRename)(const std::string& tempPath), int* error) {
  auto fail = [error](int code) {
    if (error) *error = code;
    return false;
  };
  if (path.empty() || path.back() == '/') return fail(EINVAL);
  // mkostemp replaces the six X's with a unique suffix and creates the file exclusively, so two
  // writers never share a temporary file.
  std::string pattern = path + ".tmp-XXXXXX";
  // mkostemp edits the template in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  const std::string temp(buffer.data());
  auto discard = [&temp, &fail](int code) {
    unlink(temp.c_str());
    return fail(code);
  };
  bool written = fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; written && done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    // A write interrupted before any byte is retried; a zero-length write counts as a failure so
    // the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      written = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (!written || fsync(fd) != 0) {
    // errno can be 0 when the loop stopped on a zero-length write, so EIO is reported then.
    const int code = errno ? errno : EIO;
    close(fd);
    return discard(code);
  }
  // close can report a deferred write error, so its failure also discards the temporary file.
  if (close(fd) != 0) return discard(errno);
  // The hook sees the fully written and closed temporary file before it becomes visible at the
  // path.
  if (beforeRename) beforeRename(temp);
  // A rename within one folder replaces the target in one step, so readers see either the old
  // content or the new.
  if (rename(temp.c_str(), path.c_str()) != 0) return discard(errno);
  // The new content is in place; flushing the folder makes the rename itself durable.
  // Its failure cannot undo the replacement, so it does not turn the result into one.
  const auto slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

// Reads in 64 KiB pieces and writes each piece fully before reading the next. A read error or any
// write failure ends the copy and removes the target. Unlike ReplaceFileAtomically, it truncates
// the target in place and does not fsync.
bool CopyFileContents(const std::string& source, const std::string& target) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  std::vector<char> buffer(65536);
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // n == 0 is end of file; a negative n has already cleared ok.
    if (n <= 0) break;
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
    if (!ok) break;
  }
  close(in);
  // A failing close on the target counts as a failed copy.
  if (close(out) != 0) ok = false;
  if (!ok) unlink(target.c_str());
  return ok;
}

// Absolute input is returned unchanged and not normalised. Relative parts are appended to the
// working folder, with empty and "." parts dropped but ".." kept: with working folder "/home/u",
// "./a//b/" gives "/home/u/a/b" and "../x" gives "/home/u/../x".
std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string result;
  // getcwd with a null buffer and size 0 allocates the text, which has to be freed; if it fails,
  // result starts empty and the parts are joined under "/".
  if (char* cwd = getcwd(nullptr, 0)) {
    result = cwd;
    std::free(cwd);
  }
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (result.empty() || result.back() != '/') result += '/';
    result += part;
  }
  return result.empty() ? "/" : result;
}

// Only the GNU strerror_r returns char*, and its text may be a static string rather than buffer,
// so the returned pointer is what gets copied.
std::string ErrorText(int error) {
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? text : "";
}

}  // namespace qb
