/*
 * Keeps the program directory and its private temporary folder in one singleton, guarded by a
 * single mutex. The program directory is read from the environment on first use, created, and
 * stored with a trailing "/". The temporary folder is derived from it and forgotten whenever the
 * program directory changes, so it always follows the current one. The free functions wrap the
 * singleton and add string helpers for local and server paths, file facts through the platform
 * layer, and FormatSize for display.
 */
#include "shell/core/paths.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "platform/name_policy.h"
#include "platform/temp_files.h"

namespace qb {

// ---- Path_TPathHelper ----

Path_TPathHelper& Path_TPathHelper::Instance() {
  static Path_TPathHelper instance;
  return instance;
}

// The caller must hold mutex_. TempDir calls this while it already holds the lock, and std::mutex
// is not recursive, which is why ProgramDir delegates here.
std::string Path_TPathHelper::ProgramDirLocked() {
  if (programDir_.empty()) {
    const std::string dir = DataDirectoryFromEnvironment();
    CreateFolders(dir);
    programDir_ = IncludeBackslash(dir);
  }
  return programDir_;
}

std::string Path_TPathHelper::ProgramDir() {
  std::lock_guard lock(mutex_);
  return ProgramDirLocked();
}

void Path_TPathHelper::SetProgramDir(const std::string& dir, bool create) {
  std::lock_guard lock(mutex_);
  // The temporary folder is cleared in every case, so the next TempDir builds it under the new
  // program directory.
  tempDir_.clear();
  if (dir.empty()) {
    programDir_.clear();
    return;
  }
  if (create) CreateFolders(ExcludeBackslashes(dir));
  programDir_ = IncludeBackslash(dir);
}

std::string Path_TPathHelper::TempDir() {
  std::lock_guard lock(mutex_);
  // An empty result is not cached, so the next call tries again.
  if (tempDir_.empty()) tempDir_ = PrivateTempFolder(ExcludeBackslashes(ProgramDirLocked()));
  return tempDir_;
}

std::string ProgramDir() {
  return Path_TPathHelper::Instance().ProgramDir();
}

void SetProgramDir(const std::string& dir, bool create) {
  Path_TPathHelper::Instance().SetProgramDir(dir, create);
}

// ---- names ----

std::string AppFile(std::string_view name) {
  return ProgramDir() + std::string(name);
}

std::string AppFileLower(std::string_view name) {
  return ProgramDir() + LowerCase(name);
}

std::string IncludeBackslash(std::string_view path) {
  std::string result(path);
  // An empty path stays empty, and the root "/" stays "/".
  if (!result.empty() && result.back() != '/') result.push_back('/');
  return result;
}

std::string_view WithoutTrailingSlashes(std::string_view path) {
  // size > 1 keeps the root: "///" gives "/" and "/a//" gives "/a".
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  return path;
}

std::string ExcludeBackslashes(std::string_view path) {
  return std::string(WithoutTrailingSlashes(path));
}

std::string FileExtension(std::string_view name) {
  // Searching for "." or "/" together finds which comes last. "a.tar.gz" gives "gz", and
  // "dir.v/file" hits the "/" and gives "".
  const auto pos = name.find_last_of("./");
  if (pos == std::string_view::npos || name[pos] != '.') return "";
  return std::string(name.substr(pos + 1));
}

// ---- temporary files ----

std::string TempDir() {
  return Path_TPathHelper::Instance().TempDir();
}

std::string PlatformTempFile(const std::string& prefix) {
  return CreateTempFileIn(TempDir(), prefix);
}

std::string PlatformTempTarget(const std::string& prefix) {
  // Counts from 1 per process. For prefix "dl" in process 4321, the second call gives
  // "dlp4321n2.tmp".
  static std::atomic<std::uint64_t> counter{0};
  const std::string folder = TempDir();
  if (folder.empty()) return "";
  return folder + "/" + prefix + "p" + std::to_string(getpid()) + "n" + std::to_string(++counter) +
         ".tmp";
}

std::string UniqueTempName(const std::string& prefix, const std::string& extension) {
  const std::string folder = TempDir();
  if (folder.empty()) return "";
  return UniqueTempNameIn(folder, prefix, extension);
}

// ---- server paths ----

std::string IncludeSlash(std::string_view path) {
  std::string result(path);
  // Unlike IncludeBackslash, an empty path becomes "/".
  if (result.empty() || result.back() != '/') result.push_back('/');
  return result;
}

std::string IncludeLeadingSlash(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  return "/" + std::string(path);
}

std::string ExcludeSlash(std::string_view path) {
  // Removes only one slash: "a//" gives "a/".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string ExcludeLeadingSlash(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

std::string LastPathPart(std::string_view path) {
  // "a/b/" gives "b", and "/" gives "".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  // Leading slashes of the name are dropped, so JoinPath("/tmp", "//x") gives "/tmp/x".
  while (!name.empty() && name.front() == '/')
    name.remove_prefix(1);
  return IncludeBackslash(folder) + std::string(name);
}

tPathParts SplitPath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  // A slash at position 0 keeps "/" as the folder instead of an empty one.
  return {std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash)),
          std::string(path.substr(slash + 1))};
}

