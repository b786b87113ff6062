// Restoring versions, files and folders through the worker, over a connection to a local
// "server" folder.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/key_chain.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::ReadWholeFile;
using test::WorkerFixture;

class RestoreTest : public WorkerFixture {
 protected:
  // Backs up a small tree: Daten/a.txt, Daten/leer.txt (empty), Daten/sub/b.txt.
  void SetUp() override {
    WorkerFixture::SetUp();
    Tree().WriteFile("home/Daten/a.txt", "Inhalt A");
    Tree().WriteFile("home/Daten/leer.txt", "");
    Tree().WriteFile("home/Daten/sub/b.txt", "Inhalt B");
    RuleFor(Tree().Path("home/Daten") + "/*/*.*", 2);
    Worker().CollectJobs(true);
    ASSERT_EQ(Roots().versions->LastNumber, 3);
  }
  tVerFile& File(const std::string& relative) {
    return Roots().versions->FindOrCreateFile(Tree().Path(relative));
  }
  tVerDir& Daten() { return *File("home/Daten/a.txt").Dir(); }
};

TEST_F(RestoreTest, VersionInPlaceAfterTheFileWasLost) {
  const std::string path = Tree().Path("home/Daten/a.txt");
  const double fileTime = File("home/Daten/a.txt").Version(0)->FileTime;
  DeleteFileAt(path);
  std::string error;
  EXPECT_EQ(Worker().RestoreVersion(*File("home/Daten/a.txt").Version(0), "*", error), 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadWholeFile(path), "Inhalt A");
  EXPECT_EQ(FileDateOf(path), fileTime);  // the restored file keeps its time
  EXPECT_TRUE(Logged("Wiederherstellen der Datei " + path + ". Status=ok"));
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(Worker().EndRestore());
  EXPECT_FALSE(Worker().EndRestore());
}

TEST_F(RestoreTest, FolderUnderAnotherNameCreatesItsFoldersAndConnectsOnce) {
  const std::string target = Tree().Path("zurueck/tief/Daten");
  std::string error;
  const int connectsBefore = Server().connects;
  EXPECT_EQ(Worker().RestoreDir(Daten(), target, error), 0) << error;
  EXPECT_EQ(ReadWholeFile(target + "/a.txt"), "Inhalt A");
  EXPECT_TRUE(PathExists(target + "/leer.txt"));
  EXPECT_EQ(ReadWholeFile(target + "/leer.txt"), "");
  EXPECT_EQ(ReadWholeFile(target + "/sub/b.txt"), "Inhalt B");
  EXPECT_EQ(Server().connects, connectsBefore + 1);
  Worker().EndRestore();
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreTest, ExistingFilesAskAndNoKeepsThem) {
  Tree().WriteFile("home/Daten/a.txt", "neuer Inhalt");
  Host().overwriteAnswers = {tOverwriteAnswer::No, tOverwriteAnswer::Yes, tOverwriteAnswer::Yes};
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 0);
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/a.txt")), "neuer Inhalt");
  EXPECT_TRUE(Logged("Wiederherstellen der Datei " + Tree().Path("home/Daten/a.txt") +
                     ". Status=wird übergangen da eine gleichnamige Datei bereits existiert"));
  EXPECT_EQ(Host().CallsStartingWith("AskForOverwrite|Retten unter|").size(), 3u);
}

TEST_F(RestoreTest, OverwriteAllHoldsForTheRestOfTheSequence) {
  Tree().WriteFile("home/Daten/a.txt", "x");
  Tree().WriteFile("home/Daten/sub/b.txt", "y");
  Host().overwriteAnswers = {tOverwriteAnswer::All};
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 0);
  EXPECT_EQ(Host().CallsStartingWith("AskForOverwrite").size(), 1u);
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/sub/b.txt")), "Inhalt B");
  Worker().EndRestore();
  EXPECT_FALSE(Worker().OverwriteAll);
}

TEST_F(RestoreTest, CancelInTheQuestionStopsTheFolder) {
  Tree().WriteFile("home/Daten/a.txt", "x");
  Host().overwriteAnswers = {tOverwriteAnswer::Cancel};
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 2);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + Tree().Path("home/Daten/a.txt") +
                       ": Userabbruch wegen vorhandener Datei");
}

TEST_F(RestoreTest, AFileWithOnlyMissingVersionsAsksRetryIgnoreOrAbort) {
  File("home/Daten/a.txt").Version(0)->Missing = true;
  std::string error;
  EXPECT_EQ(Worker().RestoreFile(File("home/Daten/a.txt"), Tree().Path("x.txt"), error), 3);
  EXPECT_EQ(error, "Die Datei " + Tree().Path("home/Daten/a.txt") +
                       " kann nicht wiederhergestellt werden, da keine Sicherungsversionen "
                       "vorhanden sind.");
  // In a folder: Retry asks again while it stays so, Ignore goes on with the next file.
  Host().messageBoxAnswers = {kIdRetry, kIdIgnore};
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 0);
  EXPECT_EQ(Host().CallsStartingWith("MessageBox|Orvane Quillbank|Die Datei ").size(), 2u);
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/sub/b.txt")), "Inhalt B");
  Host().messageBoxAnswers = {kIdAbort};
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel2"), error), 2);
}

TEST_F(RestoreTest, AMissingObjectStopsTheFolder) {
  DeleteFileAt(Tree().Path("server/backup/kt" +
                           std::to_string(File("home/Daten/a.txt").Version(0)->Number) + ".swf"));
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 4);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + Tree().Path("ziel/a.txt") +
                       ": Auf dem Backup-Server fehlt die benötigte Sicherungsdatei.");
  EXPECT_FALSE(PathExists(Tree().Path("ziel/sub/b.txt")));
}

TEST_F(RestoreTest, AWrongKeyNeverDamagesTheExistingFile) {
  const std::string path = Tree().Path("home/Daten/a.txt");
  Tree().WriteFile("home/Daten/a.txt", "die Datei des Benutzers");
  Worker().Connection().SetKeyCheck(KeyCheckFromKeyWord("falsch"));
  Host().overwriteAnswers = {tOverwriteAnswer::Yes};
  std::string error;
  EXPECT_EQ(Worker().RestoreVersion(*File("home/Daten/a.txt").Version(0), "*", error), 4);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + path +
                       ": Fehler beim Entkomprimieren der Datei ");
  EXPECT_EQ(ReadWholeFile(path), "die Datei des Benutzers");
  EXPECT_TRUE(TempFiles().empty());
  // Nothing of the failed restore is left beside the file either.
  for (const tDirEntry& entry : ListFolder(Tree().Path("home/Daten")))
    EXPECT_EQ(entry.name.find(".~KT"), std::string::npos) << entry.name;
}

TEST_F(RestoreTest, StopWhileDownloading) {
  Server().onPiece = [](const std::string&, const std::string&, std::int64_t, std::int64_t) {
    return false;
  };
  std::string error;
  EXPECT_EQ(Worker().RestoreFile(File("home/Daten/a.txt"), Tree().Path("x.txt"), error), 2);
  EXPECT_NE(error.find("Userabbruch beim Herunterladen"), std::string::npos);
  EXPECT_FALSE(PathExists(Tree().Path("x.txt")));
}

}  // namespace
}  // namespace qb
