#pragma once
// Where a restore writes: folders of the target reached without following links, and the
// short-named partial file in which a restored file grows before it takes its place.
//
// The base folder is the one the user named (or the original place of the restored
// folder): links on its own path belong to the user and are followed, and missing folders
// on it are created. Every folder below it is entered by name from its parent's descriptor
// with O_NOFOLLOW | O_DIRECTORY: a link inside the target (say, to a folder elsewhere) is
// never followed, and a file standing in a folder's place is refused. Folders are made
// with mode 0777, so that the umask decides, as for any program's new folders.

#include <string>
#include <string_view>

namespace qb {

// Whether a name from the index may name a file or a folder inside a target folder: not
// empty, not "." or "..", and neither "/" nor a NUL byte in it.
bool IsPlainName(std::string_view name);

// The name of a partial file: ".~KTr" and six letters or digits. Short, so that the
// restored file's own name may have the full 255 bytes a folder entry allows.
inline constexpr std::string_view kPartialFilePrefix = ".~KTr";
inline constexpr std::size_t kPartialFileNameLength = kPartialFilePrefix.size() + 6;
bool IsPartialFileName(std::string_view name);
// A new random partial file name (not yet created).
std::string NewPartialFileName();

class tTargetFolder {
 public:
  // The base folder, by the path the user gave (an empty path is the current folder).
  explicit tTargetFolder(std::string path);
  // The sub-folder `name` of `parent`; `parent` must outlive it.
  tTargetFolder(tTargetFolder& parent, std::string name);
  ~tTargetFolder();
  tTargetFolder(const tTargetFolder&) = delete;
  tTargetFolder& operator=(const tTargetFolder&) = delete;

  // The path of the folder, for texts and the journal of partial files.
  const std::string& Path() const { return path_; }

  // The folder's descriptor, opened on first use after the folder (and, for the base,
  // every missing folder on its path) was created when missing. -1 on failure, with
  // errno set: ELOOP or ENOTDIR when a link or a file stands where a folder below the
  // base should be, EINVAL for a name that is not plain. FailedPath() then names the
  // folder that could not be had.
  int Open();
  const std::string& FailedPath() const { return failedPath_; }

 private:
  tTargetFolder* parent_ = nullptr;
  std::string name_;
  std::string path_;
  std::string failedPath_;
  int fd_ = -1;
};

}  // namespace qb
