// The FTP session: transfers, folders and failures, against the real servers (pyftpdlib
// with the provider's additions and proftpd, each in passive and in active mode) and
// against fixture servers for what no real server does on request.

#include "storage/ftp_obj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/core/assertion.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "storage/connection_ftp.h"
#include "support/fake_host.h"
#include "support/fixture_ftp_server.h"
#include "support/ftp_test_servers.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::FixtureFtpServer;
using test::FixtureOptions;

// Writes `size` bytes of a pattern that differs from offset to offset (a wrong order or a
// lost piece shows), in pieces.
void WritePattern(const std::string& path, std::int64_t size, std::uint32_t seed = 1) {
  // The stream is not checked after opening; a bad path would show up later as a failed
  // comparison.
  std::ofstream out(path, std::ios::binary);
  std::vector<char> piece(65536);
  // `state` is kept across pieces, so the pattern runs on without restarting at each 64 KiB piece.
  // Each byte is the top 8 bits of the state after one multiply-add step.
  std::uint32_t state = seed;
  for (std::int64_t done = 0; done < size;) {
    // The last piece is shorter. For example, 70000 bytes are written as 65536 and then 4464.
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), size - done));
    for (std::size_t i = 0; i < count; ++i) {
      state = state * 1664525u + 1013904223u;
      piece[i] = static_cast<char>(state >> 24);
    }
    out.write(piece.data(), static_cast<std::streamsize>(count));
    done += static_cast<std::int64_t>(count);
  }
}

// True when both files exist and hold the same bytes (compared in pieces).
bool SameFiles(const std::string& a, const std::string& b) {
  // If either file cannot be opened, the result is false, so a missing file never counts as equal.
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  if (!left || !right) return false;
  std::vector<char> x(65536), y(65536);
  for (;;) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    // Different counts at the same step mean different sizes, because both reads ask for the same
    // amount.
    if (left.gcount() != right.gcount()) return false;
    if (!std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
    // Both reads return zero only once every earlier piece has matched, which proves the files are
    // equal.
    if (left.gcount() == 0) return true;
  }
}

// A connection with a program directory and a log of its own, its session's commands
// recorded.
class SessionTest {
 public:
  // The program directory and its log are set up before the connection is made. The destructor
  // destroys the connection first, then removes the log and clears the directory. `tree`, declared
  // first, is destroyed last.
  SessionTest() {
    SetProgramDir(tree.MakeFolder("data"));
    InstallProgramLog(tree.Path("data"));
    connection = std::make_unique<tQuillbankConnectionFTP>(&host);
    Ftp().commandTrace = [this](std::string_view line) { commands.emplace_back(line); };
  }
  ~SessionTest() {
    connection.reset();
    InstallLog(nullptr);
    SetProgramDir("");
  }
  FTPobj& Ftp() { return connection->Session(); }
  // The commands sent since the last call.
  std::vector<std::string> TakeCommands() { return std::exchange(commands, {}); }

  test::TempTree tree;
  test::FakeHost host;
  std::unique_ptr<tQuillbankConnectionFTP> connection;
  std::vector<std::string> commands;
};

// ---- real servers ----

using ServerMode = std::tuple<const char*, bool>;  // server name, passive

class FtpObjRealTest : public ::testing::TestWithParam<ServerMode> {
 protected:
  // RealFtpServer finds the named server or fills `error`. The parameter's bool picks passive or
  // active mode before Login. Each test gets its own remote folder name.
  void SetUp() override {
    std::string error;
    const auto found = test::RealFtpServer(std::get<0>(GetParam()), error);
    ASSERT_TRUE(found) << error;
    server = *found;
    session = std::make_unique<SessionTest>();
    session->connection->SetUserName(server.user);
    session->connection->SetPassword(server.password);
    session->connection->Account().passive = std::get<1>(GetParam());
    Ftp().SetServerAddress(server.Address());
    ASSERT_EQ(Ftp().Login(), crOk) << Ftp().LastText();
    folder = test::UniqueRemoteFolder();
  }
  void TearDown() override { session.reset(); }

  FTPobj& Ftp() { return session->Ftp(); }
  std::string Local(const std::string& name) { return session->tree.Path(name); }
  // Where the server keeps a remote path.
  std::string OnServer(const std::string& path) { return server.root + "/" + path; }

  test::FtpTestServer server;
  std::unique_ptr<SessionTest> session;
  std::string folder;
};

