// "sichern" as users and scripts run it, against the test's Apache: the exit code says
// whether every due file was stored, and a backup set that a second installation took over
// is left alone by the first.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/worker.h"
#include "platform/file_system.h"
#include "storage/account_file.h"
#include "support/cli_installation.h"
#include "support/fixture_http_server.h"
#include "support/small_file_system.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::CliInstallation;
using test::FixtureHttpServer;
using test::ProgramResult;
using test::RandomBytes;
using test::ServerSpace;

enum class Fault {
  None,
  ServerStopped,
  WrongPassword,
  UnusableQuota,
  NoSpaceLeft,
  FullDataFolder,
  Interrupted,  // SIGINT in the middle of an upload
  Terminated    // SIGTERM in the middle of an upload
};

struct ExitCase {
  std::string name;
  Fault fault;
  int exitCode;
  std::string says;  // a part of what the command writes to its error stream
};

class CliExitCodeTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CliExitCodeTest, SaysWhetherEveryDueFileWasStored) {
  const ExitCase& c = GetParam();
  ServerSpace space("exit_" + c.name);
  CliInstallation user(space);
  std::unique_ptr<test::SmallFileSystem> data;
  if (c.fault == Fault::FullDataFolder) {
    data = std::make_unique<test::SmallFileSystem>(user.Tree().MakeFolder("data"));
    ASSERT_TRUE(data->Mounted()) << "the test mounts a small tmpfs (it needs to run as root)";
  }
  user.SetUp("satz");
  user.Tree().WriteFile("home/brief.txt", "Sehr geehrte Damen und Herren");
  user.Tree().WriteFile("home/bild.bin", RandomBytes(100 * 1024));
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", user.Tree().Path("home") + "/*.*"}).exitCode,
            0);

  std::atomic<bool> uploading = false;
  std::unique_ptr<FixtureHttpServer> stalling;
  switch (c.fault) {
    case Fault::ServerStopped:
      ASSERT_EQ(user.Run({"einstellung", "WebDAVBasis", "http://127.0.0.1:9/dav/"}).exitCode, 0);
      break;
    case Fault::WrongPassword: {
      const std::string file = user.Tree().Path("data/") + kAccountFileName;
      tAccountData account;
      ASSERT_TRUE(LoadAccountFile(file, account, nullptr));
      account.password = "falsch";
      ASSERT_TRUE(SaveAccountFile(file, account, nullptr));
      break;
    }
    case Fault::UnusableQuota:
      space.SetQuotaAnswer("kein Kontingent");
      break;
    case Fault::NoSpaceLeft:
      // 10000 KB stay in reserve: 50 KB are left, too little for the picture.
      space.SetQuotaAnswer(std::to_string((10000 + 50) * 1024) + ",0,107374182400,0");
      break;
    case Fault::FullDataFolder:
      data->Fill();
      break;
    case Fault::Interrupted:
    case Fault::Terminated:
      stalling =
          std::make_unique<FixtureHttpServer>([&uploading](const FixtureHttpServer::Request& r) {
            return FixtureHttpServer::StallingUploads(r, uploading);
          });
      ASSERT_EQ(user.Run({"einstellung", "WebDAVBasis", stalling->Url("/dav/")}).exitCode, 0);
      break;
    case Fault::None:
      break;
  }

  ProgramResult result;
  if (stalling) {
    test::RunningProgram running = user.Start({"sichern"});
    for (int i = 0; i < 3000 && !uploading; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(uploading) << "the run never began an upload";
    running.Signal(c.fault == Fault::Interrupted ? SIGINT : SIGTERM);
    result = running.Wait();
  } else {
    result = user.Run({"sichern"});
  }
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  if (c.fault == Fault::None) {
    EXPECT_TRUE(PathExists(space.Folder() + "/Quillbank/satz/index.swf"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliExitCodeTest,
    ::testing::Values(
        ExitCase{"Stored", Fault::None, 0, ""},
        ExitCase{"ServerStopped", Fault::ServerStopped, 1, "Beim Übertragen der Daten"},
        ExitCase{"WrongStoredPassword", Fault::WrongPassword, 1,
                 "Zugriff verweigert - Benutzername oder Passwort falsch"},
        ExitCase{"UnusableQuotaAnswer", Fault::UnusableQuota, 1,
                 "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage"},
        ExitCase{"NoSpaceLeft", Fault::NoSpaceLeft, 1, "1 Dateien konnten nicht gesichert werden"},
        ExitCase{"FullDataFolder", Fault::FullDataFolder, 1,
                 "Die Indexdatei kann nicht geschrieben werden."},
        ExitCase{"InterruptedMidUpload", Fault::Interrupted, 130, ""},
        ExitCase{"TerminatedMidUpload", Fault::Terminated, 143, ""}),
    [](const auto& param) { return param.param.name; });

// Two computers on one backup set: the second recovered into it while the first still
// runs. The first must neither reuse the second's object numbers nor delete its objects.
TEST(CliBackupSetTest, ASecondInstallationsSetIsLeftAloneUntilTakenOver) {
  ServerSpace space("zwei");
  CliInstallation first(space);
  CliInstallation second(space);
  first.SetUp("familie");
  const std::string home = first.Tree().Path("home");
  const std::string brief = first.Tree().WriteFile("home/Brief an Oma.txt", "Liebe Oma");
  const std::string bild = first.Tree().WriteFile("home/Fotos/Ärmelkanal.bin", RandomBytes(70000));
  ASSERT_EQ(first.Run({"regel-neu", "--art", "sofort", home + "/*/*.*"}).exitCode, 0);
  ASSERT_EQ(first.Run({"sichern"}).exitCode, 0);

