// quillbank-cli schluesselblatt and update-pruefen, run as a user runs them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>

#include "engine/key_chain.h"
#include "platform/file_system.h"
#include "platform/registry_file.h"
#include "shell/core/settings.h"
#include "storage/account_file.h"
#include "support/fixture_http_server.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::FixtureHttpServer;
using test::ReadWholeFile;
using test::RunProgram;
using test::TempTree;

// The key word variable is cleared before and after each test, so no test inherits one. Cli puts
// --home and --config in front of the arguments, so all runs share the tree's data folder and
// registry file.
class CliSchluesselblattTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("QUILLBANK_SCHLUESSELWORT"); }
  void TearDown() override { unsetenv("QUILLBANK_SCHLUESSELWORT"); }

  test::ProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", tree_.Path("daten"), "--config", tree_.Path("reg.reg")});
    return RunProgram(QUILLBANK_CLI_PATH, args);
  }
  TempTree tree_;
};

// The braces in the key word must appear escaped in the RTF as "\{" and "\}", the file must start
// with the RTF header, and no "___" may remain.
TEST_F(CliSchluesselblattTest, WritesTheFilledKeySheet) {
  setenv("QUILLBANK_SCHLUESSELWORT", "Sommer{2026}", 1);
  const std::string target = tree_.Path("blatt.rtf");
  const auto result = Cli({"schluesselblatt", target});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Schlüsselblatt geschrieben"), std::string::npos);
  const std::string sheet = ReadWholeFile(target);
  EXPECT_EQ(sheet.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(sheet.find("Sommer\\{2026\\}"), std::string::npos);
  EXPECT_EQ(sheet.find("___"), std::string::npos);

  // From a file as well.
  const std::string keyFile = tree_.WriteFile("wort.txt", "Winterwort\n");
  unsetenv("QUILLBANK_SCHLUESSELWORT");
  const auto fromFile = Cli({"schluesselblatt", "--schluesselwort-datei", keyFile, target});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_NE(ReadWholeFile(target).find("Winterwort"), std::string::npos);
}

// The account file holds the key check of one word. Any other word is refused with "passt nicht"
// and no sheet is written, while the right word writes the sheet.
TEST_F(CliSchluesselblattTest, RefusesAKeyWordOfAnotherInstallation) {
  tAccountData account;
  account.keyCheck = KeyCheckFromKeyWord("das richtige Wort");
  ASSERT_TRUE(CreateFolders(tree_.Path("daten")));
  ASSERT_TRUE(SaveAccountFile(tree_.Path("daten/quillbank.ftd"), account, nullptr));
  const std::string target = tree_.Path("blatt.rtf");

  setenv("QUILLBANK_SCHLUESSELWORT", "ein falsches Wort", 1);
  auto result = Cli({"schluesselblatt", target});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("passt nicht"), std::string::npos);
  EXPECT_FALSE(PathExists(target));

  setenv("QUILLBANK_SCHLUESSELWORT", "das richtige Wort", 1);
  result = Cli({"schluesselblatt", target});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(ReadWholeFile(target).find("das richtige Wort"), std::string::npos);
}

// Exit code 2 is given with no target and with an extra argument, which means the key word cannot
// follow the target. An unwritable target folder and a missing key word both end with 1.
TEST_F(CliSchluesselblattTest, WrongUsageAndUnwritableTarget) {
  setenv("QUILLBANK_SCHLUESSELWORT", "Sommerwort", 1);
  EXPECT_EQ(Cli({"schluesselblatt"}).exitCode, 2);
  EXPECT_EQ(Cli({"schluesselblatt", tree_.Path("a.rtf"), "Sommerwort"}).exitCode, 2);
  const auto result = Cli({"schluesselblatt", tree_.Path("fehlt/blatt.rtf")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("kann nicht nach"), std::string::npos);
  // Without any key word (no terminal to ask on) nothing is written.
  unsetenv("QUILLBANK_SCHLUESSELWORT");
  EXPECT_EQ(Cli({"schluesselblatt", tree_.Path("b.rtf")}).exitCode, 1);
  EXPECT_FALSE(PathExists(tree_.Path("b.rtf")));
}

// The fixture server answers every request with the current status and an update description. The
// registry's UpdateBasis points the program at this server.
TEST_F(CliSchluesselblattTest, UpdatePruefenPrintsTheTextOfTheCode) {
  // This is atomic because the server's handler reads it while the test changes it between runs.
  std::atomic<int> status = 200;
  FixtureHttpServer server([&status](const FixtureHttpServer::Request&) {
    return FixtureHttpServer::Answer(status.load(), "build=99999\nupdatefile=setup.sh\n");
  });
  tRegistryFile registry(tree_.Path("reg.reg"));
  ASSERT_TRUE(registry.SetValue(RegKeyPath(tRegHive::LocalMachine, kProgramRegKey),
                                tRegValue::String("UpdateBasis", server.Url("/updates"))));

  auto result = Cli({"update-pruefen"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "Ein Update liegt vor!\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  // The program appends quillbank_webdav.upi to the base URL.
  EXPECT_EQ(server.Requests()[0].target, "/updates/quillbank_webdav.upi");

  // The found update stays pending: no new request.
  result = Cli({"update-pruefen"});
  // The second run finds the update still pending and sends no new request.
  EXPECT_EQ(result.out, "Ein Update liegt vor!\n");
  EXPECT_EQ(server.Requests().size(), 1u);

  // After the Status value under the current user's update key is set to 3, the program asks the
  // server again. The 404 answer then ends with exit code 1, and the code is named in the error
  // message.
  ASSERT_TRUE(registry.SetValue(
      RegKeyPath(tRegHive::CurrentUser, "software\\Tarnwick\\update\\quillbank_webdav"),
      tRegValue::String("Status", "3")));
  status = 404;
  result = Cli({"update-pruefen"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("aufgetreten ist: 404"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qb