// The sizes are 0, 1, 1 MiB and 50 MiB. Each seed is size+7, so no two files share a pattern. The
// remote path uses "\\" between folder and name, and each file is compared on the server's disk
// and again after download.
TEST_P(FtpObjRealTest, FilesMakeTheRoundTripByteForByte) {
  const std::int64_t sizes[] = {0, 1, 1024 * 1024, 50 * 1024 * 1024};
  for (const std::int64_t size : sizes) {
    const std::string name = "kt" + std::to_string(size) + ".swf";
    const std::string original = Local("up-" + name);
    const std::string back = Local("down-" + name);
    WritePattern(original, size, static_cast<std::uint32_t>(size + 7));
    ASSERT_EQ(Ftp().PutFile(original, folder + "\\" + name, ""), crOk) << Ftp().LastText();
    // On success, LastText is empty.
    EXPECT_EQ(Ftp().LastText(), "");
    EXPECT_TRUE(SameFiles(original, OnServer(folder + "/" + name))) << size;
    ASSERT_EQ(Ftp().GetFile(back, folder + "\\" + name, ""), crOk) << Ftp().LastText();
    EXPECT_EQ(FileSizeOf(back), size);
    EXPECT_TRUE(SameFiles(original, back)) << size;
    // Each file is removed after its round trip, so the 50 MiB pair does not stay in the temporary
    // tree.
    std::remove(original.c_str());
    std::remove(back.c_str());
  }
  // The index object is fetched under a path written with "/" only: the whole path goes
  // to the server as the file name.
  WritePattern(Local("index"), 5000);
  ASSERT_EQ(Ftp().PutFile(Local("index"), folder + "\\index.swf", ""), crOk) << Ftp().LastText();
  ASSERT_EQ(Ftp().GetFile(Local("index.back"), folder + "/index.swf", ""), crOk)
      << Ftp().LastText();
  EXPECT_TRUE(SameFiles(Local("index"), Local("index.back")));
}

// The folder commands among the commands sent.
std::vector<std::string> FolderCommands(const std::vector<std::string>& commands) {
  std::vector<std::string> result;
  // Only commands starting with CWD or MKD count as folder commands.
  for (const std::string& c : commands)
    if (c.rfind("CWD", 0) == 0 || c.rfind("MKD", 0) == 0) result.push_back(c);
  return result;
}

// For each part of the path, the session tries CWD, sends MKD if that fails, then tries CWD again.
// It starts from the home folder and remembers the folder it reaches, so a second upload to the
// same folder sends only STOR with the bare file name.
TEST_P(FtpObjRealTest, CreatesMissingFoldersOneByOneAndRemembersWhereItIs) {
  WritePattern(Local("f"), 10);
  // This discards the commands sent during the log-in.
  session->TakeCommands();
  ASSERT_EQ(Ftp().PutFile(Local("f"), folder + "\\a\\kt1.swf", ""), crOk) << Ftp().LastText();
  const std::string home = Ftp().HomeFolder();
  EXPECT_EQ(FolderCommands(session->TakeCommands()),
            (std::vector<std::string>{"CWD " + home, "CWD " + folder, "MKD " + folder,
                                      "CWD " + folder, "CWD a", "MKD a", "CWD a"}));
  EXPECT_EQ(Ftp().CurrentFolder(), "/" + folder + "/a/");
  EXPECT_TRUE(SameFiles(Local("f"), OnServer(folder + "/a/kt1.swf")));

  // The same folder again: no folder command at all.
  ASSERT_EQ(Ftp().PutFile(Local("f"), folder + "\\a\\kt2.swf", ""), crOk) << Ftp().LastText();
  const std::vector<std::string> second = session->TakeCommands();
  EXPECT_TRUE(FolderCommands(second).empty());
  EXPECT_NE(std::find(second.begin(), second.end(), "STOR kt2.swf"), second.end());

  // A new folder is made and left again for the folder the session was in.
  ASSERT_EQ(Ftp().MakeFolder(folder + "/b/c"), crOk) << Ftp().LastText();
  EXPECT_TRUE(DirExists(OnServer(folder + "/b/c")));
  EXPECT_EQ(Ftp().CurrentFolder(), "/" + folder + "/a/");
}

