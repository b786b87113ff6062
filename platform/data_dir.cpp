/*
 * Works out folders from environment variables, the user database and the executable's path, each
 * falling back step by step; only SharedDataDirectory checks that a folder exists.
 */
#include "platform/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/file_system.h"

namespace qb {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and one set to "" both come back empty, so callers treat them alike.
  return value ? value : "";
}

std::string StripTrailingSlashes(std::string path) {
  // A lone "/" is kept so the root stays a path.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string HomeDirectory() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

std::string DataDirectoryFromEnvironment() {
  std::string dir = Env("QUILLBANK_HOME");
  // QUILLBANK_HOME is taken even when relative; only the XDG variables must be absolute.
  if (!dir.empty()) return StripTrailingSlashes(dir);
  std::string xdg = Env("XDG_DATA_HOME");
  if (xdg.empty() || xdg.front() != '/') xdg = HomeDirectory() + "/.local/share";
  return StripTrailingSlashes(xdg) + "/quillbank";
}

std::string ConfigDirectoryFromEnvironment() {
  std::string xdg = Env("XDG_CONFIG_HOME");
  if (xdg.empty() || xdg.front() != '/') xdg = HomeDirectory() + "/.config";
  return StripTrailingSlashes(xdg);
}

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "";
  std::string path(buffer.data(), static_cast<size_t>(n));
  const auto slash = path.rfind('/');
  // readlink does not end the text with a NUL, hence the length n; "/qb" gives "/".
  return slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string SharedDataDirectory() {
  const std::string exe = ExecutableDirectory();
  if (!exe.empty()) {
    const auto slash = exe.rfind('/');
    // /usr/local/bin/quillbank gives folder /usr/local/bin, prefix /usr/local and so
    // /usr/local/share/quillbank.
    const std::string prefix = slash == std::string::npos ? exe : exe.substr(0, slash);
    const std::string installed = prefix + "/share/quillbank";
    if (IsExistingDirectory(installed)) return installed;
  }
#ifdef QUILLBANK_SOURCE_DATA_DIR
  return QUILLBANK_SOURCE_DATA_DIR;
#else
  return exe;
#endif
}

}  // namespace qb
