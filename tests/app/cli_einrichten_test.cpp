// "einrichten" of the command-line program against the real Apache: secrets stay out of
// the log and off the terminal.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/connection_webdav.h"
#include "support/http_servers.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::Apache;
using test::ReadWholeFile;
using test::RunProgram;

class CliEinrichtenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the process id and the test name, so parallel runs and different tests get
    // different folders, for example "cli4242_NeitherPasswordNorAWrongKeyWordIsShownOrLogged".
    base_ = "cli" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Every character that is not a letter or digit becomes '_', so the name can stand as one
    // segment both in a URL and on disk.
    for (char& c : base_)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    // The per-test folder is made over WebDAV with the server's own credentials, and the ASSERT
    // stops the test before any run if that fails.
    tQuillbankConnectionWebDAV root(nullptr);
    root.SetUserName(Apache().user);
    root.SetPassword(Apache().password);
    root.Connect(Apache().davUrl, false, false, false);
    ASSERT_EQ(root.MakeDir(base_, ""), crOk) << root.GetLastText();
  }
  void TearDown() override {
    // The folder is removed directly from the server's document root on disk, not over WebDAV.
    std::filesystem::remove_all(Apache().davRoot + "/" + base_);
    // The tests set these in their own environment, so they are cleared here to keep them from
    // carrying over into the next test.
    unsetenv("QUILLBANK_PASSWORT");
    unsetenv("QUILLBANK_SCHLUESSELWORT");
  }
  // Each call uses its own home folder below tree_ but the same registry file, and the extra
  // arguments follow the fixed webdav ones.
  test::ProgramResult Einrichten(const std::string& dataDir, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--home",     tree_.MakeFolder(dataDir),
                                     "--config",   tree_.Path("registry.reg"),
                                     "einrichten", "--art",
                                     "webdav",     "--benutzer",
                                     Apache().user};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(QUILLBANK_CLI_PATH, args);
  }
  test::TempTree tree_;
  std::string base_;
};

TEST_F(CliEinrichtenTest, NeitherPasswordNorAWrongKeyWordIsShownOrLogged) {
  // The base address carries the credentials itself.
  const std::string scheme = "http://";
  ASSERT_EQ(Apache().davUrl.rfind(scheme, 0), 0u);
  const std::string address = scheme + Apache().user + ":" + Apache().password + "@" +
                              Apache().davUrl.substr(scheme.size()) + base_ + "/";
  setenv("QUILLBANK_PASSWORT", Apache().password.c_str(), 1);
  setenv("QUILLBANK_SCHLUESSELWORT", "Geheimnis 2026", 1);
  auto result = Einrichten("neu", {"--adresse", address, "--backupsatz", "buero"});
  ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
  const std::string log = ReadWholeFile(tree_.Path("neu/logfile.txt"));
  // The log must name the server address without the user and password, ending in CRLF.
  EXPECT_NE(log.find("Verbinde mit WebDAV Server http://" + Apache().davUrl.substr(scheme.size()) +
                     base_ + "/\r\n"),
            std::string::npos)
      << log;
  // The password must not appear between ":" and "@" anywhere in the log.
  EXPECT_EQ(log.find(":" + Apache().password + "@"), std::string::npos) << log;

  // After a total loss, with a key word that is not the one of the backup.
  const std::string wrong = "Falsches Wort 4711";
  setenv("QUILLBANK_SCHLUESSELWORT", wrong.c_str(), 1);
  // A fresh home folder with --datenrettung recovers the backup made above, so the wrong key word
  // must make it fail with exit code 1.
  result = Einrichten("verloren", {"--datenrettung"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Das angegebene Schlüsselwort entspricht nicht Ihrem früher "
                            "vergebenen Schlüsselwort."),
            std::string::npos)
      << result.err;
  // The failed run must not echo the wrong key word on either stream or in its log.
  EXPECT_EQ((result.err + result.out).find(wrong), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(tree_.Path("verloren/logfile.txt")).find(wrong), std::string::npos);
}

}  // namespace
}  // namespace qb