// ---- file facts ----

bool DirExists(const std::string& path) {
  return IsExistingDirectory(path);
}

bool IsDirectory(const std::string& path) {
  return IsExistingDirectory(path);
}

bool ForceDirs(const std::string& path) {
  if (path.empty())
    throw std::invalid_argument("Verzeichnis kann nicht erstellt werden: leerer Pfad");
  return CreateFolders(ExcludeBackslashes(path));
}

bool ForceFileDir(const std::string& fileName) {
  const std::string folder = SplitPath(fileName).folder;
  if (folder.empty()) return true;
  // CreateFolders is tried only when the folder is missing.
  return DirExists(folder) || CreateFolders(folder);
}

std::int64_t FileSizeOf(const std::string& path) {
  const auto info = GetFileInfo(path);
  if (!info) return -1;
  return info->directory ? 0 : info->size;
}

tDateTime FileDateOf(const std::string& path) {
  const auto info = GetFileInfo(path);
  return info ? info->lastWrite : 0;
}

bool DeleteByMask(const std::string& mask, std::vector<std::string>* errorList) {
  return DeleteFilesByMask(mask, errorList);
}

// ---- display ----

std::string FormatSize(std::string_view byteWord, std::string_view kbWord, std::string_view mbWord,
                       std::string_view gbWord, std::int64_t value) {
  constexpr std::int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  std::string_view unit;
  double scaled = 0;
  // The largest reached unit wins. 1023 prints in bytes, while 1024 is 1,00 KB.
  if (value >= kGB) {
    scaled = static_cast<double>(value) / 1024 / 1024 / 1024;
    unit = gbWord;
  } else if (value >= kMB) {
    scaled = static_cast<double>(value) / 1024 / 1024;
    unit = mbWord;
  } else if (value >= kKB) {
    scaled = static_cast<double>(value) / 1024;
    unit = kbWord;
  } else {
    char buffer[32];
    // Below 1 KB the number is right-aligned in six characters followed by one blank, e.g. "  1023
    // Byte".
    std::snprintf(buffer, sizeof buffer, "%6lld ", static_cast<long long>(value));
    return buffer + std::string(byteWord);
  }
  // to_chars does not look at the locale; the decimal comma is put in here.
  char digits[64];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, scaled, std::chars_format::fixed, 2);
  // When to_chars fails, the number is empty.
  std::string number(digits, error == std::errc() ? end : digits);
  for (char& c : number)
    if (c == '.') c = ',';
  // For 1536: 1.5 is formatted as "1.50", becomes "1,50", and is padded with five blanks to "
  // 1,50" before " KB".
  if (number.size() < 9) number.insert(0, 9 - number.size(), ' ');
  return number + " " + std::string(unit);
}

}  // namespace qb
