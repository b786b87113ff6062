// The FTP connection: Connect with its log lines and its questions, the listings through a
// temporary "~KT" file, the quota, the status lines and the mapping of the results.

#include "storage/connection_ftp.h"
#include "storage/ftp_reply.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "shell/core/log.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "storage/ftp_socket.h"
#include "support/fake_host.h"
#include "support/fixture_ftp_server.h"
#include "support/ftp_test_servers.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::FixtureFtpServer;
using test::FixtureOptions;

// One progress report as the handler saw it.
struct Report {
  std::string line1, line2;
  float overall, current;
};

class ConnectionFtpTest : public ::testing::Test {
 protected:
  // The program folder and log point into the tree, so LogLines reads data/logfile.txt. Every
  // command the session sends is collected in `commands`. Timeouts of 700 ms keep fixture cases
  // that hang short.
  void SetUp() override {
    SetProgramDir(tree.MakeFolder("data"));
    InstallProgramLog(tree.Path("data"));
    connection = std::make_unique<tQuillbankConnectionFTP>(&host);
    connection->Session().commandTrace = [this](std::string_view line) {
      commands.emplace_back(line);
    };
    connection->Session().connectTimeoutMs = 700;
    connection->Session().transferTimeoutMs = 700;
  }
  void TearDown() override {
    // The connection is released before the log and the program folder it may write to are reset.
    connection.reset();
    InstallLog(nullptr);
    SetProgramDir("");
  }

  // The real server `name` with the account set for it; fails the test without it.
  void UseRealServer(const char* name) {
    std::string error;
    const auto found = test::RealFtpServer(name, error);
    ASSERT_TRUE(found) << error;
    server = *found;
    // A real server under the load of a parallel test run may take longer than the fixtures.
    connection->Session().connectTimeoutMs = 10000;
    connection->Session().transferTimeoutMs = 10000;
    connection->SetUserName(server.user);
    connection->SetPassword(server.password);
    // A fresh remote folder per test, so tests on the same real server do not see each other's
    // files.
    folder = test::UniqueRemoteFolder();
  }
  void ConnectToRealServer(const char* name) {
    UseRealServer(name);
    // The three flags, in the order of AFailedConnectAsksAccordingToWhoIsWaiting's cases, say: not
    // set-up, interactive, not overdue.
    ASSERT_TRUE(connection->Connect(server.Address(), false, true, false))
        << connection->GetLastText();
  }
  void UseFixture(const FixtureFtpServer& fixture) {
    connection->SetUserName("quill");
    connection->SetPassword("secret");
    ASSERT_TRUE(connection->Connect(fixture.Address(), false, true, false))
        << connection->GetLastText();
  }
  void RecordReports(bool answer = true) {
    connection->SetProgressHandler([this, answer](const std::string& line1,
                                                  const std::string& line2, float overall,
                                                  float current, std::int64_t) {
      reports.push_back({line1, line2, overall, current});
      return answer;
    });
  }
  // The log lines without their time stamp.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(tree.Path("data/logfile.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The first 18 characters are the time stamp; shorter lines are kept whole.
      lines.push_back(line.size() >= 18 ? line.substr(18) : line);
    }
    return lines;
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> files;
    for (const tDirEntry& entry : ListFolder(TempDir()))
      if (entry.name.rfind("~KT", 0) == 0) files.push_back(entry.name);
    return files;
  }
  // The distinct status lines reported, in order.
  std::vector<std::pair<std::string, std::string>> Lines() const {
    std::vector<std::pair<std::string, std::string>> lines;
    // Only consecutive repeats are collapsed. A status shown over many reports appears once, but a
    // pair that comes back later appears again.
    for (const Report& r : reports)
      if (lines.empty() || lines.back() != std::make_pair(r.line1, r.line2))
        lines.emplace_back(r.line1, r.line2);
    return lines;
  }

  test::TempTree tree;
  test::FakeHost host;
  std::unique_ptr<tQuillbankConnectionFTP> connection;
  std::vector<std::string> commands;
  std::vector<Report> reports;
  test::FtpTestServer server;
  std::string folder;
};

TEST_F(ConnectionFtpTest, ConnectLogsAndLogsIn) {
  ConnectToRealServer("py");
  EXPECT_FALSE(connection->IsWebDav());
  const std::vector<std::string> log = LogLines();
  // A successful connect writes exactly two log lines and asks no question.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "  Verbinde mit FTP-Server " + server.Address());
  EXPECT_EQ(log[1], "  Verbindungsaufbau erfolgreich");
  EXPECT_TRUE(host.CallsStartingWith("MessageBox").empty());
  EXPECT_EQ(connection->Account().host, server.Address());
  EXPECT_TRUE(connection->Account().passive);
  // Passive data connections by default.
  tree.WriteFile("f", "x");
  // The remote path uses a backslash; the upload shows that data connections are passive by
  // sending PASV.
  ASSERT_EQ(connection->Upload(tree.Path("f"), folder + "\\kt1.swf", ""), crOk);
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PASV"), commands.end());

  connection->Disconnect();
  // Disconnect ends with QUIT and leaves the session not connected.
  EXPECT_EQ(commands.back(), "QUIT");
  EXPECT_FALSE(connection->Session().Connected());
}

