#pragma once
// Finding stored folders and files by their path without making any.

#include <string_view>

namespace qb {
class tVerDir;
class tVerFile;
class tVerRoot;
}  // namespace qb

namespace qb::cli {

// The folder of an absolute path ("/home/anna"), or null when it is not in the tree.
tVerDir* FindStoredFolder(tVerRoot& root, std::string_view path);
// The file of an absolute path, or null.
tVerFile* FindStoredFile(tVerRoot& root, std::string_view path);

}  // namespace qb::cli
