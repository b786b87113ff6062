// The rule commands ("regel-neu", "regeln") and the listings ("liste", "versionen",
// "index-anzeigen") of the command-line program on a data directory that is set up, run as a
// user runs them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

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

// This word is used for the account's key check and again as QUILLBANK_SCHLUESSELWORT for
// index-anzeigen, so the program can open the index written here.
constexpr const char* kKeyWord = "Geheimnis 2026";

// The fixture writes an installation in this process, then runs the program against it. Every run
// gets --home and --config pointing at the same tree, so all runs of one test share its rules and
// index.
class CliRegelnListeTest : public ::testing::Test {
 protected:
  // A data directory set up for an account, with an index of the given versions and no
  // rules.
  void SetUpInstallation(tVerRoot& versions) {
    // Settings are written to the tree's registry file, which Cli later passes to the program with
    // --config.
    Settings().SetRegistryFile(tree_.Path("registry.reg"));
    RegSetKeys(kProgramRegKey, kProgramRegKey);
    WriteSetting(kWebDAV, false);
    tAccountData account;
    account.keyCheck = KeyCheckFromKeyWord(kKeyWord);
    account.userName = "anna";
    account.backupFolder = "kroft";
    ASSERT_TRUE(
        SaveAccountFile(tree_.MakeFolder("data") + "/" + kAccountFileName, account, nullptr));
    tRegelRoot rules;
    ASSERT_TRUE(WriteIndexFile(tree_.Path("data/") + kIndexFileName, account.keyCheck, versions,
                               rules, {1000, 10, 2000, 20}));
    // The registry file is unset again once everything is written, so settings used later in this
    // process do not go to the tree.
    Settings().SetRegistryFile("");
  }
  // SetUp starts with an empty version tree. A test may call SetUpInstallation again to overwrite
  // the data with its own versions.
  void SetUp() override {
    tVerRoot versions;
    SetUpInstallation(versions);
  }
  test::ProgramResult Cli(std::vector<std::string> args) {
    std::vector<std::string> all = {"--home", tree_.Path("data"), "--config",
                                    tree_.Path("registry.reg")};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(QUILLBANK_CLI_PATH, all);
  }
  TempTree tree_;
};

