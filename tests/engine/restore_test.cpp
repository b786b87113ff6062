// Restoring versions, files and folders through the worker, over a connection to a local
// "server" folder.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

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
  // Resolves a path relative to the temporary tree; FindOrCreateFile adds an empty entry if the
  // file was never stored.
  tVerFile& File(const std::string& relative) {
    return Roots().versions->FindOrCreateFile(Tree().Path(relative));
  }
  // The directory node that holds a.txt, used as the folder to restore.
  tVerDir& Daten() { return *File("home/Daten/a.txt").Dir(); }
};

TEST_F(RestoreTest, VersionInPlaceAfterTheFileWasLost) {
  const std::string path = Tree().Path("home/Daten/a.txt");
  // The backup's file time is read before the file is deleted, so the restored file's time can be
  // compared with it.
  const double fileTime = File("home/Daten/a.txt").Version(0)->FileTime;
  DeleteFileAt(path);
  std::string error;
  // Target "*" restores to the file's original place, here the path that was just deleted.
  EXPECT_EQ(Worker().RestoreVersion(*File("home/Daten/a.txt").Version(0), "*", error), 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadWholeFile(path), "Inhalt A");
  EXPECT_EQ(FileDateOf(path), fileTime);  // the restored file keeps its time
  EXPECT_TRUE(Logged("Wiederherstellen der Datei " + path + ". Status=ok"));
  EXPECT_TRUE(TempFiles().empty());
  // EndRestore reports true for the restore that ran and false when called again with nothing left
  // to end.
  EXPECT_TRUE(Worker().EndRestore());
  EXPECT_FALSE(Worker().EndRestore());
}

// None of the target's folders exist yet; the restore creates them and connects once for all three
// files.
TEST_F(RestoreTest, FolderUnderAnotherNameCreatesItsFoldersAndConnectsOnce) {
  const std::string target = Tree().Path("zurueck/tief/Daten");
  std::string error;
  const int connectsBefore = Server().connects;
  EXPECT_EQ(Worker().RestoreDir(Daten(), target, error), 0) << error;
  EXPECT_EQ(ReadWholeFile(target + "/a.txt"), "Inhalt A");
  // An empty backed-up file comes back as an existing empty file.
  EXPECT_TRUE(PathExists(target + "/leer.txt"));
  EXPECT_EQ(ReadWholeFile(target + "/leer.txt"), "");
  EXPECT_EQ(ReadWholeFile(target + "/sub/b.txt"), "Inhalt B");
  EXPECT_EQ(Server().connects, connectsBefore + 1);
  Worker().EndRestore();
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreTest, ExistingFilesAskAndNoKeepsThem) {
  Tree().WriteFile("home/Daten/a.txt", "neuer Inhalt");
  // All three originals exist, so each one asks; the answers are used in order, No for a.txt and
  // Yes for the rest.
  Host().overwriteAnswers = {tOverwriteAnswer::No, tOverwriteAnswer::Yes, tOverwriteAnswer::Yes};
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 0);
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/a.txt")), "neuer Inhalt");
  EXPECT_TRUE(Logged("Wiederherstellen der Datei " + Tree().Path("home/Daten/a.txt") +
                     ". Status=wird übergangen da eine gleichnamige Datei bereits existiert"));
  // Three questions, one for each existing file.
  EXPECT_EQ(Host().CallsStartingWith("AskForOverwrite|Retten unter|").size(), 3u);
}

TEST_F(RestoreTest, OverwriteAllHoldsForTheRestOfTheSequence) {
  Tree().WriteFile("home/Daten/a.txt", "x");
  Tree().WriteFile("home/Daten/sub/b.txt", "y");
  // One All answers every later question too, so the sub-folder's file is overwritten without
  // asking.
  Host().overwriteAnswers = {tOverwriteAnswer::All};
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 0);
  EXPECT_EQ(Host().CallsStartingWith("AskForOverwrite").size(), 1u);
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/sub/b.txt")), "Inhalt B");
  Worker().EndRestore();
  // EndRestore resets OverwriteAll, so the next restore asks again.
  EXPECT_FALSE(Worker().OverwriteAll);
}

