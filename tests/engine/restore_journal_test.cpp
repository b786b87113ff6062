// The journal of restores in progress: a restore killed while it writes a file leaves its
// partial file behind, and the next start removes it, and only it.

#include "engine/restore_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "platform/target_folder.h"
#include "shell/core/paths.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::ReadWholeFile;

// The partial files in a folder.
std::vector<std::string> PartialFiles(const std::string& folder) {
  // Collects bare names, not paths, of the entries IsPartialFileName accepts.
  std::vector<std::string> found;
  for (const tDirEntry& entry : ListFolder(folder))
    if (IsPartialFileName(entry.name)) found.push_back(entry.name);
  return found;
}

class RestoreJournalTest : public test::WorkerFixture {};

TEST_F(RestoreJournalTest, ARestoreKilledWhileWritingIsCleanedUpAtTheNextStart) {
  // One file under rule 2; after collecting, the test asserts exactly one version to restore.
  const std::string file = Tree().WriteFile("home/bericht.txt", test::RandomBytes(300000));
  RuleFor(file, 2);
  Worker().CollectJobs(true);
  tVerFile& entry = Roots().versions->FindOrCreateFile(file);
  ASSERT_EQ(entry.Count(), 1);
  const std::string target = Tree().WriteFile("ziel/bericht.txt", "die alte Fassung");
  // The target already exists with other content, so the restore asks, and Yes lets it go on to
  // write.
  Host().overwriteAnswers = {tOverwriteAnswer::Yes};
  // The child restores and is killed as soon as it writes the target's bytes.
  Host().onProgress = [](const std::string& call) {
    // The child kills itself with SIGKILL at the first progress report naming the unpacking step,
    // so it dies with its partial file on disk and no chance to tidy up.
    if (call.find("Entpacke Datei") != std::string::npos) kill(getpid(), SIGKILL);
  };
  // The restore runs in a forked child so that the kill ends only the child; the parent then
  // checks what the dead child left behind.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    Worker().RestoreFile(entry, target, error);
    // Reached only if the kill never happened; the parent's WIFSIGNALED assertion then fails.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::vector<std::string> left = PartialFiles(Tree().Path("ziel"));
  ASSERT_EQ(left.size(), 1u);
  // The journal holds the full path of the one partial file followed by a NUL byte; entries end in
  // NUL, which lets a path contain a newline, as RemoveTakesOutOneEntry shows.
  EXPECT_EQ(ReadWholeFile(AppFile(kRestoreJournalName)),
            Tree().Path("ziel/" + left[0]) + std::string(1, '\0'));
  // The old target is untouched: the partial file is written beside it, not over it.
  EXPECT_EQ(ReadWholeFile(target), "die alte Fassung");

  // Cleanup returns the number of partial files it removed, here 1, and deletes the journal
  // afterwards.
  EXPECT_EQ(CleanUpUnfinishedRestores(), 1);
  EXPECT_TRUE(PartialFiles(Tree().Path("ziel")).empty());
  EXPECT_FALSE(PathExists(AppFile(kRestoreJournalName)));
  EXPECT_EQ(ReadWholeFile(target), "die alte Fassung");

  // A restore that ends leaves neither a partial file nor a journal.
  Host().onProgress = nullptr;
  // The answer from the first run is used up, so it is set again.
  Host().overwriteAnswers = {tOverwriteAnswer::Yes};
  std::string error;
  EXPECT_EQ(Worker().RestoreFile(entry, target, error), 0) << error;
  EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(file));
  EXPECT_TRUE(PartialFiles(Tree().Path("ziel")).empty());
  EXPECT_FALSE(PathExists(AppFile(kRestoreJournalName)));
}