  // The second installation recovers the set and stores a file of its own.
  second.SetUp("familie", true);
  first.Tree().WriteFile("home/neu vom zweiten.txt", "zweiter Computer");
  const ProgramResult stored = second.Run({"sichern"});
  ASSERT_EQ(stored.exitCode, 0) << stored.err;
  const std::string set = space.Folder() + "/Quillbank/familie";
  const auto before = test::FolderContents(set);

  // The first one's next run stores and deletes nothing, and says why.
  first.Tree().WriteFile("home/Brief an Oma.txt", "Liebe Oma, viele Grüße");
  const ProgramResult refused = first.Run({"sichern"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("von einer anderen Quillbank-Installation verwendet"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--backupsatz-uebernehmen"), std::string::npos);
  EXPECT_EQ(test::FolderContents(set), before);

  // Every object of both installations is intact: each restores its files byte for byte.
  const ProgramResult restored =
      first.Run({"wiederherstellen", home, "--als", first.Tree().Path("zurueck")});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(test::ReadWholeFile(first.Tree().Path("zurueck/Fotos/Ärmelkanal.bin")),
            test::ReadWholeFile(bild));
  EXPECT_EQ(test::ReadWholeFile(first.Tree().Path("zurueck/Brief an Oma.txt")), "Liebe Oma");
  const ProgramResult theirs =
      second.Run({"wiederherstellen", home, "--als", second.Tree().Path("zurueck")});
  ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
  EXPECT_EQ(test::ReadWholeFile(second.Tree().Path("zurueck/neu vom zweiten.txt")),
            "zweiter Computer");
  EXPECT_EQ(test::ReadWholeFile(second.Tree().Path("zurueck/Fotos/Ärmelkanal.bin")),
            test::ReadWholeFile(bild));

  // Taken over on purpose, the set is the first one's again.
  const ProgramResult takenOver = first.Run({"sichern", "--backupsatz-uebernehmen"});
  EXPECT_EQ(takenOver.exitCode, 0) << takenOver.err;
  EXPECT_EQ(second.Run({"sichern"}).exitCode, 1);
}

// A run killed while it wrote the index, the account file or the index's stamp leaves the new
// file beside the old one; the next start removes it, and the files themselves stay.
TEST(CliLeftOversTest, AWriteKilledBeforeItsRenameIsClearedAtTheNextStart) {
  ServerSpace space("reste");
  CliInstallation user(space);
  user.SetUp("satz");
  const std::string data = user.Tree().Path("data");
  const std::string index = test::ReadWholeFile(data + "/" + kIndexFileName);
  user.Tree().WriteFile("data/" + std::string(kIndexFileName) + ".tmp-Ab3dE9", "halb");
  user.Tree().WriteFile("data/" + std::string(kAccountFileName) + ".tmp-x1Y2z3", "halb");
  user.Tree().WriteFile("data/" + std::string(kIndexStampFileName) + ".tmp-Q9w8E7", "halb");
  user.Tree().WriteFile("data/eigene.tmp-Ab3dE9", "nicht unsere");
  const ProgramResult result = user.Run({"sichern"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos)
      names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"eigene.tmp-Ab3dE9"});
  EXPECT_EQ(test::ReadWholeFile(data + "/" + kIndexFileName), index);
}

}  // namespace
}  // namespace qb
