// The program's life of a program that runs long (the service): it lets go of the data folder
// between its checks, takes it back before the next and reads anew what another program
// changed meanwhile; and the life of a program that only reads, which takes no lock.

#include "engine/program_life.h"

#include <gtest/gtest.h>

#include "engine/index_file.h"
#include "engine/key_chain.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/data_lock.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/account_file.h"
#include "storage/connection.h"
#include "support/cli_installation.h"
#include "support/fake_host.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

// Each test starts from a fresh temporary tree whose data folder holds an account file and an
// index with one stored file, with the program directory pointed at that folder.
class ProgramLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = tree_.MakeFolder("data");
    // Settings go to a registry file inside the temporary tree, so what one test writes does not
    // reach the next; TearDown empties the path again.
    Settings().SetRegistryFile(tree_.Path("registry.reg"));
    RegSetKeys(kProgramRegKey, kProgramRegKey);
    WriteSetting(kWebDAV, false);
    // This key check is also used by WriteIndexWith, so the index written there matches the
    // account saved below.
    account_.keyCheck = KeyCheckFromKeyWord("Geheimnis 2026");
    account_.userName = "anna";
    account_.password = "erstes";
    account_.backupFolder = "kroft";
    ASSERT_TRUE(SaveAccountFile(data_ + "/" + kAccountFileName, account_, nullptr));
    WriteIndexWith("/home/anna/erster.txt");
    // The program directory is set only after the account and index are written; Load later
    // reaches both through AppFile.
    SetProgramDir(data_);
  }
  void TearDown() override {
    SetProgramDir("");
    Settings().SetRegistryFile("");
  }
  // The index of another program: one file with one version.
  void WriteIndexWith(const std::string& file) {
    tVerRoot versions;
    // The file gets version number 1, and LastNumber is set to match, so the tree's counter equals
    // its highest version.
    versions.FindOrCreateFile(file).CreateVersion(1, 1, "h");
    versions.LastNumber = 1;
    tRegelRoot rules;
    // Each call writes a whole new index, so a second call leaves only its own file in it;
    // TakeBackReadsWhatAnotherProgramChanged relies on this when it expects erster.txt to be gone.
    ASSERT_TRUE(WriteIndexFile(data_ + "/" + kIndexFileName, account_.keyCheck, versions, rules,
                               {1000, 10, 2000, 20}));
  }
  static bool Stored(tProgramLife& life, const std::string& file) {
    // FindOrCreateFile adds an empty entry when the path is absent, so an unknown file yields zero
    // versions and false, but the tree grows; where absence itself is checked, the tests use
    // FindFile instead.
    return life.Roots().versions->FindOrCreateFile(file).Count() > 0;
  }
  void Load(tProgramLife& life) {
    // Both steps are asserted, so a test stops at the first one that fails rather than checking
    // trees that were never read.
    ASSERT_TRUE(life.Worker().Connection().LoadAccount(AppFile(kAccountFileName)));
    ASSERT_EQ(life.Worker().ReadIndex(kIndexFileName), kIndexLoaded);
  }

  test::TempTree tree_;
  std::string data_;
  tAccountData account_;
  test::FakeHost host_;
};

TEST_F(ProgramLifeTest, LetGoLeavesTheDataFolderToOthersAndTakeBackWaitsForThem) {
  tProgramLife life(host_);
  std::string error;
  ASSERT_TRUE(life.Open(error)) << error;
  EXPECT_TRUE(life.Holding());
  {
    // A second lock on the same folder is refused while life holds it.
    tDataDirectoryLock other;
    EXPECT_FALSE(other.Acquire(data_));
  }
  life.LetGo();
  EXPECT_FALSE(life.Holding());
  {
    tDataDirectoryLock other;
    // Once let go, another holder can take the lock, and while it holds it TakeBack fails, sets
    // busy and returns a message that the folder is in use.
    ASSERT_TRUE(other.Acquire(data_));
    bool busy = false;
    EXPECT_FALSE(life.TakeBack(error, &busy));
    EXPECT_TRUE(busy);
    EXPECT_NE(error.find("arbeitet gerade mit dem Datenordner"), std::string::npos);
  }
  // busy starts true to show that a successful TakeBack sets it back to false.
  bool busy = true;
  EXPECT_TRUE(life.TakeBack(error, &busy));
  EXPECT_FALSE(busy);
  EXPECT_TRUE(life.Holding());
}