TEST_F(RestoreTest, CancelInTheQuestionStopsTheFolder) {
  Tree().WriteFile("home/Daten/a.txt", "x");
  Host().overwriteAnswers = {tOverwriteAnswer::Cancel};
  std::string error;
  // Cancel ends the folder with 2 and an error naming the file.
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 2);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + Tree().Path("home/Daten/a.txt") +
                       ": Userabbruch wegen vorhandener Datei");
}

TEST_F(RestoreTest, AFileWithOnlyMissingVersionsAsksRetryIgnoreOrAbort) {
  // With its only version marked missing, a.txt cannot be restored: alone it returns 3 with the
  // message below.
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
  // Abort in the same question ends the folder with 2.
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel2"), error), 2);
}

TEST_F(RestoreTest, AMissingObjectIsListedAndTheFolderGoesOn) {
  // Deletes a.txt's object, named kt<version number>.swf, from the server folder.
  DeleteFileAt(Tree().Path("server/backup/kt" +
                           std::to_string(File("home/Daten/a.txt").Version(0)->Number) + ".swf"));
  std::string error;
  // The folder ends with 4 and an error that counts one file not restored; the miss is logged,
  // listed in RestoreMisses and not marked skipped.
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 4);
  EXPECT_EQ(error,
            "Beim Wiederherstellen des Ordners " + Tree().Path("ziel") +
                " konnte 1 Datei nicht wiederhergestellt werden: " + Tree().Path("ziel/a.txt"));
  EXPECT_TRUE(Logged(error));
  ASSERT_EQ(Worker().RestoreMisses.size(), 1u);
  EXPECT_EQ(Worker().RestoreMisses[0].target, Tree().Path("ziel/a.txt"));
  EXPECT_EQ(Worker().RestoreMisses[0].status,
            "Auf dem Backup-Server fehlt die benötigte Sicherungsdatei.");
  EXPECT_FALSE(Worker().RestoreMisses[0].skipped);
  // Every other file is restored.
  EXPECT_FALSE(PathExists(Tree().Path("ziel/a.txt")));
  EXPECT_TRUE(PathExists(Tree().Path("ziel/leer.txt")));
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/sub/b.txt")), "Inhalt B");
}

TEST_F(RestoreTest, AFailingServerOrConnectionStillEndsTheFolderAtOnce) {
  const std::string a =
      "backup/kt" + std::to_string(File("home/Daten/a.txt").Version(0)->Number) + ".swf";
  // The server fails the download of a.txt's object with a server error.
  Server().failingDownloads.insert(a);
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 4);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + Tree().Path("ziel/a.txt") +
                       ": Internal Server Error");
  // Only one download took place: a server error ends the folder at the file where it happened.
  EXPECT_EQ(Server().CallsStartingWith("Download").size(), 1u);
  Worker().EndRestore();

  Server().failingDownloads.clear();
  // With downloads working but connecting refused, the folder ends with 2 and an error about
  // connecting.
  Server().connectAnswer = false;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 2);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + Tree().Path("ziel/a.txt") +
                       ": Fehler beim Verbindungsaufbau");
  EXPECT_EQ(Server().CallsStartingWith("Download").size(), 1u);
  // ziel/sub was never created, because the folder stopped at its first file.
  EXPECT_FALSE(PathExists(Tree().Path("ziel/sub")));
}

