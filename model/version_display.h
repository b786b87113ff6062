#pragma once
// What the restore mode shows of the version tree, as rows of column texts: the contents
// of a folder, and the versions of a file. The windows only put these rows on screen.

#include <string>
#include <vector>

namespace qb {

class tVerDir;
class tVerFile;
class tVerVersion;

enum class tRowIcon { Drive, Folder, File };

struct tFolderRow {
  tRowIcon icon = tRowIcon::File;
  std::string name;
  std::string size;        // files only: with the units "Byte", "KB", "MB", "GB"
  std::string fileTime;    // files only
  std::string backupTime;  // files only
  tVerDir* dir = nullptr;  // the sub-folder of a folder row
  tVerFile* file = nullptr;
};

// First every sub-folder (the file-system root "/" with the drive picture), then every
// file with its newest version of any kind; a file without one shows "???" three times.
std::vector<tFolderRow> FolderContentsRows(const tVerDir& dir);

struct tVersionRow {
  std::string fileTime;  // the row's caption
  std::string backupTime;
  std::string size;
  std::string kindName;
  std::string state;  // "ok", or "? (<number>)" for a payload missing on the server
  tVerVersion* version = nullptr;
};

// One row per version, in list order.
std::vector<tVersionRow> VersionRows(const tVerFile& file);

}  // namespace qb
