// The recovery tools of the command-line program, run as a user runs them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "shell/core/paths.h"
#include "support/run_program.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::RunProgram;
using test::WorkerFixture;

// Each test here runs on the worker fixture, with the test key word placed in
// QUILLBANK_SCHLUESSELWORT, so that the program started as a child process uses the same key word
// as the worker in this process. TearDown removes the variable before the fixture's own teardown,
// so no later test inherits it.
class CliRecoveryTest : public WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    setenv("QUILLBANK_SCHLUESSELWORT", test::kTestKeyWord, 1);
  }
  void TearDown() override {
    unsetenv("QUILLBANK_SCHLUESSELWORT");
    WorkerFixture::TearDown();
  }
};

// The worker backs up a file in this process, and the program then decrypts the stored object. The
// content is 5000 lines of the form "Zeile N äöü", which comes to 88,890 bytes in UTF-8, so more
// than a trivial object passes through.
TEST_F(CliRecoveryTest, DecryptsAStoredObjectBackToItsBytes) {
  tWorker& worker = Worker();
  std::string content;
  for (int i = 0; i < 5000; ++i)
    content += "Zeile " + std::to_string(i) + " äöü\n";
  const std::string file = Tree().WriteFile("home/bericht.txt", content);
  tRegel& rule = RuleFor(file);
  // The job is built from the path, the file's node in the version tree (created if it does not
  // exist yet), the size in bytes and the rule that selects the file.
  tFileJob job(file, &Roots().versions->FindOrCreateFile(file),
               static_cast<std::int64_t>(content.size()), &rule);
  std::string status;
  // On failure the status text from the worker is printed with the assertion.
  ASSERT_EQ(worker.BackupFile(job, status), kBackupStored) << status;

  // The first object stored in a new set is expected to be kt1.swf in the fixture's server/backup
  // folder.
  const std::string object = Tree().Path("server/backup/kt1.swf");
  const std::string target = Tree().Path("zurueck.txt");
  // No key word is given on the command line, so the program takes it from the environment
  // variable set in SetUp.
  auto result = RunProgram(QUILLBANK_CLI_PATH, {"objekt-entschluesseln", object, target});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(test::ReadWholeFile(target), content);

  // A wrong key word never writes the target.
  setenv("QUILLBANK_SCHLUESSELWORT", "falsch", 1);
  // A second target is used, so that output left by the first run cannot make this check pass.
  const std::string other = Tree().Path("falsch.txt");
  result = RunProgram(QUILLBANK_CLI_PATH, {"objekt-entschluesseln", object, other});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("kann nicht entschlüsselt werden"), std::string::npos);
  // This passes only if reading the second target gives no bytes at all.
  EXPECT_FALSE(test::ReadWholeFile(other).size());
}