TEST_F(RestoreTest, NoForAFileInASubFolderGoesOnWithTheNextSubFolder) {
  // A second sub-folder after "sub".
  Tree().WriteFile("home/Daten/zwei/c.txt", "Inhalt C");
  RuleFor(Tree().Path("home/Daten/zwei/c.txt"), 1);
  Worker().CollectJobs(true);
  ASSERT_EQ(File("home/Daten/zwei/c.txt").Count(), 1);
  Tree().WriteFile("home/Daten/sub/b.txt", "neues B");
  Tree().WriteFile("home/Daten/zwei/c.txt", "neues C");
  // a.txt, leer.txt: yes; sub/b.txt: no; zwei/c.txt: yes.
  Host().overwriteAnswers = {tOverwriteAnswer::Yes, tOverwriteAnswer::Yes, tOverwriteAnswer::No,
                             tOverwriteAnswer::Yes};
  std::string error;
  // No for sub/b.txt skips only that file; zwei is still restored, and the run ends with 0 and no
  // error.
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 0) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/sub/b.txt")), "neues B");
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/zwei/c.txt")), "Inhalt C");
  ASSERT_EQ(Worker().RestoreMisses.size(), 1u);
  EXPECT_EQ(Worker().RestoreMisses[0].target, Tree().Path("home/Daten/sub/b.txt"));
  EXPECT_EQ(Worker().RestoreMisses[0].status,
            "wird übergangen da eine gleichnamige Datei bereits existiert");
  // A file kept by the user is listed as a miss marked skipped.
  EXPECT_TRUE(Worker().RestoreMisses[0].skipped);
}

TEST_F(RestoreTest, AWrongKeyNeverDamagesTheExistingFile) {
  const std::string path = Tree().Path("home/Daten/a.txt");
  Tree().WriteFile("home/Daten/a.txt", "die Datei des Benutzers");
  // A wrong key makes the object fail to decompress, so the restore ends with 4.
  Worker().Connection().SetKeyCheck(KeyCheckFromKeyWord("falsch"));
  Host().overwriteAnswers = {tOverwriteAnswer::Yes};
  std::string error;
  EXPECT_EQ(Worker().RestoreVersion(*File("home/Daten/a.txt").Version(0), "*", error), 4);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + path +
                       ": Fehler beim Entkomprimieren der Datei ");
  // The user's file is unchanged, because the restored bytes replace it only after they were
  // decoded in full.
  EXPECT_EQ(ReadWholeFile(path), "die Datei des Benutzers");
  EXPECT_TRUE(TempFiles().empty());
  // Nothing of the failed restore is left beside the file either.
  for (const tDirEntry& entry : ListFolder(Tree().Path("home/Daten")))
    EXPECT_EQ(entry.name.find(".~KT"), std::string::npos) << entry.name;
}

// ---- the restored bytes are checked before they take the target's place ----

struct MismatchCase {
  // Names the case in the test output through the name generator of INSTANTIATE_TEST_SUITE_P.
  const char* name;
  // Changes the version of a.txt, or what the server holds for it.
  std::function<void(tVerVersion& version, const std::string& serverFolder)> change;
};

class RestoreMismatchTest : public RestoreTest,
                            public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(RestoreMismatchTest, LeavesTheExistingTargetAndNothingElse) {
  tVerVersion& version = *File("home/Daten/a.txt").Version(0);
  // The change is made before the user's file is written, so only the version or the server object
  // differs from a good restore.
  GetParam().change(version, Tree().Path("server/backup"));
  const std::string path = Tree().Path("home/Daten/a.txt");
  Tree().WriteFile("home/Daten/a.txt", "die Datei des Benutzers");
  Host().overwriteAnswers = {tOverwriteAnswer::Yes};
  std::string error;
  // Every case ends with 4 and the same mismatch status, in the error and in the log.
  EXPECT_EQ(Worker().RestoreVersion(version, "*", error), 4);
  const std::string status =
      "Die wiederhergestellte Datei stimmt nicht mit der Sicherung überein (Größe oder Prüfsumme)";
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + path + ": " + status);
  EXPECT_TRUE(Logged("Wiederherstellen der Datei " + path + ". Status=" + status));
  EXPECT_EQ(ReadWholeFile(path), "die Datei des Benutzers");
  EXPECT_TRUE(TempFiles().empty());
  for (const tDirEntry& entry : ListFolder(Tree().Path("home/Daten")))
    EXPECT_EQ(entry.name.find(".~KT"), std::string::npos) << entry.name;
  EXPECT_FALSE(PathExists(AppFile("restore.journal")));
}