// Of the seven journal entries only the first is removed: a regular file with a partial name. Kept
// are a normal file, a name one character too long, a link (whose target must survive), a
// directory, a path that does not exist and a relative path.
TEST_F(RestoreJournalTest, OnlyPartialFilesAreDeleted) {
  const std::string folder = Tree().MakeFolder("ziel");
  const std::string partial = Tree().WriteFile("ziel/.~KTrAb3dE9", "halb");
  const std::string ownFile = Tree().WriteFile("ziel/brief.txt", "Brief");
  const std::string lookAlike = Tree().WriteFile("ziel/.~KTrAb3dE9x", "Brief");
  const std::string linkTarget = Tree().WriteFile("anderswo.txt", "fremd");
  ASSERT_EQ(symlink(linkTarget.c_str(), (folder + "/.~KTrLink01").c_str()), 0);
  ASSERT_EQ(mkdir((folder + "/.~KTrOrdner").c_str(), 0700), 0);
  tRestoreJournal journal;
  for (const std::string& path :
       {partial, ownFile, lookAlike, folder + "/.~KTrLink01", folder + "/.~KTrOrdner",
        folder + "/.~KTrWeg000", std::string("relativ/.~KTrAb3dE9")})
    ASSERT_TRUE(journal.Add(path));
  // An entry cut off by a crash in the middle of its write.
  {
    // The partial path is appended without its NUL, like an entry torn by a crash; the count stays
    // 1 and nothing else is touched.
    std::FILE* out = std::fopen(journal.File().c_str(), "ab");
    ASSERT_NE(out, nullptr);
    std::fputs(partial.c_str(), out);
    std::fclose(out);
  }

  EXPECT_EQ(CleanUpUnfinishedRestores(), 1);
  EXPECT_FALSE(PathExists(partial));
  EXPECT_EQ(ReadWholeFile(ownFile), "Brief");
  EXPECT_EQ(ReadWholeFile(lookAlike), "Brief");
  EXPECT_EQ(ReadWholeFile(linkTarget), "fremd");
  EXPECT_TRUE(IsExistingDirectory(folder + "/.~KTrOrdner"));
  EXPECT_FALSE(PathExists(journal.File()));
  // With the journal gone, a second run finds nothing and returns 0.
  EXPECT_EQ(CleanUpUnfinishedRestores(), 0);  // nothing to do without a journal
}

TEST_F(RestoreJournalTest, RemoveTakesOutOneEntry) {
  // A journal at a path of the test's own choosing rather than the program's default.
  tRestoreJournal journal(Tree().Path("journal"));
  ASSERT_TRUE(journal.Add("/a/.~KTr000001"));
  // A newline inside a path survives because entries end in NUL, not at line ends.
  ASSERT_TRUE(journal.Add("/b\nmit Zeilenumbruch/.~KTr000002"));
  journal.Remove("/a/.~KTr000001");
  // Remove rewrites the journal with the remaining entry and its NUL.
  EXPECT_EQ(ReadWholeFile(journal.File()), std::string("/b\nmit Zeilenumbruch/.~KTr000002") + '\0');
  // Removing an entry that is not there changes nothing; removing the last entry deletes the
  // journal file.
  journal.Remove("/nicht/darin");
  journal.Remove("/b\nmit Zeilenumbruch/.~KTr000002");
  EXPECT_FALSE(PathExists(journal.File()));
}

TEST(PartialFileNames, AreShortAndRecognised) {
  const std::string name = NewPartialFileName();
  // An 11-byte name is accepted, while the rejected names below show that the ".~KTr" prefix,
  // exact length and no slash or dot after the prefix all matter.
  EXPECT_EQ(name.size(), 11u);
  EXPECT_TRUE(IsPartialFileName(name));
  // Two calls in a row give different names.
  EXPECT_NE(NewPartialFileName(), name);
  for (const char* other : {".~KTr", ".~KTr12345", ".~KTr1234567", ".~KTr12/456", "~KTr123456",
                            ".~KTx123456", ".~KTr12.456"})
    EXPECT_FALSE(IsPartialFileName(other)) << other;
}

}  // namespace
}  // namespace qb
