/*
 * Turns the version tree into row texts for the restore view. FolderContentsRows lists the
 * sub-folders and then the files of one folder, and VersionRows lists the versions of one file.
 * Times go through FormatDateTime and sizes through SizeText, which passes the four unit texts of
 * the shared table to FormatSize.
 */
#include "model/version_display.h"

#include "model/schedule.h"
#include "model/version_tree.h"
#include "platform/date_time.h"
#include "shell/core/paths.h"
#include "shell/core/texts.h"

namespace qb {
namespace {

std::string SizeText(std::int64_t bytes) {
  const tUnitTexts shared(kUnitShared);
  return FormatSize(shared(1), shared(2), shared(3), shared(4), bytes);
}

}  // namespace

std::vector<tFolderRow> FolderContentsRows(const tVerDir& dir) {
  std::vector<tFolderRow> rows;
  for (int i = 0; i < dir.Count(); ++i) {
    tVerDir* sub = dir.SubDir(i);
    // A child node that is not a folder gives no row.
    if (!sub) continue;
    tFolderRow row;
    row.name = sub->GetName();
    row.icon = row.name == "/" ? tRowIcon::Drive : tRowIcon::Folder;
    row.dir = sub;
    rows.push_back(std::move(row));
  }
  for (int i = 0; i < dir.FileCount(); ++i) {
    tVerFile* file = dir.File(i);
    tFolderRow row;
    row.name = file->Name();
    row.file = file;
    // Kind 0 as the minimum accepts every kind, so the row shows the non-missing version with the
    // latest file time.
    if (const tVerVersion* latest = file->LatestVersion(0)) {
      row.size = SizeText(latest->Size);
      row.fileTime = FormatDateTime(latest->FileTime);
      row.backupTime = FormatDateTime(latest->BackupTime);
    } else {
      row.size = row.fileTime = row.backupTime = "???";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<tVersionRow> VersionRows(const tVerFile& file) {
  std::vector<tVersionRow> rows;
  for (int i = 0; i < file.Count(); ++i) {
    tVerVersion* version = file.Version(i);
    tVersionRow row;
    row.fileTime = FormatDateTime(version->FileTime);
    row.backupTime = FormatDateTime(version->BackupTime);
    row.size = SizeText(version->Size);
    row.kindName = KindName(version->Kind);
    // A missing payload shows its number, so Number 17 gives "? (17)".
    row.state = version->Missing ? "? (" + std::to_string(version->Number) + ")" : "ok";
    row.version = version;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qb