// A log that cannot be written, as on a full disk.
class BrokenLog : public Log_TLogObject {
 public:
  BrokenLog() : Log_TLogObject(false) {}
  // Opening this log always throws, as a write to a full disk would.
  void Open() override { throw std::system_error(ENOSPC, std::generic_category(), "Logdatei"); }
};

TEST_F(ConnectionFtpTest, ALogThatCannotBeWrittenDoesNotStopTheConnection) {
  InstallLog(std::make_unique<BrokenLog>());
  FixtureFtpServer fixture(FixtureOptions([](auto& o) {
    o.replies = {{"SITE", "200 100:2000:0:5:1000:0\r\n"}};
  }));
  UseFixture(fixture);
  tQuota quota;
  // The quota is still read, so the throwing log does not reach the connection's caller.
  connection->GetQuota(quota);
  EXPECT_EQ(quota.error, "");
  EXPECT_EQ(quota.totalKb, 2000);
}

TEST_F(ConnectionFtpTest, CredentialsInTheAddressStayOutOfTheLog) {
  FixtureFtpServer fixture(FixtureFtpServer::Options{});
  connection->SetUserName("quill");
  connection->SetPassword("secret");
  // The address carries user and password as "anna:geheim@". The account host becomes the bare
  // address, the log line shows the URL without them, and the login still uses the user name set
  // with SetUserName.
  ASSERT_TRUE(
      connection->Connect("http://anna:geheim@" + fixture.Address() + "/", false, true, false))
      << connection->GetLastText();
  EXPECT_EQ(connection->Account().host, fixture.Address());
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "  Verbinde mit FTP-Server http://" + fixture.Address() + "/");
  for (const std::string& line : log)
    EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
  EXPECT_NE(std::find(commands.begin(), commands.end(), "USER quill"), commands.end());
}

TEST_F(ConnectionFtpTest, AFailedConnectAsksAccordingToWhoIsWaiting) {
  struct Case {
    bool setUp, interactive, overdue;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {true, true, true, "Server-Verbindung aufbauen",
       "Die Verbindung zum FTP-Server konnte (noch) nicht hergestellt werden. Bitte überprüfen "
       "Sie, ob eine Internetverbindung besteht. Es kann auch sein, daß Ihr FTP-Account noch "
       "nicht entgültig beim Orvane Rechenzentrum eingerichtet wurde. Bitte versuchen Sie es in "
       "ein paar Minuten noch einmal, dann sollte Ihr Account zur Verfügung stehen. "},
      {false, true, true, "Server-Verbindung aufbauen",
       "Es kann keine Verbindung zum Backup-Server aufgebaut werden. Bitte überprüfen Sie noch "
       "einmal Ihre Login-ID und Ihr Passwort."},
      {false, false, true, "Orvane Quillbank",
       "Es müssen dringend Dateien gesichert werden.\nObwohl eine Verbindung zum Internet "
       "besteht, kann keine Verbindung zum Backup-Server aufgebaut werden.\nBitte überprüfen Sie "
       "noch einmal Ihre Login-ID und Ihr Passwort."},
      {false, false, false, "", ""},
  };
  UseRealServer("py");
  connection->SetPassword("wrong");
  for (const Case& c : cases) {
    host.calls.clear();
    commands.clear();
    // The first box is answered with retry and the second with cancel, so a case that asks makes
    // two attempts.
    host.messageBoxAnswers = {kIdRetry, kIdCancel};
    EXPECT_FALSE(connection->Connect(server.Address(), c.setUp, c.interactive, c.overdue));
    // A wrong password gives the same "cannot be found" text as an unreachable server.
    EXPECT_EQ(connection->GetLastText(),
              "Server \"" + server.Address() + "\" kann nicht gefunden werden");
    const std::vector<std::string> boxes = host.CallsStartingWith("MessageBox");
    // Attempts are counted by the PASS command, which the trace shows with the password masked.
    const int logins = static_cast<int>(std::count(commands.begin(), commands.end(), "PASS ***"));
    // Only the case with all three flags off asks nothing and tries once.
    if (*c.caption == '\0') {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(logins, 1);
      continue;
    }
    // Retry, then cancel: two attempts and two questions.
    const std::string box = std::string("MessageBox|") + c.caption + "|" + c.text + "|" +
                            std::to_string(0x35 | 0x50000);
    EXPECT_EQ(boxes, (std::vector<std::string>{box, box}));
    EXPECT_EQ(logins, 2);
  }
}