// Three cases: the checksum of empty content, a size one byte too large, and the object of another
// file copied over a.txt's.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreMismatchTest,
    ::testing::Values(
        MismatchCase{"WrongChecksum",
                     [](tVerVersion& v, const std::string&) { v.Hash = Md5Base64({}); }},
        MismatchCase{"WrongSize", [](tVerVersion& v, const std::string&) { v.Size += 1; }},
        // Another valid object of the same key in the place of a.txt's (that of b.txt).
        MismatchCase{"AnotherObject",
                     [](tVerVersion& v, const std::string& server) {
                       // a.txt's own object path, built from its version number.
                       const std::string own = server + "/kt" + std::to_string(v.Number) + ".swf";
                       for (const tDirEntry& e : ListFolder(server))
                         if (e.name.starts_with("kt") && server + "/" + e.name != own) {
                           ASSERT_TRUE(CopyFileContents(server + "/" + e.name, own));
                           break;
                         }
                     }}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- a restore never writes outside its target ----

// Names an index may hold that would leave the folder they are in.
const char* const kUnplainNames[] = {"..", ".", "", "../escape.txt", "a/b"};

TEST_F(RestoreTest, FileNamesThatLeaveTheFolderAreRefusedAndTheRestGoesOn) {
  const tVerVersion& model = *File("home/Daten/a.txt").Version(0);
  for (const char* name : kUnplainNames) {
    // Each crafted entry copies a.txt's number, kind, hash and size, so only its name can make it
    // fail.
    tVerFile& crafted = Daten().NewFile(name);
    tVerVersion& version = crafted.CreateVersion(model.Number, model.Kind, model.Hash);
    version.Size = model.Size;
  }
  Tree().MakeFolder("ziel");
  std::string error;
  // ziel exists but ziel/tief does not; it is created and gets the plain files, while all five
  // crafted names fail and the folder ends with 4.
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel/tief"), error), 4);
  EXPECT_NE(error.find("konnten 5 Dateien nicht wiederhergestellt werden"), std::string::npos)
      << error;
  EXPECT_FALSE(PathExists(Tree().Path("ziel/escape.txt")));
  // "a/b" did not create a folder named a.
  EXPECT_FALSE(PathExists(Tree().Path("ziel/tief/a")));
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/tief/a.txt")), "Inhalt A");
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/tief/sub/b.txt")), "Inhalt B");
  // The misses come in the order the crafted files were added, which is the order of
  // kUnplainNames.
  ASSERT_EQ(Worker().RestoreMisses.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Worker().RestoreMisses[i].status,
              std::string("Der Name \"") + kUnplainNames[i] +
                  "\" aus dem Index ist als Datei- oder Ordnername nicht zulässig");
    EXPECT_FALSE(Worker().RestoreMisses[i].skipped);
  }
  // In its original place as well.
  EXPECT_EQ(Worker().RestoreVersion(*Daten().FindFile("../escape.txt")->Version(0), "*", error), 4);
  EXPECT_FALSE(PathExists(Tree().Path("home/escape.txt")));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreTest, FolderNamesThatLeaveTheFolderAreRefused) {
  const tVerVersion& model = *File("home/Daten/a.txt").Version(0);
  // Daten/../x.txt and Daten/sub/../../y.txt, as a crafted index would name them.
  for (const auto& [dir, name] : {std::pair<tVerDir*, const char*>{&Daten(), "x.txt"},
                                  {Daten().FindSubDir("sub"), "y.txt"}}) {
    // Adds a folder named ".." once under Daten and once under sub, each holding one file.
    tVerDir* up = tGenericNode::NewChild<tVerDir>(*dir);
    up->SetName("..");
    tVerVersion& version = up->NewFile(name).CreateVersion(model.Number, model.Kind, model.Hash);
    version.Size = model.Size;
  }
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel/tief"), error), 4);
  EXPECT_FALSE(PathExists(Tree().Path("ziel/x.txt")));
  EXPECT_FALSE(PathExists(Tree().Path("ziel/tief/x.txt")));
  EXPECT_FALSE(PathExists(Tree().Path("ziel/y.txt")));
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/tief/sub/b.txt")), "Inhalt B");
  ASSERT_EQ(Worker().RestoreMisses.size(), 2u);
  // sub's ".." is met while the walk is inside sub, before the ".." added to Daten after sub; the
  // miss names the folder, not the file in it.
  EXPECT_EQ(Worker().RestoreMisses[0].target, Tree().Path("ziel/tief/sub/.."));
  EXPECT_EQ(Worker().RestoreMisses[1].target, Tree().Path("ziel/tief/.."));
  EXPECT_TRUE(Logged("Wiederherstellen des Ordners " + Tree().Path("ziel/tief/..") +
                     ". Status=Der Name \"..\" aus dem Index ist als Datei- oder Ordnername "
                     "nicht zulässig"));

  // The original place of a file or folder below such a folder is refused as a whole.
  tVerDir& crafted = *Daten().FindSubDir("..");
  // Restoring to the original place from inside the crafted folder is refused, both for its file
  // and for the folder.
  EXPECT_EQ(Worker().RestoreVersion(*crafted.FindFile("x.txt")->Version(0), "*", error), 4);
  EXPECT_EQ(Worker().RestoreDir(crafted, "*", error), 4);
  EXPECT_FALSE(PathExists(Tree().Path("home/x.txt")));
}

