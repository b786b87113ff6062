// The index after a run, over a connection to a local "server" folder: the server's copy is
// never left naming objects that are gone or lacking versions that were stored, an index
// that cannot be written loses nothing, and a backup set whose index another installation
// wrote is left alone.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/index_file.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "support/small_file_system.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::ReadWholeFile;
using test::WorkerFixture;

class RunIndexTest : public WorkerFixture {
 protected:
  void BackUpNow() { Worker().CollectJobs(true); }
  std::string ServerIndex() { return ReadWholeFile(Tree().Path("server/backup/index.swf")); }
  std::string LocalIndex() { return ReadWholeFile(AppFile(kIndexFileName)); }
  bool OnServer(const std::string& name) {
    return PathExists(Tree().Path("server/backup/" + name));
  }
  int IndexUploads() {
    return static_cast<int>(Server().CallsStartingWith("Upload|backup\\index.swf").size());
  }
  // The next file read for storing changes while it is read: it stays queued.
  void ChangeWhileRead(const std::string& path) {
    Worker().ReadHook = [path, changed = false](const std::string&, std::int64_t) mutable {
      if (!changed) std::ofstream(path, std::ios::app) << "+";
      changed = true;
    };
  }
  std::size_t Boxes(const std::string& start) {
    return Host().CallsStartingWith("MessageBox|Orvane Quillbank|" + start).size();
  }
};

TEST_F(RunIndexTest, AFailedIndexUploadIsTriedAgainAndNeverForgotten) {
  // A change of the rules waits for the index to go up; the upload before the files fails.
  Worker().IndexFileChanged = true;
  Server().uploadFailures.push_back({.atCall = 1, .text = "Verbindung verloren"});
  BackUpNow();
  // The end of the run tries again: the server has this installation's index.
  EXPECT_EQ(IndexUploads(), 2);
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_EQ(ServerIndex(), LocalIndex());
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Completed);

  // Both uploads fail: the flag stays for the next run, which uploads.
  Worker().IndexFileChanged = true;
  Server().uploadFailures = {{.atCall = 3}, {.atCall = 4}};
  BackUpNow();
  EXPECT_TRUE(Worker().IndexFileChanged);
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Failed);
  EXPECT_FALSE(Worker().LastRunNote.empty());
  BackUpNow();
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_EQ(ServerIndex(), LocalIndex());
}

TEST_F(RunIndexTest, ARunThatOnlyDeletedObjectsUploadsTheIndex) {
  Tree().WriteFile("home/a.txt", "A");
  const std::string b = Tree().WriteFile("home/b.txt", "B");
  RuleFor(Tree().Path("home") + "/*.txt", 1);
  BackUpNow();
  ASSERT_EQ(IndexUploads(), 1);
  // The user deletes the version of a.txt; b.txt changes but cannot be stored in this run.
  tVerFile& a = Roots().versions->FindOrCreateFile(Tree().Path("home/a.txt"));
  const std::string object = "kt" + std::to_string(a.Version(0)->Number) + ".swf";
  DeleteFileAt(Tree().Path("home/a.txt"));
  a.DeleteVersion(a.Version(0));
  Tree().WriteFile("home/b.txt", "BBB");
  ChangeWhileRead(b);
  BackUpNow();
  EXPECT_EQ(Worker().LastRun, tRunOutcome::FilesLeft);
  EXPECT_EQ(Worker().LastRunFilesLeft, 1);
  // The object is gone, and so is its name from the server's index.
  EXPECT_FALSE(OnServer(object));
  EXPECT_EQ(IndexUploads(), 2);
  EXPECT_EQ(ServerIndex(), LocalIndex());
  EXPECT_FALSE(Worker().IndexFileChanged);
}