TEST_F(ConnectionFtpTest, LoginFailuresGiveTheirCodeAndText) {
  UseRealServer("py");
  FixtureFtpServer silent(FixtureOptions([](auto& o) { o.answer = false; }));
  test::BlackholePort blackhole;
  std::string closedPort;
  {
    // A listener on port 0 gets a free port from the system. The probe is closed at the end of the
    // block, so nothing listens on that port afterwards.
    int error = 0;
    const tFd probe = ListenOn(in_addr{htonl(INADDR_LOOPBACK)}, 0, error);
    closedPort = "127.0.0.1:" + std::to_string(ntohs(LocalAddress(probe.Fd())->sin_port));
  }
  struct Case {
    const char* what;
    std::string address;
    std::string password;
    std::uint8_t result;
    std::string text;
  };
  const Case cases[] = {
      {"wrong password", server.Address(), "wrong", crHostNotFound,
       "Server \"" + server.Address() + "\" kann nicht gefunden werden"},
      {"unreachable port", closedPort, server.password, crHostNotFound,
       "Server \"" + closedPort + "\" kann nicht gefunden werden"},
      {"never answers", silent.Address(), server.password, crTimeout,
       "TimeOut beim Übertragen der Datei"},
      {"never connects", "127.0.0.1:" + std::to_string(blackhole.Port()), server.password,
       crNoInternet, "Keine Verbindung zum Internet"},
  };
  for (const Case& c : cases) {
    connection->SetPassword(c.password);
    // Login is called directly, without Connect and its questions. Wrong password and closed port
    // give crHostNotFound, a fixture that accepts but never answers gives crTimeout, and a port
    // that never completes the connect gives crNoInternet.
    connection->Session().SetServerAddress(c.address);
    EXPECT_EQ(connection->Session().Login(), c.result) << c.what;
    EXPECT_EQ(connection->GetLastText(), c.text) << c.what;
    EXPECT_FALSE(connection->Session().Connected()) << c.what;
  }
}

TEST_F(ConnectionFtpTest, AStopOnTheFirstReportEndsTheConnectWithoutAQuestion) {
  UseRealServer("py");
  RecordReports(false);
  // All three flags would ask, yet a refused first report ends the connect with the abort text and
  // no box.
  EXPECT_FALSE(connection->Connect(server.Address(), true, true, true));
  EXPECT_EQ(connection->GetLastText(), "Abbruch durch Benutzer");
  EXPECT_TRUE(host.CallsStartingWith("MessageBox").empty());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].line1, "Verbinde mit FTP-Server");
  EXPECT_FALSE(connection->Session().Connected());
}

// Files of a backup folder on the server, made through the connection.
void Populate(tQuillbankConnectionFTP& connection, test::TempTree& tree,
              const std::string& folder) {
  // Four files, of which index.swf and notes.txt do not match kt*.swf, plus two sub-folders;
  // remote paths use backslashes.
  tree.WriteFile("obj", "object");
  for (const char* name : {"kt1.swf", "kt20.swf", "index.swf", "notes.txt"})
    ASSERT_EQ(connection.Upload(tree.Path("obj"), folder + "\\" + name, ""), crOk)
        << connection.GetLastText();
  for (const char* sub : {"alpha", "beta"})
    ASSERT_EQ(connection.MakeDir(folder + "\\" + sub, ""), crOk) << connection.GetLastText();
}

class ConnectionFtpListTest : public ConnectionFtpTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(ConnectionFtpListTest, ListsSubFoldersAndStoredObjects) {
  ConnectToRealServer(GetParam());
  Populate(*connection, tree, folder);

  // Mode 1 adds the sub-folders to what the list holds.
  std::vector<std::string> folders = {"kept"};
  // Listing folders appends to the vector, so "kept" stays beside the two sub-folders.
  ASSERT_EQ(connection->ListDir(folder, kListFolders, folders), crOk) << connection->GetLastText();
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"alpha", "beta", "kept"}));

  // Mode 3 replaces it with the objects.
  std::vector<std::string> objects = {"dropped"};
  ASSERT_EQ(connection->ListDir(folder, kListObjects, objects), crOk) << connection->GetLastText();
  std::sort(objects.begin(), objects.end());
  // Listing objects replaces the vector and holds only the kt*.swf files, each joined to the
  // folder with "/". After the listing no "~KT" file remains in the temporary folder.
  EXPECT_EQ(objects, (std::vector<std::string>{folder + "/kt1.swf", folder + "/kt20.swf"}));
  EXPECT_TRUE(TempFiles().empty());
}

