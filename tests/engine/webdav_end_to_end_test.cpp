// Set-up, backup runs, reorganisation, restore and recovery through the worker over the
// WebDAV connection, against the real Apache (mod_dav) of scripts/http-servers.sh. Every
// test has a base address of its own below the server's WebDAV folder, so the listing
// also has to take the base address's path off every entry.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/connection_factory.h"
#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/setup_flow.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/log.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/connection_webdav.h"
#include "support/fake_host.h"
#include "support/http_servers.h"
#include "support/temp_tree.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::Apache;
using test::ReadWholeFile;

class WebDavEndToEndTest : public test::WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    presetKeyCheck_ = false;  // the tests set the installation up
    base_ = "e2e" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : base_)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    tQuillbankConnectionWebDAV root(nullptr);
    root.SetUserName(Apache().user);
    root.SetPassword(Apache().password);
    root.Connect(Apache().davUrl, false, false, false);
    ASSERT_EQ(root.MakeDir(base_, ""), crOk) << root.GetLastText();
    WriteSetting(kWebDAVBasis, Apache().davUrl + base_ + "/");
    // 10 GB of space, 100 GB of traffic a month.
    SetQuotaAnswer("10737418240,0,107374182400,0");
  }
  // What USERINFO answers below this test's base address.
  void SetQuotaAnswer(const std::string& answer) {
    ASSERT_FALSE(Apache().quotaDir.empty()) << "the test server is too old: restart it";
    const std::string file = Apache().quotaDir + "/" + base_ + ".txt";
    std::ofstream(file) << answer;
    chmod(file.c_str(), 0644);
  }
  void TearDown() override {
    WorkerFixture::TearDown();
    std::filesystem::remove_all(Apache().davRoot + "/" + base_);
    std::filesystem::remove(Apache().quotaDir + "/" + base_ + ".txt");
  }
  // The WebDAV connection of the settings, as the program makes it.
  std::unique_ptr<tQuillbankConnection> MakeConnection() override {
    return qb::MakeConnection(true, &host_);
  }

  // A fresh data directory with fresh roots and a new worker, as a new computer (or one
  // after a total loss) has them.
  void UseDataDirectory(const std::string& name) {
    worker_.reset();
    SetProgramDir(tree_.MakeFolder(name));
    InstallProgramLog(tree_.Path(name));
    roots_.CreateFresh();
  }
  // The server's folder of a path below the base address.
  std::string OnServer(const std::string& relative) const {
    return Apache().davRoot + "/" + base_ + "/" + relative;
  }
  std::vector<std::string> ServerObjects(const std::string& set) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(OnServer("Quillbank/" + set)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A new installation with the backup set `set`.
  void SetUpNew(const std::string& set, const std::string& user, const std::string& password) {
    tSetupFlow flow(Worker());
    ASSERT_TRUE(flow.ConnectAccount(user, password));
    ASSERT_EQ(flow.FindBackups(), tBackupsFound::None);
    ASSERT_TRUE(flow.SetNewKeyWord(test::kTestKeyWord));
    ASSERT_TRUE(flow.NameBackupSet(set));
    ASSERT_TRUE(flow.FinishNew());
  }
  tVerFile& File(const std::string& relative) {
    return roots_.versions->FindOrCreateFile(tree_.Path(relative));
  }

  std::string base_;
};

TEST_F(WebDavEndToEndTest, NewInstallationBackupReorganisationAndRestore) {
  SetUpNew("Anna_PC", Apache().user, Apache().password);
  EXPECT_EQ(Worker().Connection().GetBackupDir(), "Quillbank/anna_pc");
  EXPECT_EQ(ServerObjects("anna_pc"), std::vector<std::string>{"index.swf"});
  EXPECT_TRUE(PathExists(AppFile(kAccountFileName)));

  tree_.WriteFile("home/Daten/a.txt", "Inhalt A");
  tree_.WriteFile("home/Daten/leer.txt", "");
  tree_.WriteFile("home/Daten/sub/b.txt", "Inhalt B");
  RuleFor(tree_.Path("home/Daten") + "/*/*.*");
  Worker().CollectJobs(true);
  EXPECT_EQ(Worker().Count(), 0);
  EXPECT_EQ(roots_.versions->LastNumber, 3);
  EXPECT_EQ(ServerObjects("anna_pc"),
            (std::vector<std::string>{"index.swf", "kt1.swf", "kt2.swf", "kt3.swf"}));
  EXPECT_TRUE(host_.CallsStartingWith("MessageBox|Orvane Quillbank|Beim").empty());

  // An object no version names goes at the next run; every stored one stays.
  std::ofstream(OnServer("Quillbank/anna_pc/kt7.swf")) << "verwaist";
  chmod(OnServer("Quillbank/anna_pc/kt7.swf").c_str(), 0644);
  tree_.WriteFile("home/Daten/c.txt", "Inhalt C");
  Worker().CollectJobs(true);
  EXPECT_EQ(ServerObjects("anna_pc"),
            (std::vector<std::string>{"index.swf", "kt1.swf", "kt2.swf", "kt3.swf", "kt4.swf"}));
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: Quillbank/anna_pc/kt7.swf"));
  EXPECT_FALSE(File("home/Daten/a.txt").Version(0)->Missing);

  // The folder under another name, read back from the server.
  std::string error;
  const std::string target = tree_.Path("zurueck/Daten");
  EXPECT_EQ(Worker().RestoreDir(*File("home/Daten/a.txt").Dir(), target, error), 0) << error;
  Worker().EndRestore();
  EXPECT_EQ(ReadWholeFile(target + "/a.txt"), "Inhalt A");
  EXPECT_EQ(ReadWholeFile(target + "/leer.txt"), "");
  EXPECT_EQ(ReadWholeFile(target + "/sub/b.txt"), "Inhalt B");
  EXPECT_EQ(ReadWholeFile(target + "/c.txt"), "Inhalt C");
}