TEST_F(RunIndexTest, AnIndexThatCannotBeWrittenLosesNothing) {
  test::SmallFileSystem data(Tree().MakeFolder("klein"));
  ASSERT_TRUE(data.Mounted()) << "the test mounts a small tmpfs (it needs to run as root)";
  SetProgramDir(Tree().Path("klein"));
  ASSERT_TRUE(Worker().WriteIndex());
  BackUpNow();  // nothing due: the server gets no index yet
  const std::string before = LocalIndex();

  const std::string a = Tree().WriteFile("home/a.txt", "A");
  RuleFor(Tree().Path("home") + "/*.txt", 1);
  data.Fill();
  BackUpNow();
  // Told why; the version stays in the tree, the older index is neither uploaded nor read
  // back in its place.
  ASSERT_EQ(Boxes("Die Indexdatei kann nicht geschrieben werden."), 1u);
  EXPECT_NE(Host().CallsStartingWith("MessageBox|Orvane Quillbank|Die Indexdatei")[0].find(
                ErrorText(ENOSPC)),
            std::string::npos);
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Failed);
  EXPECT_TRUE(Worker().IndexFileChanged);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(a).Count(), 1);
  EXPECT_EQ(Roots().versions->LastNumber, 1);
  EXPECT_EQ(IndexUploads(), 0);
  EXPECT_EQ(LocalIndex(), before);

  // The next run that can write catches up: the object stays and the index names it.
  data.Free();
  BackUpNow();
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Completed);
  EXPECT_TRUE(OnServer("kt1.swf"));
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_EQ(ServerIndex(), LocalIndex());
  tModelRoots read;
  read.CreateFresh();
  tIndexFigures figures;
  ASSERT_EQ(ReadIndexFile(AppFile(kIndexFileName), keyCheck_, *read.versions, *read.rules, figures),
            kIndexLoaded);
  EXPECT_EQ(read.versions->FindOrCreateFile(a).Count(), 1);
  SetProgramDir(Tree().Path("data"));
}

struct OwnerCase {
  std::string name;
  bool serverTags;  // the server offers an ETag or a time; else the bytes decide
};

class AnotherInstallationTest : public RunIndexTest,
                                public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(AnotherInstallationTest, StoresAndDeletesNothingUntilTheSetIsTakenOver) {
  Server().stampTags = GetParam().serverTags;
  const std::string a = Tree().WriteFile("home/a.txt", "A");
  RuleFor(Tree().Path("home") + "/*.txt", 1);
  BackUpNow();
  ASSERT_EQ(Worker().LastRun, tRunOutcome::Completed);
  // Another installation writes the server's index (as long as ours, other bytes), and an
  // object this installation does not know.
  std::string foreign = ServerIndex();
  for (char& c : foreign)
    c = static_cast<char>(c ^ 0x5A);
  std::ofstream(Tree().Path("server/backup/index.swf"), std::ios::binary) << foreign;
  std::ofstream(Tree().Path("server/backup/kt2.swf"), std::ios::binary) << "fremd";

  Tree().WriteFile("home/a.txt", "AA");
  BackUpNow();
  EXPECT_EQ(Boxes("Der Backupsatz auf dem Server wird von einer anderen Quillbank-Installation "
                  "verwendet"),
            1u);
  EXPECT_EQ(Worker().LastRun, tRunOutcome::SetInUse);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(a).Count(), 1);
  EXPECT_EQ(ReadWholeFile(Tree().Path("server/backup/kt2.swf")), "fremd");
  EXPECT_EQ(ServerIndex(), foreign);
  EXPECT_TRUE(Server().CallsStartingWith("Upload|").size() == 2u);  // the first run's only
  EXPECT_TRUE(Server().CallsStartingWith("DeleteFile|").empty());

  // Taken over on purpose, the set is this installation's again.
  Worker().TakeOverBackupSet = true;
  BackUpNow();
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Completed);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(a).Count(), 2);
  EXPECT_EQ(ServerIndex(), LocalIndex());
  Tree().WriteFile("home/a.txt", "AAA");
  BackUpNow();
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Completed);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(a).Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Server, AnotherInstallationTest,
                         ::testing::Values(OwnerCase{"WithTags", true},
                                           OwnerCase{"BytesOnly", false}),
                         [](const auto& param) { return param.param.name; });

TEST_F(RunIndexTest, AnInstallationWithoutAStampTakesTheServersIndexAsItsOwn) {
  const std::string a = Tree().WriteFile("home/a.txt", "A");
  RuleFor(Tree().Path("home") + "/*.txt", 1);
  BackUpNow();
  // A data folder of an older program has no stamp.
  ASSERT_TRUE(DeleteFileAt(AppFile(kIndexStampFileName)));
  Tree().WriteFile("home/a.txt", "AA");
  BackUpNow();
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Completed);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(a).Count(), 2);
  EXPECT_TRUE(PathExists(AppFile(kIndexStampFileName)));
}

}  // namespace
}  // namespace qb