// Each list test runs against both real servers, "py" and "pro".
INSTANTIATE_TEST_SUITE_P(Servers, ConnectionFtpListTest, ::testing::Values("py", "pro"));

TEST_P(ConnectionFtpListTest, AnEmptyFolderListsEmptyAndAMissingOneFails) {
  ConnectToRealServer(GetParam());
  ASSERT_EQ(connection->MakeDir(folder, ""), crOk) << connection->GetLastText();
  std::vector<std::string> objects = {"vorher"};
  // An empty folder gives crOk and clears what the vector held; a missing folder gives some other
  // result.
  EXPECT_EQ(connection->ListDir(folder, kListObjects, objects), crOk) << connection->GetLastText();
  EXPECT_TRUE(objects.empty());
  std::vector<std::string> none;
  EXPECT_NE(connection->ListDir(folder + "/gibt-es-nicht", kListObjects, none), crOk);
}

TEST_P(ConnectionFtpListTest, StampsAFileWithItsSizeAndTime) {
  ConnectToRealServer(GetParam());
  const std::string first = tree.WriteFile("eins.swf", "eins");
  ASSERT_EQ(connection->Upload(first, folder + "\\index.swf", ""), crOk)
      << connection->GetLastText();
  tRemoteStamp stamp;
  ASSERT_EQ(connection->StampFile(folder + "\\index.swf", stamp), crOk)
      << connection->GetLastText();
  // "eins" is 4 bytes. The tag must hold something after "mdtm:".
  EXPECT_EQ(stamp.size, 4);
  EXPECT_TRUE(stamp.tag.starts_with("mdtm:")) << stamp.tag;
  EXPECT_GT(stamp.tag.size(), 5u);

  const std::string second = tree.WriteFile("zwei.swf", "zweiundzwanzig");
  ASSERT_EQ(connection->Upload(second, folder + "\\index.swf", ""), crOk);
  tRemoteStamp again;
  ASSERT_EQ(connection->StampFile(folder + "\\index.swf", again), crOk);
  // "zweiundzwanzig" is 14 bytes, so the stamp follows the newer upload.
  EXPECT_EQ(again.size, 14);

  tRemoteStamp none;
  // A missing file and a missing folder both give crNotFound, with either separator in the path.
  EXPECT_EQ(connection->StampFile(folder + "\\fehlt.swf", none), crNotFound);
  EXPECT_EQ(connection->StampFile(folder + "/gibt-es-nicht\\index.swf", none), crNotFound);
}

TEST_F(ConnectionFtpTest, ObjectListingKeepsOneFormWhateverTheServerAnswers) {
  FixtureFtpServer fixture(FixtureOptions(
      [](auto& o) { o.listData = "kt1.swf\r\nkroft/kt2.swf\r\n  \r\n/home/x/kroft/kt3.swf\n"; }));
  UseFixture(fixture);
  std::vector<std::string> objects;
  ASSERT_EQ(connection->ListDir("kroft", kListObjects, objects), crOk) << connection->GetLastText();
  EXPECT_EQ(objects, (std::vector<std::string>{"kroft/kt1.swf", "kroft/kt2.swf", "kroft/kt3.swf"}));
  EXPECT_EQ(fixture.Commands().back(), "NLST kroft/kt*.swf");
}

TEST_F(ConnectionFtpTest, AServerWithoutPasvIsAskedForAnExtendedPassivePort) {
  FixtureFtpServer fixture(FixtureOptions([](auto& o) {
    // PASV is refused with 502, so the listing has to fall back to EPSV.
    o.replies["PASV"] = "502 Command not implemented.\r\n";
    o.listData = "kroft/kt1.swf\r\n";
  }));
  UseFixture(fixture);
  std::vector<std::string> objects;
  ASSERT_EQ(connection->ListDir("kroft", kListObjects, objects), crOk) << connection->GetLastText();
  EXPECT_EQ(objects, (std::vector<std::string>{"kroft/kt1.swf"}));
  const auto sent = fixture.Commands();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "EPSV"), sent.end());
}

TEST(FtpExtendedPassiveReply, Forms) {
  // The port stands between three repeated delimiters and a closing one inside parentheses; any
  // repeated character serves as the delimiter, as "!!!21!" shows. Refused: port 0, a port above
  // 65535, only two delimiters, no parentheses, non-digits, or no closing parenthesis.
  EXPECT_EQ(ParseExtendedPassiveReply("229 Entering Extended Passive Mode (|||6446|)"), 6446);
  EXPECT_EQ(ParseExtendedPassiveReply("229 EPSV ok (!!!21!)"), 21);
  for (const char* bad : {"229 (|||0|)", "229 (|||70000|)", "229 (||6446|)", "229 no port",
                          "229 (|||abc|)", "229 (|||6446|"})
    EXPECT_FALSE(ParseExtendedPassiveReply(bad).has_value()) << bad;
}

