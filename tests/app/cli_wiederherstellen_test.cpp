// "wiederherstellen" of a folder, run as a user runs it against a real FTP server: it
// restores every file it can, names what it passed over and what it could not restore,
// and fails only when something could not be restored.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "support/real_store.h"
#include "support/run_program.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::ReadWholeFile;
using test::RunProgram;

class CliWiederherstellenTest : public test::WorkerFixture {
 protected:
  // An installation that stored home/Daten/a.txt, b.txt and sub/c.txt on its own server.
  void SetUp() override {
    WorkerFixture::SetUp();
    RegSetKeys(kProgramRegKey, kProgramRegKey);
    WriteSetting(kWebDAV, false);
    store_ = test::MakeRealStore("FTP", Tree().MakeFolder("server-ftp"));
    std::string error;
    ASSERT_TRUE(store_->Start(error)) << error;
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
      Tree().WriteFile(std::string("home/Daten/") + name, std::string("Inhalt ") + name);
    RuleFor(Tree().Path("home/Daten") + "/*/*.*", 2);
    Worker().CollectJobs(true);
    ASSERT_EQ(Roots().versions->LastNumber, 3);
    ASSERT_EQ(Worker().SaveAccountFile(), 1);
    ASSERT_TRUE(Worker().WriteIndex());
    setenv("QUILLBANK_SCHLUESSELWORT", test::kTestKeyWord, 1);
  }
  void TearDown() override {
    unsetenv("QUILLBANK_SCHLUESSELWORT");
    WorkerFixture::TearDown();
    store_.reset();
    RegSetKeys(kInitialRegKey, kInitialRegKey);
  }
  std::unique_ptr<tQuillbankConnection> MakeConnection() override {
    return store_->MakeConnection(&Host());
  }
  test::ProgramResult Restore(const std::string& path, const std::string& target,
                              const std::string& overwrite) {
    return RunProgram(
        QUILLBANK_CLI_PATH,
        {"--home", Tree().Path("data"), "--config", Tree().Path("registry.reg"), "wiederherstellen",
         Tree().Path(path), "--als", Tree().Path(target), "--ueberschreiben", overwrite});
  }

  std::unique_ptr<test::RealStore> store_;
};

TEST_F(CliWiederherstellenTest, NamesWhatItPassedOverAndFailsForWhatItCouldNotRestore) {
  const int missing =
      Roots().versions->FindOrCreateFile(Tree().Path("home/Daten/a.txt")).Version(0)->Number;
  ASSERT_TRUE(DeleteFileAt(store_->Folder() + "/kt" + std::to_string(missing) + ".swf"));
  Tree().WriteFile("ziel/b.txt", "behalten");

  auto result = Restore("home/Daten", "ziel", "nein");
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("Nicht wiederhergestellt:\n  " + Tree().Path("ziel/a.txt") +
                            ": Auf dem Backup-Server fehlt die benötigte Sicherungsdatei.\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("Übergangen:\n  " + Tree().Path("ziel/b.txt") +
                            ": wird übergangen da eine gleichnamige Datei bereits existiert\n"),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(PathExists(Tree().Path("ziel/a.txt")));
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/b.txt")), "behalten");
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/sub/c.txt")), "Inhalt sub/c.txt");

  // Files passed over by the user's choice alone are no failure.
  result = Restore("home/Daten/sub", "ziel/sub", "nein");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Übergangen:\n  " + Tree().Path("ziel/sub/c.txt")), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace qb