// Every field of one version and one rule is set to a distinct value, the worker writes the index,
// and the whole JSON output is compared as text. The quotes in the file name check that the JSON
// output escapes them.
TEST_F(CliRecoveryTest, ShowsTheModelOfAnIndexAsJson) {
  tWorker& worker = Worker();
  tVerRoot& versions = *Roots().versions;
  versions.LastNumber = 3;
  // The expected output shows the three arguments as number 3, kind 2 and hash "H==". This matches
  // LastNumber above.
  tVerVersion& v = versions.FindOrCreateFile("/home/a \"b\".txt").CreateVersion(3, 2, "H==");
  v.Size = 10;
  v.StoredSize = 20;
  // The fractional times reappear unchanged in the JSON.
  v.FileTime = 46000.5;
  v.BackupTime = 46001.25;
  tRegel& rule = RuleFor("/home/*/(*.txt; *.doc) - /home/tmp/*.*", 4);
  rule.SetName("Texte");
  // These four numbers come back in JSON order as quota_free_kb, files_free, quota_total_kb and
  // files_total.
  worker.QuotaFreeKb = 1;
  worker.FilesFree = 2;
  worker.QuotaTotalKb = 3;
  worker.FilesTotal = 4;
  ASSERT_TRUE(worker.WriteIndex());

  // No index path is given, so the program reads the index from the data folder named by --home.
  const auto result =
      RunProgram(QUILLBANK_CLI_PATH, {"--home", Tree().Path("data"), "index-anzeigen", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // All six sets, kinds 1 to 6, are listed even when they hold no rule.
  const std::string sets =
      "{\"name\":\"sofort\",\"kind\":1,\"rules\":[]},"
      "{\"name\":\"täglich\",\"kind\":2,\"rules\":[]},"
      "{\"name\":\"wöchentlich\",\"kind\":3,\"rules\":[]},"
      "{\"name\":\"14-tägig\",\"kind\":4,\"rules\":[{\"name\":\"Texte\",\"prims\":["
      "{\"path\":\"/home\",\"recursive\":true,\"masks\":[\"*.txt\",\"*.doc\"]},"
      "{\"path\":\"/home/tmp\",\"recursive\":false,\"masks\":[\"*.*\"]}]}]},"
      "{\"name\":\"monatlich\",\"kind\":5,\"rules\":[]},"
      "{\"name\":\"einmal\",\"kind\":6,\"rules\":[]}";
  // The path is split into nested dirs: a root node, then "/", then "home", which holds the file
  // with its one version.
  EXPECT_EQ(result.out,
            "{\"last_number\":3,\"quota_free_kb\":1,\"files_free\":2,\"quota_total_kb\":3,"
            "\"files_total\":4,\"root\":{\"name\":\"Orvane Rechenzentrum\",\"files\":[],"
            "\"dirs\":[{\"name\":\"/\",\"files\":[],\"dirs\":[{\"name\":\"home\",\"files\":["
            "{\"name\":\"a \\\"b\\\".txt\",\"versions\":[{\"size\":10,\"stored_size\":20,"
            "\"file_time\":46000.5,\"backup_time\":46001.25,\"number\":3,\"hash\":\"H==\","
            "\"missing\":false,\"kind\":2}]}],\"dirs\":[]}]}]},\"rule_sets\":[" +
                sets + "]}\n");

  // The plain listing names the file and the rule.
  const auto text = RunProgram(QUILLBANK_CLI_PATH, {"index-anzeigen", AppFile(kIndexFileName)});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("a \"b\".txt"), std::string::npos);
  // Two spaces separate the set name, the rule name and the rule text.
  EXPECT_NE(text.out.find("14-tägig  Texte  /home/*/(*.txt; *.doc) - /home/tmp/*.*"),
            std::string::npos);
}

// name becomes the test name, keyWord is put into the environment, missing chooses a path with no
// file, and exitCode is the expected result.
struct ExitCase {
  std::string name;
  std::string keyWord;
  bool missing;
  int exitCode;
};

class IndexExitTest : public CliRecoveryTest, public ::testing::WithParamInterface<ExitCase> {};

// A failed read ends with 10 plus the read result: 11 for a missing file, 12 for a wrong key word.
// A readable index gives 0, not 10.
TEST_P(IndexExitTest, UnreadableIndexGivesTenPlusTheResult) {
  // An index is written first, so that the readable case and the wrong-key-word case both have a
  // file to read.
  ASSERT_TRUE(Worker().WriteIndex());
  setenv("QUILLBANK_SCHLUESSELWORT", GetParam().keyWord.c_str(), 1);
  const std::string path = GetParam().missing ? Tree().Path("fehlt.fdx") : AppFile(kIndexFileName);
  const auto result = RunProgram(QUILLBANK_CLI_PATH, {"index-anzeigen", path});
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Table, IndexExitTest,
                         ::testing::Values(ExitCase{"Readable", test::kTestKeyWord, false, 0},
                                           ExitCase{"Missing", test::kTestKeyWord, true, 11},
                                           ExitCase{"WrongKeyWord", "geheimnis 2026", false, 12}),
                         [](const auto& param) { return param.param.name; });

// With the variable unset, the program refuses with exit code 1 and names the missing key word. No
// command-line argument can take the place of the variable.
TEST_F(CliRecoveryTest, TheKeyWordNeverComesFromTheCommandLine) {
  unsetenv("QUILLBANK_SCHLUESSELWORT");
  const auto result = RunProgram(QUILLBANK_CLI_PATH, {"index-anzeigen", "x.fdx"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Kein Schlüsselwort"), std::string::npos);
  // From a file instead.
  ASSERT_TRUE(Worker().WriteIndex());
  // The key file ends in a newline, and the run only succeeds if that newline is not taken as part
  // of the key word.
  const std::string keyFile =
      Tree().WriteFile("schluessel", std::string(test::kTestKeyWord) + "\n");
  const auto fromFile = RunProgram(QUILLBANK_CLI_PATH, {"index-anzeigen", AppFile(kIndexFileName),
                                                        "--schluesselwort-datei", keyFile});
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
}

}  // namespace
}  // namespace qb