TEST_F(ProgramLifeTest, TakeBackReadsWhatAnotherProgramChanged) {
  tProgramLife life(host_);
  std::string error;
  ASSERT_TRUE(life.Open(error)) << error;
  Load(life);
  ASSERT_TRUE(life.Close(false, &error)) << error;
  life.LetGo();
  // Nothing was written since LetGo, so ChangedSinceLetGo is false and TakeBack still finds the
  // file stored earlier.
  EXPECT_FALSE(life.ChangedSinceLetGo());
  std::string unchanged;
  ASSERT_TRUE(life.TakeBack(unchanged));
  EXPECT_TRUE(Stored(life, "/home/anna/erster.txt"));
  life.LetGo();

  // Another program stores a file, changes the password and leaves an index change behind.
  WriteIndexWith("/home/anna/zweiter.txt");
  account_.password = "zweites";
  ASSERT_TRUE(SaveAccountFile(data_ + "/" + kAccountFileName, account_, nullptr));
  WriteSetting(kIndexFileChanged, true);
  // The changes made while let go are noticed before the folder is taken back.
  EXPECT_TRUE(life.ChangedSinceLetGo());

  ASSERT_TRUE(life.TakeBack(error)) << error;
  // Once the folder is held again, ChangedSinceLetGo reports false.
  EXPECT_FALSE(life.ChangedSinceLetGo());  // held again
  EXPECT_TRUE(Stored(life, "/home/anna/zweiter.txt"));
  // FindFile is used here so the check does not itself add erster.txt; the rewritten index no
  // longer holds it.
  EXPECT_FALSE(
      life.Roots().versions->FindSubDir("/")->FindSubDir("home")->FindSubDir("anna")->FindFile(
          "erster.txt"));
  EXPECT_EQ(life.Worker().Connection().GetPassword(), "zweites");
  // The index-change setting left by the other program shows up in the worker's IndexFileChanged
  // flag after TakeBack.
  EXPECT_TRUE(life.Worker().IndexFileChanged);
}

TEST_F(ProgramLifeTest, AnUnreadableIndexIsNotTakenAndTheFolderIsLetGoAgain) {
  tProgramLife life(host_);
  std::string error;
  ASSERT_TRUE(life.Open(error)) << error;
  Load(life);
  life.LetGo();
  // The index is replaced by text that is not an index; TakeBack must fail, say the index cannot
  // be read, and leave the folder let go rather than hold it.
  ASSERT_TRUE(ReplaceFileAtomically(data_ + "/" + kIndexFileName, "kein Index"));
  EXPECT_FALSE(life.TakeBack(error));
  EXPECT_NE(error.find("kann nicht gelesen werden"), std::string::npos);
  EXPECT_FALSE(life.Holding());
  // The trees in memory stay as they were.
  EXPECT_TRUE(Stored(life, "/home/anna/erster.txt"));
}

TEST_F(ProgramLifeTest, AReaderTakesNoLockAndWritesNothing) {
  // Another holder keeps the lock for the whole test; a reader must open without it.
  tDataDirectoryLock service;
  ASSERT_TRUE(service.Acquire(data_));
  // A snapshot of the folder, compared at the end to show that opening and loading for reading
  // wrote nothing.
  const auto before = test::FolderContents(data_);
  tProgramLife reader(host_);
  std::string error;
  ASSERT_TRUE(reader.OpenForReading(error)) << error;
  EXPECT_FALSE(reader.Holding());
  Load(reader);
  EXPECT_TRUE(Stored(reader, "/home/anna/erster.txt"));
  EXPECT_EQ(test::FolderContents(data_), before);
}

}  // namespace
}  // namespace qb
