/*
 * Resolves an absolute path against the stored version tree using lookups only, so a missing
 * folder gives null and nothing is created. The file lookup splits the path and reuses the folder
 * walk.
 */
#include "app/cli/tree_lookup.h"

#include "model/version_tree.h"
#include "shell/core/paths.h"

namespace qb::cli {

tVerDir* FindStoredFolder(tVerRoot& root, std::string_view path) {
  if (path.empty() || path.front() != '/') return nullptr;
  tVerDir* dir = root.FindSubDir("/");
  std::string_view rest = path.substr(1);
  while (dir && !rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Empty parts are skipped, so "/a//b/" walks a, then b.
    if (!part.empty()) dir = dir->FindSubDir(part);
  }
  return dir;
}

tVerFile* FindStoredFile(tVerRoot& root, std::string_view path) {
  const tPathParts parts = SplitPath(path);
  tVerDir* dir = FindStoredFolder(root, parts.folder);
  return dir ? dir->FindFile(parts.name) : nullptr;
}

}  // namespace qb::cli
