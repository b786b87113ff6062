#pragma once
// Paths and files as the program handles them: its program (data) directory, its private
// temporary folder, small helpers for local and server paths, and file facts.
//
// Local paths are Linux paths: "/" separates folders. Server paths use "/" as well; their
// helpers (…Slash) add or remove one separator only.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace qb {

// The program directory, the one place the program keeps state about paths. It is taken
// from the environment (platform DataDirectoryFromEnvironment) on first use and created
// then; the command-line option --home and tests set it explicitly.
class Path_TPathHelper {
 public:
  static Path_TPathHelper& Instance();

  // The program directory with trailing "/".
  std::string ProgramDir();
  // Points the program directory at `dir` (created when missing, unless `create` is false:
  // a program that only reads creates nothing) and forgets the temporary folder of the
  // previous one. An empty `dir` returns to the directory of the environment, taken again
  // on next use.
  void SetProgramDir(const std::string& dir, bool create = true);
  // The private temporary folder of the program directory, without trailing "/"; created
  // on first use. Empty when it cannot be made safely.
  std::string TempDir();

 private:
  Path_TPathHelper() = default;
  std::string ProgramDirLocked();

  std::mutex mutex_;
  std::string programDir_;  // empty until first use
  std::string tempDir_;     // empty until first use
};

// Path_TPathHelper::Instance().ProgramDir() and SetProgramDir().
std::string ProgramDir();
void SetProgramDir(const std::string& dir, bool create = true);

// The program directory + name.
std::string AppFile(std::string_view name);
// AppFile with the name lower-cased (Unicode-aware). Only the name is lower-cased: the
// program directory is a real Linux path in which case matters and capitals may occur.
std::string AppFileLower(std::string_view name);

// Appends "/" unless the path is empty or ends with one.
std::string IncludeBackslash(std::string_view path);
// Removes every trailing "/", but the root "/" stays as it is.
std::string ExcludeBackslashes(std::string_view path);
// The same as a view into `path`.
std::string_view WithoutTrailingSlashes(std::string_view path);
// The text after the last "." of the name, when no "/" follows that "."; else empty.
std::string FileExtension(std::string_view name);

// The program's private temporary folder (see Path_TPathHelper::TempDir).
std::string TempDir();
// A new empty file "<prefix>XXXXXX.tmp" in TempDir(); empty on failure.
std::string PlatformTempFile(const std::string& prefix);
// A fresh name "<prefix>p<process>n<count>.tmp" in TempDir() where nothing stands (no other
// process and no other call of this one makes it), without touching the disk. A download
// renames its finished file there and so replaces nothing (renaming over a file makes ext4
// write the new one out first); empty without a temporary folder.
std::string PlatformTempTarget(const std::string& prefix);
// A name TempDir() + "/~" + prefix + four upper-case hexadecimal digits + "." + extension
// that does not exist yet (the file is not created); empty without a temporary folder.
std::string UniqueTempName(const std::string& prefix, const std::string& extension);

// Server paths: each adds or removes one "/" only.
std::string IncludeSlash(std::string_view path);         // appends "/" when missing
std::string IncludeLeadingSlash(std::string_view path);  // prepends "/" when missing
std::string ExcludeSlash(std::string_view path);         // removes one trailing "/"
std::string ExcludeLeadingSlash(std::string_view path);  // removes one leading "/"
// The last part of a path after one trailing "/" is removed: "a/b/" gives "b".
std::string LastPathPart(std::string_view path);

// folder + "/" + name without a doubled "/" ("/" and "x.txt" give "/x.txt"); the name
// alone when the folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name);

struct tPathParts {
  std::string folder;  // "" when the path has no "/"; "/" for a name in the root
  std::string name;
};
// Splits at the last "/": "/a/x.txt" gives "/a" and "x.txt", "/x.txt" gives "/" and
// "x.txt", "x" gives "" and "x".
tPathParts SplitPath(std::string_view path);

// True when the path is an existing directory (links followed). DirExists and IsDirectory
// are the same question on Linux; the program asks it under both names.
bool DirExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Creates the directory and every missing parent; returns whether it exists afterwards.
// Raises std::invalid_argument for an empty path.
bool ForceDirs(const std::string& path);
// Creates the directory of a file when missing; returns whether it exists afterwards (a
// bare name lies in the current directory).
bool ForceFileDir(const std::string& fileName);

// The size of a file, 0 for a directory, -1 when the path does not exist.
std::int64_t FileSizeOf(const std::string& path);
// The local date-time of the last write, 0 when the path does not exist.
tDateTime FileDateOf(const std::string& path);

// Deletes every file (not directory) whose name matches the mask of the last path part
// (without regard to case). Each failure is added to `errorList` (may be null) as
// path;error number;error text. True when all deletions succeeded.
bool DeleteByMask(const std::string& mask, std::vector<std::string>* errorList);

// A byte count for display, e.g. "  1023 Byte", "     1,50 KB", "     1,00 GB": from 1 KB on
// in the largest unit reached, nine characters wide with two decimals and a decimal comma,
// below six characters wide; one blank before the unit word.
std::string FormatSize(std::string_view byteWord, std::string_view kbWord, std::string_view mbWord,
                       std::string_view gbWord, std::int64_t value);

}  // namespace qb
