#pragma once
// The file-system operations the program uses, on local POSIX paths (UTF-8 bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

struct stat;

namespace qb {

enum class tEntryKind : std::uint8_t {
  File,       // a regular file, or a link to one
  Directory,  // a real directory (links to directories are not followed)
  Other       // devices, pipes, sockets, dangling links, links to directories
};

struct tDirEntry {
  std::string name;
  tEntryKind kind = tEntryKind::Other;
  bool hidden = false;   // the name begins with "."
  bool symlink = false;  // the entry itself is a symbolic link
};

// All entries of a folder except "." and "..", hidden ones included, sorted by name
// (byte order). A folder that cannot be read gives an empty list.
std::vector<tDirEntry> ListFolder(const std::string& folder);

struct tFileInfo {
  bool directory = false;
  bool regular = false;
  std::int64_t size = 0;
  tDateTime lastWrite = 0;  // local date-time of the last write
};

// Facts about a path (links are followed); nothing when it does not exist.
std::optional<tFileInfo> GetFileInfo(const std::string& path);

// The facts of the result of a stat call.
tFileInfo FileInfoOfStat(const struct stat& st);

bool PathExists(const std::string& path);
bool IsExistingDirectory(const std::string& path);
bool IsExistingFile(const std::string& path);  // exists and is not a directory

// Creates the folder and every missing parent (mode 0700 for new ones). Returns whether
// the folder exists afterwards.
bool CreateFolders(const std::string& path);

// Deletes a file (not a directory). On failure returns false and gives errno.
bool DeleteFileAt(const std::string& path, int* error = nullptr);

// Deletes every file (not directory) of a folder whose name matches the file mask of
// the last path part (masks match without regard to case). Each failure is added to
// `errors` as path + ";" + error number + ";" + error text. True when all succeeded.
bool DeleteFilesByMask(const std::string& pathWithMask, std::vector<std::string>* errors);

// Replaces the file at `path` so that the path always shows either the old or the new
// content, even when the process dies on the way: the content goes to a new file
// "<path>.tmp-XXXXXX" in the same folder (mode 0600), which is flushed to disk and renamed
// over the path; then the folder is flushed (a failure there no longer changes the result,
// as the new content is in place). `beforeRename`, when given, is called with the
// temporary file's path just before the rename. On failure the temporary file is removed,
// the old file stays as it was, and the error number is given in `error`.
bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           void (*beforeRename)(const std::string& tempPath) = nullptr,
                           int* error = nullptr);

// Copies a file's bytes into a new or truncated file (mode 0600), in pieces. False on any
// failure (a partly written target is removed).
bool CopyFileContents(const std::string& source, const std::string& target);

// A path taken from the user as an absolute one: a relative path is joined to the working
// folder ("./" and "." parts dropped); an absolute one stays as it is.
std::string AbsolutePath(std::string_view path);

// The system error text of an error number.
std::string ErrorText(int error);

}  // namespace qb
