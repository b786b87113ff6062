// The program on the servers people have, run as a user runs it: an own WebDAV server
// (Apache without the provider's quota request, nginx, lighttpd, rclone) or an own FTP
// server (vsftpd, pure-ftpd, proftpd), none of them with the provider's services. On each:
// set-up of a new backup set, a backup of a small tree with blanks and umlauts in its names,
// a second run with a new file and an orphan planted on the server, a restore byte for byte,
// the recovery after a total loss in a new data folder, and a wrong key word refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/file_system.h"
#include "storage/connection_webdav.h"
#include "support/cli_installation.h"
#include "support/ftp_test_servers.h"
#include "support/ordinary_servers.h"
#include "support/small_file_system.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::CliInstallation;
using test::FolderContents;
using test::OrdinaryKind;
using test::OrdinaryServer;
using test::ProgramResult;

// The server of a case, as the test reaches it: proftpd comes from the FTP test servers.
OrdinaryServer ServerNamed(const std::string& name) {
  if (name != "proftpd") return test::OrdinaryServerNamed(name);
  std::string error;
  const auto found = test::RealFtpServer("pro", error);
  if (!found) throw std::runtime_error(error);
  OrdinaryServer server;
  server.kind = OrdinaryKind::Ftp;
  server.name = name;
  server.host = found->host;
  server.port = found->port;
  server.user = found->user;
  server.password = found->password;
  server.root = found->root;
  server.owner = "nobody";  // the user proftpd works as
  return server;
}

class OwnServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    server_ = ServerNamed(GetParam());
    folder_ = "eigen_" + GetParam() + "_" + std::to_string(getpid());
    if (!server_.certificate.empty()) {
      // Made on the server's disk: asking the server would need its certificate.
      std::filesystem::create_directory(server_.root + "/" + folder_);
      test::GiveToServer(server_, server_.root + "/" + folder_);
    } else if (server_.kind == OrdinaryKind::WebDav) {
      // The user's space: a folder of its own below the server's WebDAV folder.
      tQuillbankConnectionWebDAV root(nullptr);
      root.SetUserName(server_.user);
      root.SetPassword(server_.password);
      root.Connect(server_.url, false, false, false);
      ASSERT_EQ(root.MakeDir(folder_, ""), crOk) << root.GetLastText();
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(server_.root + "/" + folder_, ignored);
  }

  bool WebDav() const { return server_.kind == OrdinaryKind::WebDav; }
  // Where the backup set's objects lie on the server's disk.
  std::string SetFolder() const {
    return server_.root + "/" + folder_ + (WebDav() ? "/Quillbank/satz" : "/kroft");
  }
  std::vector<std::string> Objects() const {
    std::vector<std::string> names;
    for (const tDirEntry& e : ListFolder(SetFolder()))
      if (e.name != "index.swf") names.push_back(e.name);
    return names;
  }
  // "einrichten" of a new set, or with `recover` of the existing one; `extra` options.
  ProgramResult SetUpOn(const CliInstallation& user, bool recover,
                        const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"einrichten", "--art", WebDav() ? "webdav" : "ftp",
                                     "--benutzer", server_.user};
    args.insert(args.end(), extra.begin(), extra.end());
    if (WebDav()) {
      args.insert(args.end(), {"--adresse", server_.url + folder_ + "/", "--backupsatz", "satz"});
    } else {
      args.insert(args.end(), {"--adresse", server_.Address() + "/" + folder_});
    }
    if (recover) args.push_back("--datenrettung");
    return user.Run(args);
  }

  OrdinaryServer server_;
  std::string folder_;
};

