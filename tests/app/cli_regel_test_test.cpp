// The command-line program's "regel-test", run as a user runs it.

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::RunProgram;
using test::TempTree;

// The rule includes TXT and DOC files below Daten, subfolders included, and excludes everything
// below Daten/alt. Output is the rule's description lines, then each selected file. bild.png fails
// the masks, alt/vorher.txt is excluded, and the hidden .notiz.txt is still selected.
TEST(CliRegelTest, PrintsTheDescriptionThenEverySelectedFile) {
  TempTree tree;
  tree.WriteFile("Daten/brief.doc");
  tree.WriteFile("Daten/.notiz.txt");
  tree.WriteFile("Daten/bild.png");
  tree.WriteFile("Daten/2024-05/bericht.txt");
  tree.WriteFile("Daten/alt/vorher.txt");
  const std::string daten = tree.Path("Daten");

  const auto result = RunProgram(
      QUILLBANK_CLI_PATH, {"regel-test", daten + "/*/(*.txt; *.doc) - " + daten + "/alt/*/*.*"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The selected files come in byte order: ".notiz.txt", then "2024-05/…", then "brief.doc",
  // because '.' < '2' < 'b'.
  EXPECT_EQ(result.out, "Alle TXT- und DOC-Dateien aus dem Verzeichnis " + daten +
                            " (und den Unterverzeichnissen hiervon)\n"
                            "Ausgenommen: Alle Dateien aus dem Verzeichnis " +
                            daten + "/alt (und den Unterverzeichnissen hiervon)\n" + daten +
                            "/.notiz.txt\n" + daten + "/2024-05/bericht.txt\n" + daten +
                            "/brief.doc\n");
}

// A plain file path with no masks is described as that one file and selects only it.
TEST(CliRegelTest, ASingleFile) {
  TempTree tree;
  const std::string file = tree.WriteFile("brief.doc");
  const auto result = RunProgram(QUILLBANK_CLI_PATH, {"regel-test", file});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "Die Datei " + file + "\n" + file + "\n");
}

struct UsageCase {
  std::vector<std::string> args;
  int exitCode;
  std::string errPart;
};

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Wrong usage may be reported on either stream, so the expected text is searched in stderr and
// stdout together.
TEST_P(CliUsageTest, WrongUsageIsExplainedInGerman) {
  const auto result = RunProgram(QUILLBANK_CLI_PATH, GetParam().args);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  EXPECT_NE((result.err + result.out).find(GetParam().errPart), std::string::npos)
      << result.err << result.out;
}

// Wrong usage ends with 2 and help ends with 0. Two rule texts given as separate arguments are
// refused with a hint about quoting.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageTest,
    ::testing::Values(
        UsageCase{{}, 2, "Befehle:"},
        UsageCase{{"gibtsnicht"}, 2, "Unbekannter Befehl: gibtsnicht"},
        UsageCase{{"regel-test"}, 2, "Aufruf: quillbank-cli regel-test"},
        UsageCase{{"regel-test", "/a/*.*", "/b/*.*"}, 2, "Anführungszeichen"},
        UsageCase{{"regel-test", "--vorschau", "/a/*.*"}, 2, "Unbekannte Option: --vorschau"},
        UsageCase{{"--home"}, 2, "Die Option --home braucht einen Wert"},
        UsageCase{{"regel-test", "--hilfe"}, 0, "REGELTEXT"},
        UsageCase{{"--help"}, 0, "regel-test"}));

// A missing folder is not an error: the exit code is 0, stdout holds only the description, and the
// warning goes to stderr.
TEST(CliRegelTest, MissingFolderSelectsNothingAndSaysSo) {
  const auto result = RunProgram(QUILLBANK_CLI_PATH, {"regel-test", "/gibt/es/nicht/*/*.*"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            "Alle Dateien aus dem Verzeichnis /gibt/es/nicht (und den Unterverzeichnissen "
            "hiervon)\n");
  EXPECT_NE(result.err.find("existiert nicht"), std::string::npos);
}

}  // namespace
}  // namespace qb
