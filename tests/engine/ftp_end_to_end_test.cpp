// Backup runs and restores through the worker against a real FTP server (pyftpdlib with the
// provider's additions, started by scripts/ftp-servers.sh), without a locator: the
// "FTPServer" setting names the server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/connection_ftp.h"
#include "support/ftp_test_servers.h"
#include "support/http_servers.h"
#include "support/worker_fixture.h"

extern char** environ;

namespace qb {
namespace {

using test::FtpTestServer;
using test::ReadWholeFile;
using test::WorkerFixture;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random() & 0xFF);
  return bytes;
}

class FtpEndToEndTest : public WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    std::string error;
    auto server = test::RealFtpServer("py", error);
    ASSERT_TRUE(server) << error;
    server_ = *server;
    folder_ = test::UniqueRemoteFolder();
    ASSERT_TRUE(CreateFolders(server_.root + "/" + folder_));
    WriteSetting(kFTPServer, server_.Address());
  }

  std::unique_ptr<tQuillbankConnection> MakeConnection() override {
    auto connection = std::make_unique<tQuillbankConnectionFTP>(&Host());
    connection->SetUserName(server_.user);
    connection->SetPassword(server_.password);
    connection->SetBackupDir(folder_);
    connection->Session().connectTimeoutMs = 5000;
    connection->Session().transferTimeoutMs = 5000;
    return connection;
  }

  // The objects in the backup folder on the server's disk.
  std::vector<std::string> Objects() const {
    std::vector<std::string> names;
    for (const tDirEntry& e : ListFolder(server_.root + "/" + folder_))
      if (e.name.rfind("kt", 0) == 0) names.push_back(e.name);
    return names;
  }
  // Every version not marked missing names an object on the server, and every object is
  // named by a version.
  void ExpectIndexAndServerAgree() {
    std::vector<std::string> named;
    Roots().versions->ForEachFile(false, [&named](tVerFile& file) {
      for (int i = 0; i < file.Count(); ++i)
        if (!file.Version(i)->Missing)
          named.push_back("kt" + std::to_string(file.Version(i)->Number) + ".swf");
      return 0;
    });
    std::sort(named.begin(), named.end());
    std::vector<std::string> objects = Objects();
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(named, objects);
  }
  bool Logged(const std::string& line) const {
    const auto lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  FtpTestServer server_;
  std::string folder_;
};

TEST_F(FtpEndToEndTest, StoresPrunesDeletesOrphansAndRestores) {
  WriteSetting(kDateiversionen, 5);
  Roots().CreateFresh();
  const std::string file = Tree().WriteFile("home/bericht.txt", "0");
  RuleFor(file, 2);
  double now = NowDateTime();
  Worker().Clock = [&now] { return now; };
  for (int i = 1; i <= 6; ++i) {
    Tree().WriteFile("home/bericht.txt", "Version " + std::to_string(i) + RandomBytes(3000, i));
    Worker().CollectJobs(true);
    now += 1.0;
  }
  // (A run that stored files reads the index anew: entries are looked up after each run.)
  auto entry = [&]() -> tVerFile& { return Roots().versions->FindOrCreateFile(file); };
  ASSERT_EQ(entry().Count(), 5);
  EXPECT_EQ(entry().Version(0)->Number, 2);
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: " + folder_ + "/kt1.swf"));
  EXPECT_TRUE(PathExists(server_.root + "/" + folder_ + "/index.swf"));
  ExpectIndexAndServerAgree();

  // An orphan is deleted; an object removed behind the program's back is missed once and
  // its file stored again.
  { std::ofstream(server_.root + "/" + folder_ + "/kt99.swf") << "verwaist"; }
  DeleteFileAt(server_.root + "/" + folder_ + "/kt6.swf");
  Tree().WriteFile("home/neu.txt", "neu");
  RuleFor(Tree().Path("home/neu.txt"), 1);
  Worker().CollectJobs(true);
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: " + folder_ + "/kt99.swf"));
  EXPECT_TRUE(entry().Version(4)->Missing);
  Worker().CollectJobs(true);  // the file whose newest object vanished is stored again
  EXPECT_FALSE(entry().LatestVersion(2)->Missing);
  ExpectIndexAndServerAgree();

  // Restore in place after the loss, byte for byte.
  const std::string content = ReadWholeFile(file);
  DeleteFileAt(file);
  std::string error;
  EXPECT_EQ(Worker().RestoreFile(Roots().versions->FindOrCreateFile(file), "*", error), 0) << error;
  Worker().EndRestore();
  EXPECT_EQ(ReadWholeFile(file), content);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FtpEndToEndTest, NoJobsButAChangedIndexUploadsItOnce) {
  Worker().IndexFileChanged = true;
  Worker().CollectJobs(true);
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_TRUE(PathExists(server_.root + "/" + folder_ + "/index.swf"));
  const auto lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Indexdatei hochladen: ok"), 1);
}