// Passing each exclusion with --ausnahme keeps names containing " - ", such as "Musik - Live" and
// "a - b.txt", in one piece. The stored rule text joins the include part and the exclusions with "
// - ", in the order given.
TEST_F(CliRegelnListeTest, ExclusionsMayBeGivenOneByOne) {
  const std::string musik = tree_.MakeFolder("Musik - Live");
  const std::string home = tree_.Root();
  auto result = Cli({"regel-neu", "--art", "taeglich", "--ausnahme", musik + "/*/*.*", "--ausnahme",
                     home + "/a - b.txt", home + "/*/*.*"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  // Without --ausnahme the text is split at " - " only, and a folder without masks means
  // its files.
  const std::string daten = tree_.MakeFolder("Daten-2024");
  result =
      Cli({"regel-neu", "--art", "monatlich", "--name", "Notizen", home + "/notes- - " + daten});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Each line holds the set name, a 1, the rule name and the rule text, separated by tabs.
  EXPECT_EQ(result.out, "monatlich\t1\tNotizen\t" + home + "/notes- - " + daten + "/*.*\n");

  result = Cli({"regeln"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The first rule was given no --name, so its description fills the name column.
  EXPECT_EQ(result.out, "täglich\t1\tAlle Dateien aus dem Verzeichnis " + home +
                            " (und den Unterverzeichnissen hiervon)\t" + home + "/*/*.* - " +
                            musik + "/*/*.* - " + home + "/a - b.txt\n" +
                            "monatlich\t1\tNotizen\t" + home + "/notes- - " + daten + "/*.*\n");

  // The including part given whole: a name with " - " in it.
  result = Cli({"regel-neu", "--art", "einmal", "--ausnahme", musik + "/alt", musik + "/*/*.mp3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "einmal\t1\tAlle MP3-Dateien aus dem Verzeichnis " + musik +
                            " (und den Unterverzeichnissen hiervon)\t" + musik + "/*/*.mp3 - " +
                            musik + "/alt\n");
}

// PrintTo makes gtest print a case by its name rather than by its raw bytes, some of which are
// control characters.
struct RefusedCase {
  std::string name;
  std::vector<std::string> args;
  std::string errPart;
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class CliRuleRefusedTest : public CliRegelnListeTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

// A refused rule ends with exit code 2. The error text must not contain a raw escape byte, and
// "regeln" must show that no rule was stored.
TEST_P(CliRuleRefusedTest, IsExplainedAndStoresNothing) {
  const auto result = Cli(GetParam().args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find(GetParam().errPart), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(Cli({"regeln"}).out, "");
}

const std::string kControl = "Der Regeltext enthält ein Steuerzeichen";

// The cases cover a line feed, an escape, a tab inside an exclusion, a carriage return in the
// name, and DEL in "regel-test". The last case is a valid text whose folder is missing.
INSTANTIATE_TEST_SUITE_P(
    Table, CliRuleRefusedTest,
    ::testing::Values(
        RefusedCase{
            "LineFeed", {"regel-neu", "--art", "taeglich", "/home/anna/a\nb/*.*"}, kControl},
        RefusedCase{"Escape", {"regel-neu", "--art", "taeglich", "/home/\x1b[2J/*.*"}, kControl},
        RefusedCase{"TabInAnExclusion",
                    {"regel-neu", "--art", "taeglich", "--ausnahme", "/home/x\t", "/home/*.*"},
                    kControl},
        RefusedCase{"ControlInTheName",
                    {"regel-neu", "--art", "taeglich", "--name", "a\rb", "/home/*.*"},
                    kControl},
        RefusedCase{"RuleTestToo", {"regel-test", "/home/anna/\x7f/*.*"}, kControl},
        RefusedCase{"FolderThatDoesNotExist",
                    {"regel-neu", "--art", "taeglich", "/gibt/es/nicht/*.*"},
                    "Bitte wählen Sie einen existierenden Ordner"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// Control characters in stored names are shown as "\x" plus two uppercase hex digits, while
// printable characters stay as they are. For example, line feed, ESC and BEL become \x0A, \x1B and
// \x07, and "[2J" is kept.
TEST_F(CliRegelnListeTest, StoredNamesWithControlCharactersAreShownEscaped) {
  const std::string name = "x\n\x1b[2J\x07.txt";
  tVerRoot versions;
  tVerVersion& version = versions.FindOrCreateFile("/home/anna/" + name).CreateVersion(3, 2, "H");
  version.Size = 5;
  versions.LastNumber = 3;
  // This overwrites the installation written by SetUp with the one version built here.
  SetUpInstallation(versions);
  const std::string shown = "x\\x0A\\x1B[2J\\x07.txt";

  auto result = Cli({"liste", "/home/anna"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // rfind with position 0 checks that the output starts with the escaped name and a tab.
  EXPECT_EQ(result.out.rfind(shown + "\t", 0), 0u) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);

  result = Cli({"versionen", "/home/anna/" + name});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.rfind("3\t", 0), 0u) << result.out;

  // An unknown name that contains an escape is echoed escaped in the error message as well.
  result = Cli({"versionen", "/home/anna/fehlt\x1b[2J"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("fehlt\\x1B[2J"), std::string::npos) << result.err;

  // index-anzeigen needs the key word, so the variable is set only around this one run.
  setenv("QUILLBANK_SCHLUESSELWORT", kKeyWord, 1);
  result = Cli({"index-anzeigen"});
  unsetenv("QUILLBANK_SCHLUESSELWORT");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The index listing indents the file name with six spaces.
  EXPECT_NE(result.out.find("      " + shown + "\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.out.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace qb
