/*
 * Makes a temporary folder private to the user and one data directory under $TMPDIR or /tmp, and
 * temporary files in it or beside a target. PrivateTempFolder checks two levels with
 * EnsurePrivateFolder, the user folder and then a hash-named sub-folder, and returns empty at the
 * first refusal. tPendingFile creates its file in the target's own folder, so Commit's rename
 * stays in one folder; its destructor removes the file unless Commit cleared the name.
 * UniqueTempNameIn only probes names.
 */
#include "platform/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace qb {
namespace {

// A folder we may use: a real directory (not a link), ours, closed to others. False, with
// the reason in `why` when given, otherwise.
bool EnsurePrivateFolder(const std::string& path, std::string* why) {
  // Fills `why` when given and yields false, so each check below ends in one return.
  auto refuse = [&path, why](const std::string& what) {
    if (why) *why = "Der temporäre Ordner " + path + " " + what;
    return false;
  };
  // EEXIST is accepted; the lstat below decides whether what exists may be used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return refuse("kann nicht angelegt werden (" + ErrorText(errno) + ").");
  struct stat st {};
  // lstat rather than stat, so a link in the folder's place is seen instead of followed.
  if (lstat(path.c_str(), &st) != 0)
    return refuse("kann nicht geprüft werden (" + ErrorText(errno) + ").");
  if (S_ISLNK(st.st_mode))
    return refuse(
        "ist ein symbolischer Link. Quillbank legt seine temporären Dateien nur in einem "
        "eigenen Ordner ab; bitte entfernen Sie den Link oder setzen Sie TMPDIR auf einen "
        "anderen Ordner.");
  if (!S_ISDIR(st.st_mode))
    return refuse(
        "ist kein Ordner; bitte entfernen Sie die Datei oder setzen Sie TMPDIR auf einen "
        "anderen Ordner.");
  if (st.st_uid != geteuid())
    return refuse("gehört einem anderen Benutzer (" + std::to_string(st.st_uid) +
                  "). Quillbank legt seine temporären Dateien nur in einem eigenen Ordner ab; "
                  "bitte entfernen Sie ihn oder setzen Sie TMPDIR auf einen anderen Ordner.");
  // chmod runs only when a group or other bit is set; a folder already at 0700 is left alone.
  if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
    return refuse("kann nicht vor anderen Benutzern geschützt werden (" + ErrorText(errno) + ").");
  return true;
}

std::string ShortHash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[17];
  // Only the low 32 bits are printed, as eight lower-case hexadecimal digits.
  std::snprintf(out, sizeof out, "%08llx", static_cast<unsigned long long>(hash & 0xffffffffull));
  return out;
}

}  // namespace

std::string PrivateTempFolder(const std::string& dataDirectory, std::string* why) {
  std::string base = "/tmp";
  // Only an absolute TMPDIR counts; an unset, empty or relative one falls back to "/tmp".
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') base = tmp;
  // Trailing slashes go, but "/" itself stays: "/var/tmp//" gives "/var/tmp".
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  const std::string user = base + "/quillbank-" + std::to_string(geteuid());
  if (!EnsurePrivateFolder(user, why)) return "";
  const std::string folder = user + "/" + ShortHash(dataDirectory);
  if (!EnsurePrivateFolder(folder, why)) return "";
  return folder;
}

std::string CreateTempFileIn(const std::string& folder, const std::string& prefix) {
  if (folder.empty()) return "";
  std::string pattern = folder + "/" + prefix + "XXXXXX.tmp";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemps rewrites the template in place, hence the writable buffer; the 4 keeps ".tmp" fixed
  // while XXXXXX is replaced. The file stays on disk, only its descriptor is closed.
  const int fd = mkstemps(buffer.data(), 4);
  if (fd < 0) return "";
  close(fd);
  return std::string(buffer.data());
}

tPendingFile::tPendingFile(std::string path) : path_(std::move(path)) {
  // A path ending in "/" names a folder, so no temporary file is made.
  if (path_.empty() || path_.back() == '/') {
    error_ = EISDIR;
    return;
  }
  const auto slash = path_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
  // Cleared so that a failure reports the errno left behind, or EIO when none was set.
  errno = 0;
  temp_ = CreateTempFileIn(folder, "~KT");
  if (temp_.empty()) error_ = errno != 0 ? errno : EIO;
}

tPendingFile::~tPendingFile() {
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool tPendingFile::Commit() {
  if (temp_.empty()) return false;
  // On failure temp_ is kept, so the destructor still removes the new file.
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  temp_.clear();
  return true;
}

std::string UniqueTempNameIn(const std::string& folder, const std::string& prefix,
                             const std::string& extension) {
  std::random_device seed;
  unsigned number = std::uniform_int_distribution<unsigned>(0, 65534)(seed);
  std::string name;
  // At most 65536 tries, each number once from the random start; when every name exists, the last
  // one tried is returned.
  for (unsigned tries = 0; tries <= 65535; ++tries) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", number);
    name = folder + "/~" + prefix + digits + "." + extension;
    if (!PathExists(name)) return name;
    number = number >= 65535 ? 0 : number + 1;
  }
  return name;
}

}  // namespace qb