TEST_F(RestoreTest, ALinkInsideTheTargetIsNotFollowed) {
  // ziel/sub is a link to a folder outside the target.
  const std::string outside = Tree().MakeFolder("aussen");
  Tree().MakeFolder("ziel");
  // ziel/sub is a symbolic link to a folder outside the target.
  ASSERT_EQ(symlink(outside.c_str(), Tree().Path("ziel/sub").c_str()), 0);
  std::string error;
  // The linked folder is not used: the outside folder stays empty, b.txt is listed as the only
  // miss, and a.txt is restored.
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 4);
  EXPECT_TRUE(ListFolder(outside).empty());
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/a.txt")), "Inhalt A");
  ASSERT_EQ(Worker().RestoreMisses.size(), 1u);
  EXPECT_EQ(Worker().RestoreMisses[0].target, Tree().Path("ziel/sub/b.txt"));
  EXPECT_EQ(Worker().RestoreMisses[0].status,
            "Der Zielordner " + Tree().Path("ziel/sub") +
                " ist ein symbolischer Link oder kein Ordner und wird nicht verwendet");

  // A link in the place of the file itself is replaced, never written through.
  const std::string secret = Tree().WriteFile("aussen/geheim.txt", "geheim");
  DeleteFileAt(Tree().Path("ziel/a.txt"));
  // a.txt is now a link to a file outside the target.
  ASSERT_EQ(symlink(secret.c_str(), Tree().Path("ziel/a.txt").c_str()), 0);
  Host().overwriteAnswers = {tOverwriteAnswer::Yes};
  EXPECT_EQ(Worker().RestoreFile(File("home/Daten/a.txt"), Tree().Path("ziel/a.txt"), error), 0)
      << error;
  struct stat st {};
  // lstat checks the name itself, not what it points at: the link was replaced by a regular file,
  // and the file it pointed to is unchanged.
  ASSERT_EQ(lstat(Tree().Path("ziel/a.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/a.txt")), "Inhalt A");
  EXPECT_EQ(ReadWholeFile(secret), "geheim");
}