TEST_F(ConnectionFtpTest, AListingLargerThanTheBoundIsRefused) {
  // The default bound is 64 MiB (64 << 20 bytes).
  EXPECT_EQ(connection->maxListingBytes, 64LL << 20);
  std::string names;
  for (int i = 1; i <= 100; ++i)
    names += "kt" + std::to_string(i) + ".swf\r\n";
  FixtureFtpServer fixture(FixtureOptions([&names](auto& o) { o.listData = names; }));
  UseFixture(fixture);
  // A listing exactly as large as the bound is still read.
  connection->maxListingBytes = static_cast<std::int64_t>(names.size());
  std::vector<std::string> objects;
  ASSERT_EQ(connection->ListDir("kroft", kListObjects, objects), crOk) << connection->GetLastText();
  EXPECT_EQ(objects.size(), 100u);
  connection->maxListingBytes = static_cast<std::int64_t>(names.size()) - 1;
  for (const tListMode mode : {kListObjects, kListFolders}) {
    std::vector<std::string> output = {"kept"};
    // One byte less and both modes refuse with crOther, leave the vector as it was, and name the
    // bound in the text. The temporary file is removed in this case too.
    EXPECT_EQ(connection->ListDir("kroft", mode, output), crOther) << int(mode);
    EXPECT_EQ(output, std::vector<std::string>{"kept"});
    EXPECT_EQ(connection->GetLastText(), "Die Dateiliste des Servers ist zu groß (mehr als " +
                                             std::to_string(names.size() - 1) +
                                             " Bytes); sie wird nicht gelesen.");
  }
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ConnectionFtpTest, OtherListModesFailWithoutAsking) {
  FixtureFtpServer fixture(FixtureFtpServer::Options{});
  UseFixture(fixture);
  commands.clear();
  // kListAll, kListFiles and a value outside the enum fail at once with crOther: no command is
  // sent and the vector is left as it was.
  for (const tListMode mode : {kListAll, kListFiles, static_cast<tListMode>(7)}) {
    std::vector<std::string> output = {"kept"};
    EXPECT_EQ(connection->ListDir("kroft", mode, output), crOther) << int(mode);
    EXPECT_EQ(output, std::vector<std::string>{"kept"});
  }
  EXPECT_TRUE(commands.empty());
}

TEST_F(ConnectionFtpTest, QuotaFromTheServer) {
  ConnectToRealServer("py");
  tree.WriteFile("big", std::string(5000, 'q'));
  ASSERT_EQ(connection->Upload(tree.Path("big"), folder + "\\kt1.swf", ""), crOk);
  tQuota quota;
  connection->GetQuota(quota);
  EXPECT_EQ(quota.error, "");
  // After the 5000-byte upload, at least 5 KB are in use. The other figures are compared with what
  // that test server reports.
  EXPECT_GE(quota.usedKb, 5);
  EXPECT_EQ(quota.totalKb, 1048576);
  EXPECT_GE(quota.filesUsed, 1);
  EXPECT_EQ(quota.fileLimit, 100000);
  EXPECT_EQ(quota.trafficUsedKb, 0);
  EXPECT_EQ(quota.trafficLimitKb, 1000000);
  EXPECT_EQ(LogLines().back().rfind("Erfrage Quota beim Server. Antwort: ok 200 ", 0), 0u)
      << LogLines().back();
}

TEST_F(ConnectionFtpTest, QuotaFromAServerWithoutIt) {
  // proftpd does not know SITE QUOTA (500): the quota is unknown, which is no error, and
  // the log says so once.
  ConnectToRealServer("pro");
  tQuota quota;
  connection->GetQuota(quota);
  EXPECT_EQ(quota.error, "");
  EXPECT_FALSE(quota.known);
  tQuota again;
  // The second query again finds the quota unknown, yet the log line appears only once.
  connection->GetQuota(again);
  EXPECT_FALSE(again.known);
  const auto lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Quota: der Server nennt keine Quota; sie gilt als unbekannt"),
            1);
}

