// What is installed with quillbank-cli besides the program: the systemd user unit of the
// service (validated by systemd-analyze), the manual page (read by groff) and the bash
// completion (run by bash); the page and the completion know every command of the program.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::ProgramResult;
using test::RunProgram;

const std::string kSource = QUILLBANK_SOURCE_DIR;

// The unit as the install rules configure it, with the program the test built.
std::string Unit(const std::string& program) {
  std::string unit = test::ReadWholeFile(kSource + "/data/systemd/quillbank-dienst.service.in");
  const std::string mark = "@QUILLBANK_CLI@";
  const auto at = unit.find(mark);
  if (at != std::string::npos) unit.replace(at, mark.size(), program);
  return unit;
}

// systemd-analyze verify as the user's manager would read the unit (without a running
// systemd: a runtime folder of the test's own).
ProgramResult Verify(test::TempTree& tree, const std::string& unit) {
  const std::string runtime = tree.MakeFolder("run");
  chmod(runtime.c_str(), 0700);
  const std::string file = tree.WriteFile("units/quillbank-dienst.service", unit);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ProgramResult result =
      RunProgram("/usr/bin/systemd-analyze", {"--user", "verify", "--man=no", file});
  unsetenv("XDG_RUNTIME_DIR");
  return result;
}

// The commands of the program's overview.
std::vector<std::string> Commands() {
  const ProgramResult overview = RunProgram(QUILLBANK_CLI_PATH, {"hilfe"});
  std::vector<std::string> names;
  const std::regex line(R"(\n  ([a-z][a-z-]+) )");
  for (auto it = std::sregex_iterator(overview.out.begin(), overview.out.end(), line);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

TEST(CliInstalledFilesTest, TheServiceUnitIsValid) {
  if (access("/usr/bin/systemd-analyze", X_OK) != 0)
    GTEST_SKIP() << "systemd-analyze is missing: scripts/setup.sh installs the systemd package";
  test::TempTree tree;
  const std::string unit = Unit(QUILLBANK_CLI_PATH);
  EXPECT_NE(unit.find(std::string("ExecStart=") + QUILLBANK_CLI_PATH + " dienst\n"),
            std::string::npos);
  EXPECT_NE(unit.find("WantedBy=default.target"), std::string::npos);
  const ProgramResult verified = Verify(tree, unit);
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  EXPECT_EQ(verified.out, "");

  // The check is real: a unit whose program is missing is refused.
  test::TempTree other;
  const ProgramResult refused = Verify(other, Unit("/gibt/es/nicht/quillbank-cli"));
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("is not executable"), std::string::npos) << refused.err;
}

// `cmake --install` (staged with DESTDIR, as packagers do) puts the program and what belongs
// to it in place, and the unit names the installed program.
TEST(CliInstalledFilesTest, TheInstallRulesPutEveryFileInPlace) {
  test::TempTree stage;
  const std::string root = stage.MakeFolder("root");
  const std::string build = std::filesystem::path(QUILLBANK_CLI_PATH).parent_path().string();
  setenv("DESTDIR", root.c_str(), 1);
  const ProgramResult installed = RunProgram("/usr/bin/cmake", {"--install", build});
  unsetenv("DESTDIR");
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  std::string prefix;  // where the program lies, below the stage
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    const std::string program = "/bin/quillbank-cli";
    if (path.size() > program.size() &&
        path.compare(path.size() - program.size(), program.size(), program) == 0)
      prefix = path.substr(root.size(), path.size() - root.size() - program.size());
  }
  ASSERT_FALSE(prefix.empty()) << installed.out;
  EXPECT_EQ(access((root + prefix + "/bin/quillbank-cli").c_str(), X_OK), 0);
  EXPECT_EQ(test::ReadWholeFile(root + prefix + "/share/man/man1/quillbank-cli.1"),
            test::ReadWholeFile(kSource + "/data/man/quillbank-cli.1"));
  EXPECT_EQ(test::ReadWholeFile(root + prefix + "/share/bash-completion/completions/quillbank-cli"),
            test::ReadWholeFile(kSource + "/data/completion/quillbank-cli.bash"));
  EXPECT_TRUE(PathExists(root + prefix + "/share/quillbank/quillbank_ger.rtf"));
  EXPECT_EQ(test::ReadWholeFile(root + prefix + "/lib/systemd/user/quillbank-dienst.service"),
            Unit(prefix + "/bin/quillbank-cli"));
}

TEST(CliInstalledFilesTest, TheManualPageReadsCleanAndNamesEveryCommand) {
  const std::string page = kSource + "/data/man/quillbank-cli.1";
  const ProgramResult read =
      RunProgram("/usr/bin/groff", {"-man", "-ww", "-z", "-K", "utf8", page});
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.err, "");
  const std::string text = test::ReadWholeFile(page);
  const std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 20u);
  for (const std::string& command : commands)
    EXPECT_NE(text.find(".B " + command), std::string::npos) << command;
  EXPECT_NE(text.find("systemctl \\-\\-user enable \\-\\-now quillbank-dienst.service"),
            std::string::npos);
}

TEST(CliInstalledFilesTest, TheBashCompletionCompletesCommandsAndOptions) {
  const std::string script = kSource + "/data/completion/quillbank-cli.bash";
  // The words before the one being completed, and that one.
  auto complete = [&script](const std::string& before, const std::string& current) {
    const ProgramResult result =
        RunProgram("/bin/bash", {"-c",
                                 "source \"$1\"; COMP_WORDS=($2 \"$3\"); "
                                 "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                 "_quillbank_cli; echo \"${COMPREPLY[*]}\"",
                                 "bash", script, before, current});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  };
  EXPECT_EQ(complete("quillbank-cli", "kontr"), "kontrollieren\n");
  EXPECT_EQ(complete("quillbank-cli --home /tmp", "sich"), "sichern\n");
  EXPECT_EQ(complete("quillbank-cli kontrollieren", "--v"), "--vollstaendig\n");
  EXPECT_EQ(complete("quillbank-cli regel-neu --art", "w"), "woechentlich\n");
  EXPECT_EQ(complete("quillbank-cli einrichten --art", "f"), "ftp\n");
  const std::string all = complete("quillbank-cli", "");
  for (const std::string& command : Commands())
    EXPECT_NE(all.find(command), std::string::npos) << command;
}

}  // namespace
}  // namespace qb