TEST_F(RestoreTest, ModesFollowTheUmaskOrTheReplacedFile) {
  // With umask 027, a new file comes out as 0666 less 027, which is 0640, and a new folder as 0777
  // less 027, which is 0750.
  const mode_t before = umask(027);
  const std::string existing = Tree().WriteFile("ziel/a.txt", "alt");
  chmod(existing.c_str(), 0604);
  Host().overwriteAnswers = {tOverwriteAnswer::Yes};
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 0) << error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("anders/tief"), error), 0) << error;
  // The old umask comes back before the checks, so a failing check cannot leave it changed for
  // later tests.
  umask(before);
  const auto mode = [](const std::string& path) {
    struct stat st {};
    // A path that cannot be read gives 07777, which matches none of the expected modes.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  // A replaced file keeps the mode it had, 0604, and does not take one from the umask.
  EXPECT_EQ(mode(existing), 0604u);                      // kept
  EXPECT_EQ(mode(Tree().Path("ziel/leer.txt")), 0640u);  // new: 0666 less the umask
  EXPECT_EQ(mode(Tree().Path("ziel/sub")), 0750u);       // new: 0777 less the umask
  // anders is made on the way to anders/tief and gets the same 0750 as any new folder.
  EXPECT_EQ(mode(Tree().Path("anders")), 0750u);         // made on the way
  EXPECT_EQ(mode(Tree().Path("anders/tief/sub/b.txt")), 0640u);
}

TEST_F(RestoreTest, NamesOfUpTo255BytesRestoreUnderTheirOwnName) {
  for (const std::size_t length : {241u, 255u}) {
    // Names of 241 and 255 bytes: length minus 4 letters n, then ".txt".
    const std::string name = std::string(length - 4, 'n') + ".txt";
    const std::string path = Tree().WriteFile("home/Lang/" + name, "lang " + name.substr(0, 3));
    RuleFor(path, 1);
  }
  Worker().CollectJobs(true);
  // 251 n plus ".txt" is the 255-byte name; its directory is the folder to restore.
  tVerDir& lang = *File("home/Lang/" + std::string(251, 'n') + ".txt").Dir();
  ASSERT_EQ(lang.FileCount(), 2);
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(lang, Tree().Path("ziel"), error), 0) << error;
  for (const std::size_t length : {241u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".txt";
    // The content is "lang " followed by the name's first three bytes, which is "lang nnn" for
    // both.
    EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/" + name)), "lang nnn") << length;
  }
  // Exactly two entries, so nothing else, such as a temporary name, is left beside the restored
  // files.
  EXPECT_EQ(ListFolder(Tree().Path("ziel")).size(), 2u);
}

TEST_F(RestoreTest, StopWhileDownloading) {
  // Returning false stops the download at its first piece.
  Server().onPiece = [](const std::string&, const std::string&, std::int64_t, std::int64_t) {
    return false;
  };
  std::string error;
  // The stop ends the restore with 2, and no target file is made.
  EXPECT_EQ(Worker().RestoreFile(File("home/Daten/a.txt"), Tree().Path("x.txt"), error), 2);
  EXPECT_NE(error.find("Userabbruch beim Herunterladen"), std::string::npos);
  EXPECT_FALSE(PathExists(Tree().Path("x.txt")));
}

// Where the connection offers companions, a folder restore fetches the next small objects
// on lanes while it restores one file; what a fetched object's download ended with counts
// as the restore's own download would have.
class RestoreOnLanesTest : public RestoreTest {
 protected:
  void SetUp() override {
    RestoreTest::SetUp();
    // Turns on the lanes of RestoreOnLanesTest for every test of this class.
    Server().offersCompanions = true;
  }
  std::string ObjectOf(const std::string& relative) {
    // The object's path inside the server folder, built from the file's version number.
    return "backup/kt" + std::to_string(File(relative).Version(0)->Number) + ".swf";
  }
};