TEST_F(ConnectionFtpTest, QuotaInTheProvidersForm) {
  FixtureFtpServer fixture(FixtureOptions([](auto& o) {
    o.replies = {{"SITE", "200 100:2000:0:5:1000:0\r\n"}};
  }));
  UseFixture(fixture);
  tQuota quota;
  connection->GetQuota(quota);
  EXPECT_EQ(quota.error, "");
  // Of the six figures, the first, second, fourth and fifth fill usedKb, totalKb, filesUsed and
  // fileLimit. The traffic limit is not taken from this answer.
  EXPECT_EQ(quota.usedKb, 100);
  EXPECT_EQ(quota.totalKb, 2000);
  EXPECT_EQ(quota.filesUsed, 5);
  EXPECT_EQ(quota.fileLimit, 1000);
  EXPECT_EQ(quota.trafficLimitKb, 1000000);
  // The last text is the answer as parsed: "ok", the reply code and its text.
  EXPECT_EQ(connection->GetLastText(), "ok 200 100:2000:0:5:1000:0");
}

TEST_F(ConnectionFtpTest, TheLogGetsTheBeginningOfALongQuotaReply) {
  FixtureFtpServer fixture(FixtureOptions([](auto& o) {
    o.replies = {{"SITE", "200 100:2000:0:5:1000:0 " + std::string(2000, '#') + "\r\n"}};
  }));
  UseFixture(fixture);
  tQuota quota;
  connection->GetQuota(quota);
  const std::string line = LogLines().back();
  // The answer "ok 200 " (7 bytes), plus the 20 bytes of figures and space, plus 2000 '#', is 2027
  // bytes. The log keeps its first kMaxLoggedAnswerBytes bytes, so 27 of prefix and the rest '#',
  // then "..." and the full length.
  EXPECT_EQ(line, "Erfrage Quota beim Server. Antwort: ok 200 100:2000:0:5:1000:0 " +
                      std::string(kMaxLoggedAnswerBytes - 27, '#') + "... (2027 Bytes)");
}

TEST(FtpQuotaAnswer, SyntaxErrorsNameWhatWasNotRead) {
  const std::string prefix = "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: ";
  struct Case {
    const char* answer;
    std::string error;
  };
  const Case cases[] = {
      {"ok 200 100:2000:x:5:1000:0", prefix + "X:5:1000:0"},
      {"ok 200 100:2000", prefix},
      {"ok 200 ", prefix},
      {"ok 200 1:2:3:4:5:99999999999", prefix + "99999999999"},
      {"ok 200 1:2:3:4:5:", prefix},
      {"ok", prefix},
      // Negative figures are refused like other bad answers.
      {"ok 200 -100:2000:0:5:1000:0", prefix + "-100:2000:0:5:1000:0"},
      {"ok 200 100:2000:0:5:-1:0", prefix + "-1:0"},
  };
  for (const Case& c : cases) {
    tQuota quota;
    quota.usedKb = -7;
    EXPECT_EQ(ParseQuotaAnswer(c.answer, quota), c.error) << c.answer;
    // A failed parse writes nothing into the quota, so usedKb keeps its -7.
    EXPECT_EQ(quota.usedKb, -7) << c.answer;
  }
}

TEST_F(ConnectionFtpTest, AnOverrideServesOneOperationButTheUploadLeavesItPending) {
  FixtureFtpServer fixture(FixtureOptions([](auto& o) { o.retrieveData = "12345"; }));
  UseFixture(fixture);
  RecordReports();
  tree.WriteFile("f", "12345");

  // The download takes the overrides, then shows its own lines once the size is known.
  connection->SetStatusLine1("Eins");
  connection->SetStatusLine2("Zwei");
  ASSERT_EQ(connection->Download("dir\\kt1.swf", tree.Path("back"), "Datei"), crOk)
      << connection->GetLastText();
  std::vector<std::pair<std::string, std::string>> lines = Lines();
  ASSERT_FALSE(lines.empty());
  // The size step already shows its own first line but still the overridden second; the transfer
  // then shows the display name, two spaces and the size.
  EXPECT_EQ(lines[lines.size() - 2],
            std::make_pair(std::string("Bestimme Dateigröße"), std::string("Zwei")));
  EXPECT_EQ(lines.back(),
            std::make_pair(std::string("Lade Datei herunter"), std::string("Datei  (5 Byte)")));

  // The next operation shows its own texts again.
  reports.clear();
  ASSERT_EQ(connection->DeleteFile("dir\\kt1.swf", ""), crOk) << connection->GetLastText();
  // The delete shows its own lines again; the second is the host joined with "/" to the remote
  // path, backslash and all.
  EXPECT_EQ(Lines().back(), std::make_pair(std::string("Lösche Datei"),
                                           connection->Account().host + "/dir\\kt1.swf"));

  // The upload writes both lines itself and leaves the overrides to the next operation.
  connection->SetStatusLine1("Eins");
  connection->SetStatusLine2("Zwei");
  reports.clear();
  ASSERT_EQ(connection->Upload(tree.Path("f"), "dir\\kt1.swf", ""), crOk)
      << connection->GetLastText();
  // Neither override shows in any report of the upload. Its lines run from the transfer, with the
  // local path and size, to the size check.
  for (const Report& r : reports) {
    EXPECT_NE(r.line1, "Eins");
    EXPECT_NE(r.line2, "Zwei");
  }
  lines = Lines();
  EXPECT_EQ(lines.front(),
            std::make_pair(std::string("Lade Datei hinauf"), tree.Path("f") + "  (5 Byte)"));
  EXPECT_EQ(lines.back(),
            std::make_pair(std::string("Bestimme Dateigröße"), tree.Path("f") + "  (5 Byte)"));
  reports.clear();
  ASSERT_EQ(connection->DeleteFile("dir\\kt1.swf", ""), crOk) << connection->GetLastText();
  // The next delete then shows both overrides and nothing else.
  EXPECT_EQ(Lines(), (std::vector<std::pair<std::string, std::string>>{{"Eins", "Zwei"}}));
}

