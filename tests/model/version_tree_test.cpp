/*
 * Checks the version tree. tVerRoot holds a "/" folder with one folder per path part, and
 * FindOrCreateFile and FindOrCreateDir find or build entries by exact name, preferring the last
 * matching one. Files hold versions that can be sorted and queried by kind. The tree can be walked
 * while its empty entries are removed, saved to and loaded from a stream, and mirrored into a tree
 * view. A live root is what VersionRoot() returns.
 */
#include "model/version_tree.h"

#include <gtest/gtest.h>

#include "model/record_stream.h"
#include "model/record_stream_memory.h"
#include "support/fake_tree_view.h"

namespace qb {
namespace {

using test::FakeTreeItem;
using test::FakeTreeView;

TEST(VersionTreeTest, FindOrCreateFileMakesTheFoldersOnceAndKeepsTheirSpelling) {
  tVerRoot root;
  tVerFile& file = root.FindOrCreateFile("/home/a/b.txt");
  // An absolute path gets one top folder named "/" under the root, then one folder per path part.
  ASSERT_EQ(root.Count(), 1);
  tVerDir* slash = root.SubDir(0);
  EXPECT_EQ(slash->GetName(), "/");
  ASSERT_EQ(slash->Count(), 1);
  EXPECT_EQ(slash->SubDir(0)->GetName(), "home");
  EXPECT_EQ(slash->SubDir(0)->SubDir(0)->GetName(), "a");
  EXPECT_EQ(file.Name(), "b.txt");
  EXPECT_EQ(file.Count(), 0);
  // A second lookup of the same path returns the same file and adds nothing.
  EXPECT_EQ(&root.FindOrCreateFile("/home/a/b.txt"), &file);
  EXPECT_EQ(root.SubDir(0)->SubDir(0)->SubDir(0)->FileCount(), 1);

  // Names are told apart exactly: another spelling is another file.
  tVerFile& other = root.FindOrCreateFile("/home/A/B.TXT");
  EXPECT_NE(&other, &file);
  // home now holds the folders "a" and "A".
  EXPECT_EQ(root.SubDir(0)->SubDir(0)->Count(), 2);
  EXPECT_EQ(other.FullName(), "/home/A/B.TXT");
}

// A walk looks the folder up once and the files in it: the same entries as full names give,
// doubled separators and the file-system root included.
TEST(VersionTreeTest, AFolderAndANameFindWhatTheFullNameFinds) {
  tVerRoot root;
  for (const std::string full :
       {"/home/a/b.txt", "/home//a/c.txt", "//x.txt", "/y.txt", "rel/z.txt", "frei.txt"}) {
    tVerFile& made = root.FindOrCreateFile(full);
    const std::size_t slash = full.rfind('/');
    // The split is after the last slash; the folder part keeps that slash, and a name without a
    // slash has an empty folder part.
    const std::string folder = slash == std::string::npos ? "" : full.substr(0, slash + 1);
    // Looking up the folder part and then the bare name must reach the same file as the full-name
    // lookup, so both split doubled slashes and relative paths alike.
    tVerFile& found = root.FindOrCreateDir(folder).FindOrCreateFile(full.substr(folder.size()));
    EXPECT_EQ(&found, &made) << full;
  }
  // FullName joins the parts with single slashes.
  EXPECT_EQ(root.FindOrCreateFile("/home/a/c.txt").FullName(), "/home/a/c.txt");
  // A folder path with a trailing slash finds the same folder that a file's Dir gives.
  EXPECT_EQ(&root.FindOrCreateDir("/home/a/"), root.FindOrCreateFile("/home/a/b.txt").Dir());
}

TEST(VersionTreeTest, PathsNeverDoubleTheSeparator) {
  tVerRoot root;
  // A file directly under "/" gets no extra slash from that folder's name.
  EXPECT_EQ(root.FindOrCreateFile("/vmlinuz").FullName(), "/vmlinuz");
  tVerFile& file = root.FindOrCreateFile("/home/anna/Daten/brief.doc");
  EXPECT_EQ(file.FullName(), "/home/anna/Daten/brief.doc");
  // FolderPath has no trailing slash, except for "/" itself.
  EXPECT_EQ(file.Dir()->FolderPath(), "/home/anna/Daten");
  EXPECT_EQ(root.SubDir(0)->FolderPath(), "/");
  EXPECT_EQ(root.SubDir(0)->SubDir(0)->FolderPath(), "/home");
}

TEST(VersionTreeTest, LookupAnswersLikeAScanFromTheLastEntry) {
  tVerRoot root;
  tVerDir* folder = tGenericNode::NewChild<tVerDir>(root);
  folder->SetName("/");
  tVerFile& first = folder->NewFile("x.txt");
  tVerFile& second = folder->NewFile("x.txt");  // as a stored index may hold
  // With two files of one name, the lookup returns the one added last.
  EXPECT_EQ(&root.FindOrCreateFile("/x.txt"), &second);
  folder->DeleteFile(&second);
  // Once that one is deleted, the earlier one is found and no new file is made.
  EXPECT_EQ(&root.FindOrCreateFile("/x.txt"), &first);
  EXPECT_EQ(folder->FileCount(), 1);

  tVerDir* a = tGenericNode::NewChild<tVerDir>(*folder);
  a->SetName("a");
  tVerDir* b = tGenericNode::NewChild<tVerDir>(*folder);
  b->SetName("a");
  // Folders follow the same rule: the later "a" wins.
  EXPECT_EQ(root.FindOrCreateFile("/a/f").Dir(), b);
  tGenericNode::Destroy(b);
  EXPECT_EQ(root.FindOrCreateFile("/a/g").Dir(), a);
  a->SetName("renamed");
  // Lookup uses the current name, so a renamed folder is found only under its new name.
  EXPECT_EQ(folder->FindSubDir("a"), nullptr);
  EXPECT_EQ(folder->FindSubDir("renamed"), a);
}

// Numbers come from Count() + 1, so each added version gets the next number; the backup time is
// 0.5 after the file time.
tVerVersion& AddVersion(tVerFile& file, int kind, double fileTime, bool missing = false) {
  tVerVersion& v = file.CreateVersion(file.Count() + 1, static_cast<std::uint8_t>(kind), "h");
  v.FileTime = fileTime;
  v.BackupTime = fileTime + 0.5;
  v.Missing = missing;
  return v;
}

TEST(VersionTreeTest, LatestVersionHonoursKindAndMissing) {
  tVerRoot root;
  tVerFile& file = root.FindOrCreateFile("/a.txt");
  // A file without versions gives nullptr.
  EXPECT_EQ(file.LatestVersion(0), nullptr);
  tVerVersion& weekly = AddVersion(file, 3, 10);
  tVerVersion& instant = AddVersion(file, 1, 20);
  AddVersion(file, 3, 30, /*missing=*/true);
  // In these cases only versions whose kind is at least the argument are considered, and missing
  // ones are passed over. For 2 that leaves the weekly version, since the newer kind-3 version is
  // missing. For 4 nothing is left.
  EXPECT_EQ(file.LatestVersion(2), &weekly);
  EXPECT_EQ(file.LatestVersion(1), &instant);
  EXPECT_EQ(file.LatestVersion(4), nullptr);
  // Equal file times: the first in list order wins.
  tVerVersion& sameTime = AddVersion(file, 1, 20);
  EXPECT_EQ(file.LatestVersion(0), &instant);
  EXPECT_NE(&sameTime, &instant);
}

TEST(VersionTreeTest, SortByBackupTimeKeepsEqualTimesInOrder) {
  tVerRoot root;
  tVerFile& file = root.FindOrCreateFile("/a.txt");
  const double times[] = {5, 1, 3, 1, 5};
  for (double t : times)
    file.NewVersion().BackupTime = t;
  std::vector<tVerVersion*> before;
  for (int i = 0; i < file.Count(); ++i)
    before.push_back(file.Version(i));
  file.SortByBackupTime();
  // Times 5, 1, 3, 1, 5 sort to the positions 1, 3, 2, 0, 4: equal times keep their list order.
  const std::vector<tVerVersion*> expected = {before[1], before[3], before[2], before[0],
                                              before[4]};
  for (int i = 0; i < file.Count(); ++i)
    EXPECT_EQ(file.Version(i), expected[i]) << i;
  // Indexes outside 0 to Count() - 1 give nullptr.
  EXPECT_EQ(file.Version(5), nullptr);
  EXPECT_EQ(file.Version(-1), nullptr);
}

TEST(VersionTreeTest, ForEachFileWithDeleteEmptyPrunesInTheSameWalk) {
  tVerRoot root;
  root.FindOrCreateFile("/home/leer/ohne.txt");                   // no versions
  AddVersion(root.FindOrCreateFile("/home/voll/mit.txt"), 2, 1);  // one version
  root.FindOrCreateFile("/home/voll/ohne.txt");
  std::vector<std::string> seen;
  // With true, files without versions are removed during the walk, along with folders left empty.
  // A callback result of 0 continues the walk.
  const int result = root.ForEachFile(true, [&seen](tVerFile& file) {
    seen.push_back(file.FullName());
    return 0;
  });
  EXPECT_EQ(result, 0);
  // Files and folders from the last to the first.
  EXPECT_EQ(seen, (std::vector<std::string>{"/home/voll/ohne.txt", "/home/voll/mit.txt",
                                            "/home/leer/ohne.txt"}));
  // The folder leer held only a versionless file, so it is gone and home holds only voll.
  tVerDir* home = root.SubDir(0)->SubDir(0);
  ASSERT_EQ(home->Count(), 1);
  EXPECT_EQ(home->SubDir(0)->GetName(), "voll");
  EXPECT_EQ(home->SubDir(0)->FileCount(), 1);
  EXPECT_EQ(root.FindOrCreateFile("/home/leer/x").Dir()->FileCount(), 1);  // made anew

  // A non-zero result ends the walk.
  int calls = 0;
  // The first call returns 9, which stops the walk and becomes its result.
  EXPECT_EQ(root.ForEachFile(false, [&calls](tVerFile&) { return ++calls == 1 ? 9 : 0; }), 9);
  EXPECT_EQ(calls, 1);
}

TEST(VersionTreeTest, SaveAndLoadRoundTripRenamesTheRoot) {
  tVerRoot root;
  root.LastNumber = 17;
  tVerVersion& v = AddVersion(root.FindOrCreateFile("/home/anna/ä ö.txt"), 3, 46000.25);
  v.Size = 1234;
  v.StoredSize = 567;
  v.Hash = "0123456789ABCDEF0123456789ABCDEF";
  AddVersion(root.FindOrCreateFile("/home/anna/b.doc"), 6, 46001, true);
  root.FindOrCreateFile("/etc/leer");
  // The name set here does not survive the load; the loaded root gets the default root name.
  root.SetName("anders");

  ACS_TACMemoryStream stream;
  root.SaveToStream(stream);
  stream.Seek(0, tSeekOrigin::Begin);
  tVerRoot loaded;
  loaded.FindOrCreateFile("/alt/weg.txt");  // discarded by the load
  loaded.LoadRoot(stream);
  EXPECT_EQ(loaded.GetName(), "Orvane Rechenzentrum");
  // The load consumes exactly the bytes that were saved.
  EXPECT_EQ(stream.Remaining(), 0);

  ACS_TACMemoryStream again;
  // With the same name set again, saving the loaded tree must produce the first save's bytes
  // exactly.
  loaded.SetName("anders");
  loaded.SaveToStream(again);
  ASSERT_EQ(again.Size(), stream.Size());
  EXPECT_TRUE(std::equal(again.Memory().begin(), again.Memory().end(), stream.Memory().begin()));

  const tVerFile& file = loaded.FindOrCreateFile("/home/anna/ä ö.txt");
  ASSERT_EQ(file.Count(), 1);
  EXPECT_EQ(file.Version(0)->Size, 1234);
  EXPECT_EQ(file.Version(0)->StoredSize, 567);
  EXPECT_EQ(file.Version(0)->FileTime, 46000.25);
  EXPECT_EQ(file.Version(0)->Hash, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(file.Version(0)->Kind, 3);
  EXPECT_TRUE(loaded.FindOrCreateFile("/home/anna/b.doc").Version(0)->Missing);
  // The folder made before the load is gone.
  EXPECT_EQ(loaded.FindSubDir("/")->FindSubDir("alt"), nullptr);
}

TEST(VersionTreeTest, TruncatedRecordsEndInTheReadError) {
  tVerRoot root;
  AddVersion(root.FindOrCreateFile("/home/anna/a.txt"), 2, 1);
  ACS_TACMemoryStream stream;
  root.SaveToStream(stream);
  const auto bytes = stream.Memory();
  // Every shorter prefix of the saved bytes, the empty one included, must make LoadRoot throw
  // EReadError; subspan takes a view without copying.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    ACS_TACCustomMemoryStream part(bytes.subspan(0, cut));
    tVerRoot loaded;
    EXPECT_THROW(loaded.LoadRoot(part), EReadError) << cut;
  }
}

TEST(VersionTreeTest, MirroredRootShowsEveryFolder) {
  FakeTreeView view;
  {
    // A root given a view mirrors itself into it: the top item is expanded and shows the default
    // root name.
    tVerRoot root(&view);
    auto* top = static_cast<FakeTreeItem*>(root.TreeNode());
    EXPECT_TRUE(top->Expanded());
    EXPECT_EQ(top->Text(), "Orvane Rechenzentrum");
    root.FindOrCreateFile("/home/anna/a.txt");
    ASSERT_EQ(top->Children().size(), 1u);
    EXPECT_EQ(top->Children()[0]->Text(), "/");
    // Four items: the root, "/", home and anna. Only folders get items, not the file.
    EXPECT_EQ(view.ItemCount(), 4u);
    EXPECT_EQ(root.FindSubDir("/")->FindSubDir("home")->GetName(), "home");
  }
  // Destroying the root at the end of the scope removes all of its items.
  EXPECT_EQ(view.ItemCount(), 0u);
}

TEST(VersionTreeTest, TheNewestRootIsTheProgramsRoot) {
  auto root = std::make_unique<tVerRoot>();
  // The root just made is the one VersionRoot() returns.
  EXPECT_EQ(VersionRoot(), root.get());
  root.reset();
  // Once it is destroyed, VersionRoot() gives nullptr.
  EXPECT_EQ(VersionRoot(), nullptr);
}

}  // namespace
}  // namespace qb