TEST_F(WebDavEndToEndTest, RecoveryAfterATotalLossNeedsTheKeyWord) {
  SetUpNew("buero", Apache().user, Apache().password);
  tree_.WriteFile("home/brief.txt", "Sehr geehrte Damen und Herren");
  RuleFor(tree_.Path("home") + "/*.txt");
  Worker().CollectJobs(true);
  ASSERT_EQ(roots_.versions->LastNumber, 1);

  // Everything local is lost: a new data directory, empty trees.
  UseDataDirectory("neu");
  tSetupFlow flow(Worker());
  ASSERT_TRUE(flow.ConnectAccount(Apache().user, Apache().password));
  ASSERT_EQ(flow.FindBackups(), tBackupsFound::Some);
  EXPECT_EQ(flow.BackupSets(), std::vector<std::string>{"buero"});
  ASSERT_TRUE(flow.ChooseBackupSet("buero"));

  EXPECT_NE(flow.CheckKeyWord("Falsches Wort"), kIndexLoaded);
  EXPECT_EQ(host_
                .CallsStartingWith("MessageBox|Einrichten des Orvane Quillbank Servers|Sie "
                                   "haben \"Falsches Wort\" als Schlüsselwort angegeben.")
                .size(),
            1u);
  EXPECT_EQ(roots_.versions->LastNumber, 0);  // nothing taken over

  ASSERT_EQ(flow.CheckKeyWord(test::kTestKeyWord), kIndexLoaded);
  ASSERT_TRUE(flow.FinishRecovery());
  EXPECT_EQ(roots_.versions->LastNumber, 1);
  EXPECT_EQ(Worker().Connection().GetBackupDir(), "Quillbank/buero");

  std::filesystem::remove(tree_.Path("home/brief.txt"));
  std::string error;
  EXPECT_EQ(Worker().RestoreVersion(*File("home/brief.txt").Version(0), "*", error), 0) << error;
  Worker().EndRestore();
  EXPECT_EQ(ReadWholeFile(tree_.Path("home/brief.txt")), "Sehr geehrte Damen und Herren");
}

TEST_F(WebDavEndToEndTest, AWrongPasswordIsRefusedAtSetUp) {
  tSetupFlow flow(Worker());
  host_.messageBoxAnswers.push_back(kIdCancel);
  EXPECT_FALSE(flow.ConnectAccount(Apache().user, "falsch"));
  EXPECT_EQ(host_
                .CallsStartingWith("MessageBox|Verbindung aufbauen|Die Verbindung zum Server "
                                   "konnte nicht hergestellt werden.")
                .size(),
            1u);
  // A backup set that exists is refused as a new name.
  tSetupFlow again(Worker());
  ASSERT_TRUE(again.ConnectAccount(Apache().user, Apache().password));
  ASSERT_EQ(again.FindBackups(), tBackupsFound::None);
  ASSERT_TRUE(again.NameBackupSet("eins"));
  EXPECT_FALSE(again.NameBackupSet("EINS"));
  EXPECT_FALSE(again.NameBackupSet("mit blank"));
}

struct QuotaCase {
  std::string answer;
  std::int32_t quotaTotal, quotaFree;
};

class WebDavQuotaTest : public WebDavEndToEndTest,
                        public ::testing::WithParamInterface<QuotaCase> {};

// The WebDAV kind keeps 10000 KB in reserve and counts the whole space as the total.
TEST_P(WebDavQuotaTest, RefreshKeepsTheReserve) {
  SetQuotaAnswer(GetParam().answer);
  Worker().Connection().SetUserName(Apache().user);
  Worker().Connection().SetPassword(Apache().password);
  ASSERT_TRUE(Worker().Connect(true, false, nullptr, false));
  EXPECT_EQ(Worker().QuotaTotalKb, GetParam().quotaTotal);
  EXPECT_EQ(Worker().QuotaFreeKb, GetParam().quotaFree);
  EXPECT_EQ(Worker().FilesTotal, 0x7FFFFFFF - 5);
}

INSTANTIATE_TEST_SUITE_P(Table, WebDavQuotaTest,
                         ::testing::Values(QuotaCase{"1024000,204800,0,0", 1000, 0},
                                           QuotaCase{"51200000,204800,0,0\n", 50000, 39800}));

}  // namespace
}  // namespace qb