// A missing file in an existing folder gives crNotFound. A missing folder gives crFolderMissing,
// naming the first part that is absent. Deleting a missing file gives crServerError, with the
// server's 550 reply in the text.
TEST_P(FtpObjRealTest, MissingFilesAndFolders) {
  ASSERT_EQ(Ftp().MakeFolder(folder), crOk) << Ftp().LastText();
  EXPECT_EQ(Ftp().GetFile(Local("x"), folder + "\\kt9.swf", ""), crNotFound);
  EXPECT_EQ(Ftp().LastText(),
            "Die Datei " + folder + "\\kt9.swf wurde nicht auf dem Server gefunden.");
  EXPECT_EQ(Ftp().GetFile(Local("x"), folder + "\\nowhere\\kt9.swf", ""), crFolderMissing);
  EXPECT_EQ(Ftp().LastText(), "Verzeichnis \"nowhere\" existiert nicht auf dem Server");
  EXPECT_EQ(Ftp().DeleteRemoteFile(folder + "\\kt9.swf"), crServerError);
  EXPECT_EQ(Ftp().LastText().rfind("Fehler beim Löschen der Datei " + folder + "\\kt9.swf: 550", 0),
            0u)
      << Ftp().LastText();
}

TEST_P(FtpObjRealTest, LocalFilesThatCannotBeReadOrCreated) {
  const std::string missing = Local("missing.bin");
  // A missing local file gives crLocalFileError. The text appends the client's own message after a
  // line break.
  EXPECT_EQ(Ftp().PutFile(missing, folder + "\\kt1.swf", ""), crLocalFileError);
  EXPECT_EQ(Ftp().LastText(), "Lokaler Dateifehler bei \"" + missing +
                                  "\":\n426 Unable to open local file " + missing);

  WritePattern(Local("f"), 100);
  ASSERT_EQ(Ftp().PutFile(Local("f"), folder + "\\kt1.swf", ""), crOk) << Ftp().LastText();
  // A local file that cannot be made is a local error, not a file missing on the server.
  EXPECT_EQ(Ftp().GetFile(Local("no/folder/kt1.swf"), folder + "\\kt1.swf", ""), crLocalFileError);
  EXPECT_EQ(Ftp().LastText(), "Lokaler Dateifehler bei \"" + Local("no/folder/kt1.swf") +
                                  "\":\nNo such file or directory");
}

TEST_P(FtpObjRealTest, DeletesFilesAndFolders) {
  WritePattern(Local("f"), 100);
  ASSERT_EQ(Ftp().PutFile(Local("f"), folder + "\\sub\\kt1.swf", ""), crOk) << Ftp().LastText();
  ASSERT_EQ(Ftp().DeleteRemoteFile(folder + "\\sub\\kt1.swf"), crOk) << Ftp().LastText();
  // FileSizeOf gives -1 for a file that does not exist.
  EXPECT_EQ(FileSizeOf(OnServer(folder + "/sub/kt1.swf")), -1);
  ASSERT_EQ(Ftp().RemoveFolder(folder + "\\sub"), crOk) << Ftp().LastText();
  EXPECT_FALSE(DirExists(OnServer(folder + "/sub")));
  // A second removal must fail with crServerError. The check accepts any reply code starting with
  // 5.
  EXPECT_EQ(Ftp().RemoveFolder(folder + "\\sub"), crServerError);
  EXPECT_EQ(
      Ftp().LastText().rfind("Fehler beim Löschen des Verzeichnisses " + folder + "\\sub: 5", 0),
      0u)
      << Ftp().LastText();
}

// Combine produces four instances, py and pro, each passive and active. The name generator turns
// them into, for example, "pro_active".
INSTANTIATE_TEST_SUITE_P(Servers, FtpObjRealTest,
                         ::testing::Combine(::testing::Values("py", "pro"), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ServerMode>& param) {
                           return std::string(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) ? "_passive" : "_active");
                         });

// ---- fixture servers ----

class FtpObjFixtureTest : public ::testing::Test {
 protected:
  std::uint8_t LogInTo(const std::string& address) {
    session.connection->SetUserName("quill");
    session.connection->SetPassword("secret");
    Ftp().SetServerAddress(address);
    // Both time-outs are 700 ms, so each failure test ends within a few seconds. They must be set
    // before Login, which uses them.
    Ftp().connectTimeoutMs = 700;
    Ftp().transferTimeoutMs = 700;
    return Ftp().Login();
  }
  FTPobj& Ftp() { return session.Ftp(); }

  SessionTest session;
};