TEST_F(ConnectionFtpTest, TheOverallFractionNeverGoesBackwards) {
  FixtureFtpServer fixture(FixtureFtpServer::Options{});
  UseFixture(fixture);
  RecordReports();
  tree.WriteFile("f", std::string(200000, 'f'));
  connection->SetStepCount(2);
  // The upload is step 2 of 2, so its overall fraction runs from 0.5 up to 1.
  connection->SetStepsDone(1);
  ASSERT_EQ(connection->Upload(tree.Path("f"), "kt1.swf", ""), crOk) << connection->GetLastText();
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 1; i < reports.size(); ++i)
    EXPECT_GE(reports[i].overall, reports[i - 1].overall) << i;
  EXPECT_FLOAT_EQ(reports.back().overall, 1.0f);
  // The SIZE step after the transfer starts its own fraction at 0 again.
  EXPECT_LT(reports.back().current, 1.0f);

  // A new step count starts from 0 again.
  connection->SetStepCount(4);
  connection->SetStepsDone(0);
  reports.clear();
  ASSERT_EQ(connection->DeleteFile("kt1.swf", ""), crOk);
  // With four steps and none done, the first value is current / 4, below 0.25, so the largest
  // value from before is forgotten.
  EXPECT_LT(reports.front().overall, 0.25f);
}

TEST_F(ConnectionFtpTest, AStopDuringATransferEndsIt) {
  FixtureFtpServer fixture(FixtureFtpServer::Options{});
  UseFixture(fixture);
  connection->SetProgressHandler([](const std::string& line1, const std::string&, float, float,
                                    std::int64_t) { return line1 != "Lade Datei hinauf"; });
  tree.WriteFile("f", std::string(100000, 'f'));
  EXPECT_EQ(connection->Upload(tree.Path("f"), "kt1.swf", ""), crAborted);
  EXPECT_EQ(connection->GetLastText(), "Abbruch durch Benutzer");
  // The broken-off session answers at once from now on, until the next log-in.
  EXPECT_EQ(connection->Download("kt1.swf", tree.Path("back"), ""), crOther);
  EXPECT_EQ(connection->GetLastText(),
            "Fehler beim Herunterladen der Datei kt1.swf: FTP component not connected");
  connection->Disconnect();
  EXPECT_FALSE(connection->Session().Connected());
  EXPECT_TRUE(connection->Connect(fixture.Address(), false, false, false));
}

TEST_F(ConnectionFtpTest, ResultsAboveNineBecomeOther) {
  FixtureFtpServer fixture(FixtureOptions([](auto& o) { o.replies = {{"SIZE", "213 99\r\n"}}; }));
  UseFixture(fixture);
  tree.WriteFile("f", "12345");
  // The fixture's SIZE always answers 99. The 5-byte upload fails with a text naming 5 wanted and
  // 99 found, and GetLastCode keeps the reply code 213.
  EXPECT_EQ(connection->Upload(tree.Path("f"), "dir\\kt1.swf", ""), crOther);
  EXPECT_EQ(connection->GetLastText(), "Hostfile \"kt1.swf\" hat falsche Größe.\n(Soll=5, Ist=99)");
  EXPECT_EQ(connection->GetLastCode(), 213);
  EXPECT_EQ(connection->Download("dir\\kt1.swf", tree.Path("back"), ""), crOther);
  // The download expects 99 bytes and receives none, because this fixture sets no retrieveData.
  EXPECT_EQ(connection->GetLastText(), "Hostfile \"kt1.swf\" hat falsche Größe.\n(Soll=99, Ist=0)");
}