// ---- nothing lost when the server dies in the middle of an upload ----

// A pyftpdlib server of this test alone, which the test may kill.
class PrivateServer {
 public:
  explicit PrivateServer(const std::string& folder) : folder_(folder) {}
  ~PrivateServer() { Kill(); }

  bool Start(int port, int totalKb = 1048576) {
    const std::string portFile = folder_ + "/port";
    DeleteFileAt(portFile);
    std::vector<std::string> words = {
        "/usr/bin/python3", std::string(QUILLBANK_SOURCE_DIR) + "/scripts/ftp_server.py",
        "--root",           folder_ + "/root",
        "--user",           "anna",
        "--port",           std::to_string(port),
        "--port-file",      portFile,
        "--passive-ports",  "61500-61599",
        "--total-kb",       std::to_string(totalKb)};
    std::vector<char*> argv;
    for (std::string& w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    setenv("QUILLBANK_FTP_PASSWORD", "geheim", 1);
    // The server's own log goes to a file beside its root.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder_ + "/server.log";
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("QUILLBANK_FTP_PASSWORD");
    if (spawned != 0) return false;
    for (int i = 0; i < 100; ++i) {
      std::ifstream in(portFile);
      if (in >> port_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }
  int Port() const { return port_; }

 private:
  std::string folder_;
  pid_t pid_ = 0;
  int port_ = 0;
};

class FtpServerDiesTest : public FtpEndToEndTest {};

TEST_F(FtpServerDiesTest, ARunCutOffMidUploadLosesNothing) {
  const std::string base = Tree().MakeFolder("privat");
  ASSERT_TRUE(CreateFolders(base + "/root/" + folder_));
  PrivateServer server(base);
  if (!server.Start(0)) GTEST_SKIP() << "the FTP server script cannot be started";
  WriteSetting(kFTPServer, "127.0.0.1:" + std::to_string(server.Port()));
  server_.user = "anna";
  server_.password = "geheim";
  server_.root = base + "/root";

  std::map<std::string, std::string> contents;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "home/datei" + std::to_string(i) + ".bin";
    contents[Tree().Path(name)] = RandomBytes(2000000, 20 + i);
    Tree().WriteFile(name, contents[Tree().Path(name)]);
  }
  RuleFor(Tree().Path("home") + "/*.*", 2);
  // The server dies while the second file is uploading.
  int uploads = 0;
  Host().onProgress = [&](const std::string& call) {
    if (call.find("Lade Datei hinauf") != std::string::npos && ++uploads == 2) server.Kill();
  };

  Worker().CollectJobs(true);
  Host().onProgress = nullptr;
  ASSERT_GE(uploads, 2) << "the server was not stopped during the run";
  EXPECT_FALSE(Host().CallsStartingWith("MessageBox|Orvane Quillbank|Beim Übertragen").empty());
  // The technical error makes the next run reorganise first.
  EXPECT_TRUE(Worker().ReorganizePending);
  const int storedBefore = Roots().versions->LastNumber;

  // The server comes back (its old port may still be held for a while); a normal run
  // completes the backup.
  ASSERT_TRUE(server.Start(0));
  WriteSetting(kFTPServer, "127.0.0.1:" + std::to_string(server.Port()));
  Worker().CollectJobs(true);
  EXPECT_FALSE(Worker().ReorganizePending);
  Worker().CollectJobs(true);
  EXPECT_GE(Roots().versions->LastNumber, storedBefore);
  ExpectIndexAndServerAgree();
  for (const auto& [path, content] : contents) {
    ASSERT_EQ(Roots().versions->FindOrCreateFile(path).Count(), 1) << path;
    const std::string restored = Tree().Path("zurueck/" + SplitPath(path).name);
    std::string error;
    EXPECT_EQ(Worker().RestoreFile(Roots().versions->FindOrCreateFile(path), restored, error), 0)
        << error;
    EXPECT_EQ(ReadWholeFile(restored), content);
  }
  Worker().EndRestore();
}

TEST_F(FtpServerDiesTest, QuotaOfTheServerAndAFileOverIt) {
  const std::string base = Tree().MakeFolder("privat");
  ASSERT_TRUE(CreateFolders(base + "/root/" + folder_));
  {
    std::ofstream(base + "/root/belegt.bin") << std::string(200 * 1024, 'b');  // 200 KB used
  }
  PrivateServer server(base);
  if (!server.Start(0, 1000)) GTEST_SKIP() << "the FTP server script cannot be started";
  WriteSetting(kFTPServer, "127.0.0.1:" + std::to_string(server.Port()));
  server_.user = "anna";
  server_.password = "geheim";
  server_.root = base + "/root";

  // FTP keeps 500 KB in reserve: 500 KB usable, 300 KB free.
  ASSERT_TRUE(Worker().Connect(true, false, nullptr, false));
  std::string error;
  Worker().RefreshQuota(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Worker().QuotaTotalKb, 500);
  EXPECT_EQ(Worker().QuotaFreeKb, 300);
  Worker().Connection().Disconnect();

  const std::string big = Tree().WriteFile("home/gross.bin", RandomBytes(310 * 1024, 3));
  Tree().WriteFile("home/klein.txt", "klein");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  Worker().CollectJobs(true);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/klein.txt")).Count(), 1);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(big).Count(), 0);
  const auto lines = LogLines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& l) {
                           return l.rfind("Sichere " + big, 0) == 0 &&
                                  l.find("Status: Out of Space") != std::string::npos;
                         }),
            lines.end());
  EXPECT_EQ(Host()
                .CallsStartingWith("MessageBox|Orvane Quillbank|Mindestens eine der zu sichernden")
                .size(),
            1u);
}

TEST_F(FtpServerDiesTest, TheLocatorNamesTheServerOnTheStandardPort) {
  // The locator answers the host; the control connection then uses port 21.
  const std::string base = Tree().MakeFolder("privat");
  ASSERT_TRUE(CreateFolders(base + "/root/" + folder_));
  PrivateServer server(base);
  if (!server.Start(21)) GTEST_SKIP() << "port 21 is taken on this machine";
  WriteSetting(kFTPServer, "");
  WriteSetting(kLocatorHost1, test::Apache().locatorValid);
  WriteSetting(kLocatorHost2, test::Apache().locatorValid);
  server_.user = "anna";
  server_.password = "geheim";
  server_.root = base + "/root";

  Tree().WriteFile("home/a.txt", "über den Locator");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  Worker().CollectJobs(true);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/a.txt")).Count(), 1);
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Verbinde mit FTP-Server 127.0.0.1"),
            lines.end());
  ExpectIndexAndServerAgree();
}

}  // namespace
}  // namespace qb