TEST_F(FtpObjFixtureTest, WaitsEndWithinTheTimeOuts) {
  struct Case {
    const char* what;
    std::uint8_t result;
    const char* text;
  };
  // `silent` accepts connections but never replies. The blackhole port never completes a
  // connection at all.
  FixtureFtpServer silent(FixtureOptions([](auto& o) { o.answer = false; }));
  test::BlackholePort blackhole;
  const Case cases[] = {
      {"never answers", crTimeout, "TimeOut beim Übertragen der Datei"},
      {"never connects", crNoInternet, "Keine Verbindung zum Internet"},
  };
  const std::string addresses[] = {silent.Address(),
                                   "127.0.0.1:" + std::to_string(blackhole.Port())};
  // The two arrays are matched by index. Each attempt must last at least the 700 ms time-out and
  // end well before 3 s.
  for (int i = 0; i < 2; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LogInTo(addresses[i]), cases[i].result) << cases[i].what;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Ftp().LastText(), cases[i].text) << cases[i].what;
    EXPECT_GE(took, std::chrono::milliseconds(700)) << cases[i].what;
    EXPECT_LT(took, std::chrono::milliseconds(3000)) << cases[i].what;
    EXPECT_FALSE(Ftp().Connected()) << cases[i].what;
  }
}

TEST_F(FtpObjFixtureTest, AStalledTransferEndsWithTimeOut) {
  FixtureFtpServer server(FixtureOptions([](auto& o) {
    o.retrieveData = std::string(100000, 'd');
    // The server stops after 4000 of 100000 bytes. The 700 ms transfer time-out must end the wait
    // in under 3 s.
    o.stallAfter = 4000;
  }));
  ASSERT_EQ(LogInTo(server.Address()), crOk) << Ftp().LastText();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Ftp().GetFile(session.tree.Path("kt1.swf"), "kt1.swf", ""), crTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_EQ(Ftp().LastText(), "TimeOut beim Übertragen der Datei");
  // The broken session fails the next operation at once instead of hanging.
  EXPECT_EQ(Ftp().GetFile(session.tree.Path("kt1.swf"), "kt1.swf", ""), kFtpFault);
  EXPECT_EQ(Ftp().LastText(),
            "Fehler beim Herunterladen der Datei kt1.swf: FTP component not connected");
}

TEST_F(FtpObjFixtureTest, AWrongSizeOnTheServerIsResult10) {
  // After a 5-byte upload, SIZE answers 99. PutFile checks the remote size, so the mismatch gives
  // kFtpFault even though the server stored all five bytes. The text names only the file part of
  // "dir\\kt1.swf".
  FixtureFtpServer server(FixtureOptions([](auto& o) { o.replies = {{"SIZE", "213 99\r\n"}}; }));
  ASSERT_EQ(LogInTo(server.Address()), crOk) << Ftp().LastText();
  session.tree.WriteFile("five", "12345");
  EXPECT_EQ(Ftp().PutFile(session.tree.Path("five"), "dir\\kt1.swf", ""), kFtpFault);
  EXPECT_EQ(Ftp().LastText(), "Hostfile \"kt1.swf\" hat falsche Größe.\n(Soll=5, Ist=99)");
  EXPECT_EQ(server.Stored(), "12345");
}

TEST_F(FtpObjFixtureTest, ASizeReplyWithoutANumberIsResult10) {
  // The SIZE reply has no number, so GetFile fails with kFtpFault and quotes that reply.
  FixtureFtpServer server(FixtureOptions([](auto& o) { o.replies = {{"SIZE", "213 lots\r\n"}}; }));
  ASSERT_EQ(LogInTo(server.Address()), crOk) << Ftp().LastText();
  EXPECT_EQ(Ftp().GetFile(session.tree.Path("x"), "kt1.swf", ""), kFtpFault);
  EXPECT_EQ(Ftp().LastText(), "Fehler beim Ermitteln der Dateigröße von kt1.swf: 213 lots");
}

TEST_F(FtpObjFixtureTest, ADroppedControlConnectionIsAServerError) {
  // The connection is dropped when STOR arrives. The client's 500 "Control connection closed."
  // becomes crServerError, with the file name in the text.
  FixtureFtpServer server(FixtureOptions([](auto& o) { o.dropAt = "STOR"; }));
  ASSERT_EQ(LogInTo(server.Address()), crOk) << Ftp().LastText();
  session.tree.WriteFile("f", "data");
  EXPECT_EQ(Ftp().PutFile(session.tree.Path("f"), "kt1.swf", ""), crServerError);
  EXPECT_EQ(Ftp().LastText().rfind(
                "Fehler beim Hochspeichern der Datei kt1.swf: 500 Control connection closed.", 0),
            0u)
      << Ftp().LastText();
}

