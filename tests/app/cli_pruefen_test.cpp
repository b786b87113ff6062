// "pruefen" as the schedule runs it while the window is hidden: offline it does nothing
// unless files are overdue, and then it asks for an internet connection.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>

#include "engine/index_file.h"
#include "engine/key_chain.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "shell/core/settings.h"
#include "storage/account_file.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::RunProgram;
using test::TempTree;

class CliPruefenTest : public ::testing::Test {
 protected:
  // A data directory set up for an FTP account on a server that is never reached, with a
  // daily rule on one file of `ageDays` days.
  void SetUpInstallation(double ageDays) {
    const std::string file = tree_.WriteFile("home/bericht.txt", "Inhalt");
    const timeval old[2] = {{time(nullptr) - static_cast<time_t>(ageDays * 86400), 0},
                            {time(nullptr) - static_cast<time_t>(ageDays * 86400), 0}};
    utimes(file.c_str(), old);
    Settings().SetRegistryFile(tree_.Path("registry.reg"));
    RegSetKeys(kProgramRegKey, kProgramRegKey);
    WriteSetting(kWebDAV, false);
    WriteSetting(kFTPServer, "127.0.0.1:9");
    tAccountData account;
    account.keyCheck = KeyCheckFromKeyWord("Geheimnis 2026");
    account.userName = "anna";
    account.password = "geheim";
    account.backupFolder = "kroft";
    ASSERT_TRUE(
        SaveAccountFile(tree_.MakeFolder("data") + "/" + kAccountFileName, account, nullptr));
    tVerRoot versions;
    tRegelRoot rules;
    tRegel* rule = tGenericNode::NewChild<tRegel>(rules.Menge(2));
    rule->SetAsText(file);
    ASSERT_TRUE(WriteIndexFile(tree_.Path("data/") + kIndexFileName, account.keyCheck, versions,
                               rules, {1000, 10, 2000, 20}));
    Settings().SetRegistryFile("");
  }
  test::ProgramResult Pruefen(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--home", tree_.Path("data"), "--config",
                                     tree_.Path("registry.reg"), "pruefen"};
    args.insert(args.end(), extra.begin(), extra.end());
    setenv("QUILLBANK_ONLINE", "0", 1);
    auto result = RunProgram(QUILLBANK_CLI_PATH, args);
    unsetenv("QUILLBANK_ONLINE");
    return result;
  }
  TempTree tree_;
};

TEST_F(CliPruefenTest, OfflineAndNotOverdueDoesNothing) {
  SetUpInstallation(0.1);
  const auto result = Pruefen();
  // Nothing is asked, but the due file was not stored: a script learns so.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err.find("überfällig"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Keine Internetverbindung: 1 fällige Dateien wurden nicht gesichert."),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("Neu gesicherte Versionen: 0"), std::string::npos);
}

TEST_F(CliPruefenTest, OfflineAndOverdueAsksForAConnection) {
  SetUpInstallation(30);
  const auto result = Pruefen({"--online-antwort", "abbrechen"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("Die Sicherung von Dateien ist überfällig."), std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("Neu gesicherte Versionen: 0"), std::string::npos);
}

TEST_F(CliPruefenTest, AnUnknownAnswerIsWrongUsage) {
  EXPECT_EQ(Pruefen({"--online-antwort", "vielleicht"}).exitCode, 2);
}

}  // namespace
}  // namespace qb
