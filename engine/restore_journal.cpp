/*
 * Keeps the restore journal as a file of NUL-ended paths. Add appends one entry in append mode,
 * and Remove rereads all entries, drops one match, then rewrites the rest with
 * ReplaceFileAtomically or unlinks the file once none remain. CleanUpUnfinishedRestores deletes
 * what the entries still name and then the journal. All reading goes through ReadEntries, which
 * keeps only entries closed by a NUL.
 */
#include "engine/restore_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_system.h"
#include "platform/target_folder.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// More than any journal of one restore at a time holds; what lies beyond is not read.
constexpr std::size_t kLargestJournal = 1 << 20;

// Returns an empty list when the file cannot be opened, including when it is a symbolic link
// (O_NOFOLLOW). Reading stops once kLargestJournal bytes or more are held, so the buffer may run
// one 4096-byte piece past that.
std::vector<std::string> ReadEntries(const std::string& file) {
  std::vector<std::string> entries;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return entries;
  std::string content;
  char piece[4096];
  while (content.size() < kLargestJournal) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    content.append(piece, static_cast<std::size_t>(got));
  }
  close(fd);
  // Only complete entries count: a cut last one was never followed by its file.
  std::size_t start = 0;
  // Example: content "a\0b\0c" yields "a" and "b"; the unterminated "c" is dropped.
  for (std::size_t end = content.find('\0'); end != std::string::npos;
       start = end + 1, end = content.find('\0', start))
    entries.push_back(content.substr(start, end - start));
  return entries;
}

}  // namespace

tRestoreJournal::tRestoreJournal() : file_(AppFile(kRestoreJournalName)) {}

bool tRestoreJournal::Add(const std::string& path) {
  // O_APPEND puts the entry after any existing ones; mode 0600 applies only when the file is
  // created.
  const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string entry = path;
  entry.push_back('\0');
  bool written = true;
  for (std::size_t done = 0; done < entry.size();) {
    const ssize_t put = write(fd, entry.data() + done, entry.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      written = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  // A short write and a failed close both make the result false.
  return close(fd) == 0 && written;
}

void tRestoreJournal::Remove(const std::string& path) {
  std::vector<std::string> entries = ReadEntries(file_);
  const auto found = std::find(entries.begin(), entries.end(), path);
  // Only the first equal entry goes, so a path added twice stays once; when nothing matches, the
  // unchanged list is still rewritten.
  if (found != entries.end()) entries.erase(found);
  if (entries.empty()) {
    unlink(file_.c_str());
    return;
  }
  std::string content;
  for (const std::string& entry : entries) {
    content += entry;
    content.push_back('\0');
  }
  ReplaceFileAtomically(file_, content);
}

int CleanUpUnfinishedRestores(tRestoreJournal journal) {
  int deleted = 0;
  for (const std::string& path : ReadEntries(journal.File())) {
    // Relative paths are skipped, and so are names that are not partial files; lstat then excludes
    // links and folders.
    if (path.empty() || path.front() != '/') continue;
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    if (!IsPartialFileName(name)) continue;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) ++deleted;
  }
  // The journal goes even when some entries could not be deleted.
  unlink(journal.File().c_str());
  return deleted;
}

}  // namespace qb