// The PWD sent during Login gets 530. Login reports that as crLoginRefused and leaves the session
// disconnected.
TEST_F(FtpObjFixtureTest, ARefusedFolderQueryIsTakenForAWrongPassword) {
  FixtureFtpServer server(FixtureOptions([](auto& o) {
    o.replies = {{"PWD", "530 Not logged in.\r\n"}};
  }));
  EXPECT_EQ(LogInTo(server.Address()), crLoginRefused);
  EXPECT_EQ(Ftp().LastText(),
            "Die Verbindung kann nicht aufgebaut werden, da wahrscheinlich das FTP-Passwort "
            "falsch ist.");
  EXPECT_FALSE(Ftp().Connected());
}

TEST_F(FtpObjFixtureTest, AnUnreachableRootFolder) {
  FixtureFtpServer server(FixtureOptions([](auto& o) {
    o.replies = {{"CWD", "550 No such directory.\r\n"}};
  }));
  ASSERT_EQ(LogInTo(server.Address()), crOk) << Ftp().LastText();
  // If the root folder cannot be entered, the remembered folder is reset to kUnknownFolder, so no
  // later call relies on a stale folder.
  EXPECT_EQ(Ftp().ChangeFolder("/", "a", true), crServerError);
  EXPECT_EQ(Ftp().LastText(),
            "Das FTP-Server-Rootverzeichnis kann nicht erreicht werden. (550 No such directory.)");
  EXPECT_EQ(Ftp().CurrentFolder(), kUnknownFolder);
}

TEST_F(FtpObjFixtureTest, ALoginTwiceIsAnAssertionFailure) {
  FixtureFtpServer server(FixtureFtpServer::Options{});
  ASSERT_EQ(LogInTo(server.Address()), crOk) << Ftp().LastText();
  // A second Login on a connected session throws EAssertionFailed instead of returning a result
  // code.
  EXPECT_THROW(Ftp().Login(), EAssertionFailed);
}

TEST(FtpServerAddress, TakesHostPortAndRootFolder) {
  struct Case {
    const char* address;
    const char* host;
    const char* root;
  };
  // The scheme is dropped whatever its case. Any port stays part of the host, and the path after
  // the host becomes the root folder with trailing slashes removed. With no path, the root is "/".
  const Case cases[] = {
      {"ftp.example.org", "ftp.example.org", "/"},
      {"HTTP://ftp.example.org/", "ftp.example.org", "/"},
      {"http://ftp.example.org/kunden/4711//", "ftp.example.org", "/kunden/4711"},
      {"127.0.0.1:2121/root", "127.0.0.1:2121", "/root"},
      {"127.0.0.1:2121", "127.0.0.1:2121", "/"},
  };
  for (const Case& c : cases) {
    // A new SessionTest per case means each address is parsed by a connection that has never been
    // set before.
    SessionTest session;
    session.Ftp().SetServerAddress(c.address);
    EXPECT_EQ(session.connection->Account().host, c.host) << c.address;
    EXPECT_EQ(session.connection->Account().rootFolder, c.root) << c.address;
  }
}

TEST(FtpRemotePaths, SplitAfterTheLastBackslashOrColon) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // The path splits after the last "\\" or ":", and "/" never splits it. A path with neither goes
  // whole into the name with an empty folder.
  const Case cases[] = {
      {"kroft\\kt1.swf", "kroft\\", "kt1.swf"},
      {"a\\b\\kt1.swf", "a\\b\\", "kt1.swf"},
      {"kroft/index.swf", "", "kroft/index.swf"},
      {"c:x", "c:", "x"},
      {"kt1.swf", "", "kt1.swf"},
  };
  for (const Case& c : cases) {
    const tRemoteParts parts = SplitRemotePath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
  // Below 1024 the size is shown in bytes. From there on it is shown in KB or MB with two decimals
  // and a decimal comma. For example, 1536/1024 = 1.5 gives "1,50 KB".
  EXPECT_EQ(TransferSizeText(0), "0 Byte");
  EXPECT_EQ(TransferSizeText(1023), "1023 Byte");
  EXPECT_EQ(TransferSizeText(1536), "1,50 KB");
  EXPECT_EQ(TransferSizeText(50 * 1024 * 1024), "50,00 MB");
}

}  // namespace
}  // namespace qb