TEST_F(ConnectionFtpTest, TransfersWithoutAConnection) {
  tree.WriteFile("f", "x");
  EXPECT_EQ(connection->Upload(tree.Path("f"), "kroft\\kt1.swf", ""), crOther);
  EXPECT_EQ(connection->GetLastText(),
            "Fehler beim Hochspeichern der Datei kroft\\kt1.swf: FTP component not connected");
  std::vector<std::string> output;
  EXPECT_EQ(connection->ListDir("kroft", kListObjects, output), crOther);
  // The listing fails without a connection and leaves no "~KT" file.
  EXPECT_TRUE(TempFiles().empty());
}

// ---- a download takes the local file's place only when it succeeded ----

struct DownloadCase {
  const char* name;
  FixtureFtpServer::Options options;
  std::uint8_t result;
};

class ConnectionFtpDownloadTest : public ConnectionFtpTest,
                                  public ::testing::WithParamInterface<DownloadCase> {};

// The local file exists before each failing download. Afterwards its content is unchanged, and the
// folder holds it alone, with no partial file beside it.
TEST_P(ConnectionFtpDownloadTest, AFailedDownloadLeavesTheLocalFileAsItWas) {
  FixtureFtpServer fixture(GetParam().options);
  UseFixture(fixture);
  const std::string local = tree.WriteFile("ziel/kt1.swf", "die ältere Datei");
  EXPECT_EQ(connection->Download("kt1.swf", local, ""), GetParam().result)
      << connection->GetLastText();
  EXPECT_EQ(test::ReadWholeFile(local), "die ältere Datei");
  EXPECT_EQ(ListFolder(tree.Path("ziel")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionFtpDownloadTest,
                         ::testing::Values(
                             // The server knows the file's size but cannot send it.
                             DownloadCase{"MissingWhenRetrieved", FixtureOptions([](auto& o) {
                                            o.retrieveData = "12345";
                                            o.replies = {{"RETR", "550 No such file.\r\n"}};
                                          }),
                                          crNotFound},
                             DownloadCase{"WrongSize", FixtureOptions([](auto& o) {
                                            o.retrieveData = "12345";
                                            o.replies = {{"SIZE", "213 99\r\n"}};
                                          }),
                                          crOther},
                             DownloadCase{"BrokenOff", FixtureOptions([](auto& o) {
                                            o.retrieveData = std::string(100000, 'd');
                                            o.stallAfter = 4000;
                                          }),
                                          crTimeout}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConnectionFtpTest, ADownloadReplacesTheLocalFileWhenItSucceeds) {
  ConnectToRealServer("py");
  const std::string object = tree.WriteFile("objekt", "der neue Inhalt");
  ASSERT_EQ(connection->Upload(object, folder + "\\kt1.swf", ""), crOk)
      << connection->GetLastText();
  const std::string local = tree.WriteFile("ziel/kt1.swf", "die ältere Datei");
  // A missing remote file gives crNotFound and leaves the local file as it was; the later
  // successful download replaces it in place.
  EXPECT_EQ(connection->Download(folder + "\\kt2.swf", local, ""), crNotFound);
  EXPECT_EQ(test::ReadWholeFile(local), "die ältere Datei");
  EXPECT_EQ(connection->Download(folder + "\\kt1.swf", local, ""), crOk)
      << connection->GetLastText();
  EXPECT_EQ(test::ReadWholeFile(local), "der neue Inhalt");
  EXPECT_EQ(ListFolder(tree.Path("ziel")).size(), 1u);
}

TEST_F(ConnectionFtpTest, ALocalFileThatCannotBeMadeIsALocalError) {
  FixtureFtpServer fixture(FixtureOptions([](auto& o) { o.retrieveData = "12345"; }));
  UseFixture(fixture);
  commands.clear();
  const std::string missingFolder = tree.Path("kein/ordner/kt1.swf");
  // The local target is checked before the server is asked: the missing folder gives the system's
  // error text, and no command is sent.
  EXPECT_EQ(connection->Download("kt1.swf", missingFolder, ""), crLocalFileError);
  EXPECT_EQ(connection->GetLastText(),
            "Lokaler Dateifehler bei \"" + missingFolder + "\":\nNo such file or directory");
  EXPECT_TRUE(commands.empty());  // nothing was asked of the server

  // A folder where the file should go: received, but it cannot take the folder's place.
  const std::string folderInTheWay = tree.MakeFolder("ordner");
  EXPECT_EQ(connection->Download("kt1.swf", folderInTheWay, ""), crLocalFileError);
  EXPECT_EQ(
      connection->GetLastText().rfind("Lokaler Dateifehler bei \"" + folderInTheWay + "\"", 0), 0u)
      << connection->GetLastText();
  // The folder in the way survives, and the first failure did not create "kein" either.
  EXPECT_TRUE(IsExistingDirectory(folderInTheWay));
  EXPECT_EQ(ListFolder(tree.Root()).size(), 2u);  // data, ordner: nothing left beside them
}

}  // namespace
}  // namespace qb