TEST_P(OwnServerTest, BacksUpRestoresAndRecovers) {
  CliInstallation user(server_.password);
  ProgramResult result = SetUpOn(user, false);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string home = user.Tree().Path("home");
  user.Tree().WriteFile("home/Brief an Jürgen.txt", "Lieber Jürgen, viele Grüße!");
  user.Tree().WriteFile("home/Ordner mit Blanks/Über uns.bin", test::RandomBytes(50000));
  user.Tree().WriteFile("home/Ordner mit Blanks/leer.txt", "");
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", home + "/*/*.*"}).exitCode, 0);
  result = user.Run({"sichern"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Objects().size(), 3u);

  // Without the provider's quota request the quota is unknown; what the set takes is known.
  result = user.Run({"quota"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Speicherplatz (Gesamt): unbekannt"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Von diesem Backupsatz belegt:"), std::string::npos) << result.out;

  // A second run: a new file is stored, an orphan is deleted, every live object stays.
  const std::string orphan = SetFolder() + "/kt99.swf";
  std::ofstream(orphan) << "verwaist";
  test::GiveToServer(server_, orphan);
  user.Tree().WriteFile("home/neu hinzu.txt", "neu");
  result = user.Run({"sichern"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(PathExists(orphan));
  EXPECT_EQ(Objects(), (std::vector<std::string>{"kt1.swf", "kt2.swf", "kt3.swf", "kt4.swf"}));

  // A restore under another name gives the same files, byte for byte.
  result = user.Run({"wiederherstellen", home, "--als", user.Tree().Path("zurueck")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FolderContents(user.Tree().Path("zurueck")), FolderContents(home));

  // After a total loss: a new data folder recovers everything with the key word.
  CliInstallation rescued(server_.password);
  result = SetUpOn(rescued, true);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  result = rescued.Run({"wiederherstellen", home, "--als", rescued.Tree().Path("zurueck")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FolderContents(rescued.Tree().Path("zurueck")), FolderContents(home));

  // A wrong key word opens nothing, and is not repeated.
  CliInstallation wrong(server_.password);
  wrong.SetKeyWord("Falsches Wort 99");
  result = SetUpOn(wrong, true);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Schlüsselwort"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Falsches Wort 99"), std::string::npos) << result.err;
  EXPECT_FALSE(PathExists(wrong.Tree().Path("data/Quillbank.fdx")));
}

// HTTPS with a certificate of the server's own: refused until the user names the
// certificate; verification is never switched off.
class OwnCertificateTest : public OwnServerTest {};

TEST_P(OwnCertificateTest, IsTrustedOnlyWhenNamed) {
  ASSERT_FALSE(server_.certificate.empty());
  CliInstallation refused(server_.password);
  ProgramResult result = SetUpOn(refused, false);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(PathExists(refused.Tree().Path("data/Quillbank.fdx")));

  CliInstallation user(server_.password);
  result = SetUpOn(user, false, {"--zertifikat", server_.certificate});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string home = user.Tree().Path("home");
  user.Tree().WriteFile("home/geheim.txt", "nur über TLS");
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", home + "/*.*"}).exitCode, 0);
  result = user.Run({"sichern"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Objects(), (std::vector<std::string>{"kt1.swf"}));
  result = user.Run({"einstellung", "TLSZertifikat"});
  EXPECT_NE(result.out.find(server_.certificate), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnCertificateTest, ::testing::Values("apachetls"),
                         [](const auto& param) { return param.param; });

// A server that refuses an upload for lack of space (Apache: 507 when its disk is full;
// pure-ftpd: 552 when the account's quota of 1 MB would be exceeded): that file stays queued
// as out of space, the run goes on with the others. (vsftpd and proftpd answer a full disk
// with 451, which does not say why: a technical error.)
class FullServerTest : public OwnServerTest {
 protected:
  void TearDown() override {
    OwnServerTest::TearDown();
    // pure-ftpd counts what the user stores in this file; it counts anew without it.
    std::filesystem::remove(server_.root + "/.ftpquota");
  }
};

TEST_P(FullServerTest, AFileTheServerHasNoRoomForStaysQueued) {
  std::filesystem::remove(server_.root + "/.ftpquota");
  CliInstallation user(server_.password);
  const ProgramResult setUp = SetUpOn(user, false);
  ASSERT_EQ(setUp.exitCode, 0) << setUp.err;
  // Apache's set folder on a small file system of its own, owned by the server's user.
  std::unique_ptr<test::SmallFileSystem> full;
  if (WebDav()) {
    full = std::make_unique<test::SmallFileSystem>(SetFolder(), "256k");
    ASSERT_TRUE(full->Mounted()) << "the test mounts a small tmpfs (it needs to run as root)";
    test::GiveToServer(server_, SetFolder());
    chmod(SetFolder().c_str(), 0777);
  }
  const std::string home = user.Tree().Path("home");
  user.Tree().WriteFile("home/klein.txt", "klein");
  user.Tree().WriteFile("home/gross.bin", test::RandomBytes(1500 * 1024));
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", home + "/*.*"}).exitCode, 0);
  const ProgramResult result = user.Run({"sichern"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("1 Dateien konnten nicht gesichert werden"), std::string::npos)
      << result.err;
  const std::string log = test::ReadWholeFile(user.Tree().Path("data/logfile.txt"));
  EXPECT_NE(log.find("Sichere " + home + "/gross.bin wg. Regel"), std::string::npos);
  EXPECT_NE(log.find("Status: Out of Space"), std::string::npos) << log;
  const ProgramResult listed = user.Run({"versionen", home + "/klein.txt"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, FullServerTest, ::testing::Values("apache", "pureftpdquota"),
                         [](const auto& param) { return param.param; });

INSTANTIATE_TEST_SUITE_P(Servers, OwnServerTest,
                         ::testing::Values("apache", "nginx", "lighttpd", "rclone", "vsftpd",
                                           "pureftpd", "proftpd"),
                         [](const auto& param) { return param.param; });

}  // namespace
}  // namespace qb