TEST_F(RestoreOnLanesTest, AMissingObjectFetchedAheadIsListedAndTheFolderGoesOn) {
  // leer.txt's object is fetched ahead on a lane; its loss is listed with the same status a direct
  // download would give.
  DeleteFileAt(Tree().Path("server/" + ObjectOf("home/Daten/leer.txt")));
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 4);
  ASSERT_EQ(Worker().RestoreMisses.size(), 1u);
  EXPECT_EQ(Worker().RestoreMisses[0].target, Tree().Path("ziel/leer.txt"));
  EXPECT_EQ(Worker().RestoreMisses[0].status,
            "Auf dem Backup-Server fehlt die benötigte Sicherungsdatei.");
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/a.txt")), "Inhalt A");
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/sub/b.txt")), "Inhalt B");
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreOnLanesTest, AFailingServerEndsTheFolderAtTheFileItFailed) {
  // b.txt's object is fetched ahead, yet the error names sub/b.txt, and a.txt before it is
  // restored.
  Server().failingDownloads.insert(ObjectOf("home/Daten/sub/b.txt"));
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 4);
  EXPECT_EQ(error, "Fehler beim Wiederherstellen der Datei " + Tree().Path("ziel/sub/b.txt") +
                       ": Internal Server Error");
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/a.txt")), "Inhalt A");
  // A server error ends the folder instead of being listed as a miss.
  EXPECT_TRUE(Worker().RestoreMisses.empty());
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreOnLanesTest, AnObjectFetchedForAFileTheUserKeepsIsDropped) {
  Tree().WriteFile("home/Daten/leer.txt", "behalten");
  Tree().WriteFile("home/Daten/sub/b.txt", "geändert");
  // a.txt: yes; leer.txt: no; sub/b.txt: yes.
  Host().overwriteAnswers = {tOverwriteAnswer::Yes, tOverwriteAnswer::No, tOverwriteAnswer::Yes};
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), "*", error), 0) << error;
  Worker().EndRestore();
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/leer.txt")), "behalten");
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/sub/b.txt")), "Inhalt B");
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreOnLanesTest, AnObjectRestoredOnALaneIsCheckedAsAnyOther) {
  // a.txt's object stands where sub/b.txt's should: it decodes well, to other bytes of the
  // same length.
  const std::string server = Tree().Path("server/");
  // "Inhalt A" and "Inhalt B" are both 8 bytes, so only the checksum can tell that b.txt got
  // a.txt's bytes.
  ASSERT_NO_THROW(std::filesystem::copy_file(server + ObjectOf("home/Daten/a.txt"),
                                             server + ObjectOf("home/Daten/sub/b.txt"),
                                             std::filesystem::copy_options::overwrite_existing));
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 4);
  ASSERT_EQ(Worker().RestoreMisses.size(), 1u);
  EXPECT_EQ(Worker().RestoreMisses[0].target, Tree().Path("ziel/sub/b.txt"));
  EXPECT_EQ(Worker().RestoreMisses[0].status,
            "Die wiederhergestellte Datei stimmt nicht mit der Sicherung überein (Größe oder "
            "Prüfsumme)");
  // The mismatched bytes never take b.txt's place.
  EXPECT_FALSE(PathExists(Tree().Path("ziel/sub/b.txt")));
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/a.txt")), "Inhalt A");
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreOnLanesTest, AStopWhileObjectsComeDownEndsTheFolder) {
  Server().onPiece = [](const std::string&, const std::string&, std::int64_t, std::int64_t) {
    return false;
  };
  std::string error;
  EXPECT_EQ(Worker().RestoreDir(Daten(), Tree().Path("ziel"), error), 2);
  EXPECT_NE(error.find("Userabbruch beim Herunterladen"), std::string::npos) << error;
  // The stop ends the folder with 2 before even a.txt is written.
  EXPECT_FALSE(PathExists(Tree().Path("ziel/a.txt")));
  EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace qb
