/*
 * Checks the rows built for display. FolderContentsRows lists a folder's subfolders before its
 * files and shows each file's newest version as formatted size and times. VersionRows gives one
 * row per version with the kind's name and a state.
 */
#include "model/version_display.h"

#include <gtest/gtest.h>

#include "model/version_tree.h"
#include "platform/date_time.h"

namespace qb {
namespace {

TEST(VersionDisplayTest, FolderShowsSubfoldersThenFilesWithTheirNewestVersion) {
  tVerRoot root;
  tVerFile& stored = root.FindOrCreateFile("/home/anna/brief.doc");
  tVerVersion& v = stored.CreateVersion(1, 3, "h");
  v.Size = 1536;
  v.FileTime = EncodeDateTime(2026, 11, 30, 9, 15, 0);
  v.BackupTime = EncodeDateTime(2026, 12, 1, 20, 0, 1);
  root.FindOrCreateFile("/home/anna/leer.txt");
  root.FindOrCreateFile("/home/anna/Post/alt.doc");

  // The root holds only the "/" folder, so its contents are a single drive row, not a folder row.
  const auto top = FolderContentsRows(root);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].icon, tRowIcon::Drive);
  EXPECT_EQ(top[0].name, "/");

  // stored.Dir() is the folder holding brief.doc, so its rows are the subfolder Post followed by
  // its two files.
  const auto rows = FolderContentsRows(*stored.Dir());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].icon, tRowIcon::Folder);
  EXPECT_EQ(rows[0].name, "Post");
  EXPECT_EQ(rows[1].name, "brief.doc");
  // 1536 / 1024 = 1.5, shown with a decimal comma, two decimals and leading blanks.
  EXPECT_EQ(rows[1].size, "     1,50 KB");
  EXPECT_EQ(rows[1].fileTime, "30.11.26 09:15:00");
  EXPECT_EQ(rows[1].backupTime, "01.12.26 20:00:01");
  EXPECT_EQ(rows[1].file, &stored);
  EXPECT_EQ(rows[2].name, "leer.txt");
  EXPECT_EQ(rows[2].size, "???");
  EXPECT_EQ(rows[2].fileTime, "???");
  EXPECT_EQ(rows[2].backupTime, "???");
}

TEST(VersionDisplayTest, VersionRowsShowKindAndState) {
  tVerRoot root;
  tVerFile& file = root.FindOrCreateFile("/a.txt");
  tVerVersion& ok = file.CreateVersion(7, 2, "h");
  ok.Size = 12;
  ok.FileTime = EncodeDateTime(2026, 12, 12, 10, 0, 0);
  tVerVersion& missing = file.CreateVersion(42, 6, "h");
  missing.Missing = true;

  const auto rows = VersionRows(file);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fileTime, "12.12.26 10:00:00");
  // Twelve bytes stay below a kilobyte and are shown as a padded byte count.
  EXPECT_EQ(rows[0].size, "    12 Byte");
  // Kind 2 shows "täglich" and kind 6 "einmal", the same names KindName gives.
  EXPECT_EQ(rows[0].kindName, "täglich");
  EXPECT_EQ(rows[0].state, "ok");
  EXPECT_EQ(rows[1].kindName, "einmal");
  // A missing version shows "?" and its number in parentheses in place of "ok".
  EXPECT_EQ(rows[1].state, "? (42)");
  EXPECT_EQ(rows[1].version, &missing);
}

}  // namespace
}  // namespace qb
