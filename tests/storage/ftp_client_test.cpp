// The FTP client: reading replies, the passive address, and the client's operations
// against fixture servers (odd greetings, bad passive replies, a proxy, active data
// connections, lost connections, local file failures).

#include "storage/ftp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/fixture_ftp_server.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::FixtureFtpServer;
using test::FixtureOptions;

// ---- replies ----

struct ReplyCase {
  const char* what;
  std::vector<std::string> chunks;
  std::vector<tFtpReply> expected;
};

// Each case starts a fresh reader and feeds its chunks in order as separate Feed calls. It then
// takes every finished reply and compares only the code and lastLine, so lines before the last
// line of a multi-line reply are not checked here.
TEST(FtpReplyReader, GathersRepliesLineByLine) {
  // The line is 10004 characters long, longer than kMaxLine. The reader still takes the code 500
  // from it, but it keeps only the first kMaxLine characters as lastLine.
  const std::string overlong = "500 " + std::string(10000, 'x');
  // In these cases a reply ends on a line with three digits followed by a space or by nothing.
  // Inside a multi-line reply, only a line with the opening code ends it, so "200 x" does not end
  // a 211 reply. Lines without a leading code, such as "12" or "abc 200", are skipped. Both "\n"
  // and "\r\n" end a line, and neither is kept.
  const std::vector<ReplyCase> cases = {
      {"one line", {"220 Hello\r\n"}, {{220, "220 Hello"}}},
      {"line feed only", {"250 OK\n"}, {{250, "250 OK"}}},
      {"code alone", {"200\r\n"}, {{200, "200"}}},
      {"multi-line greeting",
       {"220-Welcome\r\n220-to the server\r\n  123 indented\r\n220 Ready\r\n"},
       {{220, "220 Ready"}}},
      {"inner lines with digits end nothing",
       {"211-Features:\r\n200 x\r\n2024 is a year\r\n211 End\r\n"},
       {{211, "211 End"}}},
      {"garbage lines skipped",
       {"hello\r\n\r\n12\r\nabc 200\r\n331 Password\r\n"},
       {{331, "331 Password"}}},
      {"two replies in one piece",
       {"150 Opening\r\n226 Done\r\n"},
       {{150, "150 Opening"}, {226, "226 Done"}}},
      {"split anywhere", {"2", "20-a\r", "\n220", " b\r\n"}, {{220, "220 b"}}},
      {"incomplete line waits", {"220 no end yet"}, {}},
      {"overlong line cut",
       {overlong + "\r\n"},
       {{500, overlong.substr(0, tFtpReplyReader::kMaxLine)}}},
  };
  // A new reader for each case keeps a partial line left by one case from joining the next case's
  // bytes.
  for (const ReplyCase& c : cases) {
    tFtpReplyReader reader;
    for (const std::string& chunk : c.chunks)
      reader.Feed(chunk);
    // This drains every finished reply. An unterminated line leaves HasReply false, so "incomplete
    // line waits" expects an empty list.
    std::vector<tFtpReply> got;
    while (reader.HasReply())
      got.push_back(reader.Take());
    // Stopping on a count mismatch keeps the loop below from indexing past the end of `expected`.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.expected[i].code) << c.what;
      EXPECT_EQ(got[i].lastLine, c.expected[i].lastLine) << c.what;
    }
  }
}

// One byte per Feed call splits codes, dashes and "\r" from "\n" across calls. The reader must
// still yield the same two replies it gives for the whole text at once.
TEST(FtpReplyReader, ByteByByteGivesTheSameReplies) {
  const std::string bytes = "220-a\r\n220-b\r\n220 c\r\n331 d\r\n";
  tFtpReplyReader reader;
  for (char c : bytes)
    reader.Feed(std::string(1, c));
  ASSERT_TRUE(reader.HasReply());
  EXPECT_EQ(reader.Take().lastLine, "220 c");
  ASSERT_TRUE(reader.HasReply());
  EXPECT_EQ(reader.Take().lastLine, "331 d");
  // After both line endings have been read, nothing is left over as a third reply.
  EXPECT_FALSE(reader.HasReply());
}

// A valid reply has six numbers from 0 to 255 in parentheses: four address bytes, then the port as
// high*256+low. For example, (127,0,0,1,4,1) gives 4*256+1 = 1025, and 255,255 gives 65535. Spaces
// around the numbers are accepted.
TEST(FtpReplyParsing, PassiveAddress) {
  struct Case {
    const char* reply;
    bool valid;
    const char* ip;
    int port;
  };
  // These replies are refused: a value above 255, five or seven numbers, a minus sign, letters, an
  // empty field, a number too long for any integer, missing parentheses, a missing closing
  // parenthesis, and a bare code.
  const Case cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,4,1).", true, "127.0.0.1", 1025},
      {"227 Entering Passive Mode ( 10, 1,2,3 ,255,255 )", true, "10.1.2.3", 65535},
      {"227 (0,0,0,0,0,0)", true, "0.0.0.0", 0},
      {"227 Entering Passive Mode (256,0,0,1,4,1).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4,300).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4,1,5).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,-4,1).", false, "", 0},
      {"227 Entering Passive Mode (a,b,c,d,e,f).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,,1).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,99999999999999999999,1).", false, "", 0},
      {"227 Entering Passive Mode 127,0,0,1,4,1", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4,1", false, "", 0},
      {"227", false, "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<tPassiveAddress> address = ParsePassiveReply(c.reply);
    ASSERT_EQ(address.has_value(), c.valid) << c.reply;
    if (!c.valid) continue;
    // The four address bytes are held in network order, which is why inet_ntop can turn them
    // straight into dotted text for the comparison.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, address->ip.data(), text, sizeof text);
    EXPECT_EQ(std::string(text), c.ip) << c.reply;
    EXPECT_EQ(address->port, c.port) << c.reply;
  }
}

// A quoted folder name has its doubled quotes collapsed to one. An unquoted name is taken up to
// the next space. An unclosed quote or a bare code gives nullopt. A size is decimal digits with
// optional spaces around them; trailing letters, a sign, overflow or no number give nullopt.
TEST(FtpReplyParsing, FolderAndSize) {
  EXPECT_EQ(ParseFolderReply("257 \"/\" is the current directory"), "/");
  EXPECT_EQ(ParseFolderReply("257 \"/a \"\"q\"\" b\" ok"), "/a \"q\" b");
  EXPECT_EQ(ParseFolderReply("257 /home/x is current"), "/home/x");
  EXPECT_EQ(ParseFolderReply("257 \"/unterminated"), std::nullopt);
  EXPECT_EQ(ParseFolderReply("257"), std::nullopt);
  EXPECT_EQ(ParseSizeReply("213 52428800"), 52428800);
  EXPECT_EQ(ParseSizeReply("213 0"), 0);
  EXPECT_EQ(ParseSizeReply("213  17 "), 17);
  EXPECT_EQ(ParseSizeReply("213 12abc"), std::nullopt);
  EXPECT_EQ(ParseSizeReply("213 -5"), std::nullopt);
  EXPECT_EQ(ParseSizeReply("213 99999999999999999999999"), std::nullopt);
  EXPECT_EQ(ParseSizeReply("213"), std::nullopt);
}

// ---- the client against fixture servers ----

// Drives the client until its operation has ended (at most `limitMs`).
void Finish(TFtpClient& client, int limitMs = 10000) {
  // The steady clock keeps the deadline unaffected by changes to the wall clock.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // The operation advances only while Poll is called, so this loop keeps polling until Busy turns
  // false or the deadline passes.
  while (client.Busy() && std::chrono::steady_clock::now() < end)
    client.Poll(20);
  // A fatal assertion in a helper returns only from the helper, so callers carry on after a
  // timeout unless they check again.
  ASSERT_FALSE(client.Busy()) << "the operation did not end";
}

void Aim(TFtpClient& client, const FixtureFtpServer& server) {
  client.hostName = "127.0.0.1";
  // The port is a string, and the proxy test below also passes the service name "FTP".
  client.port = std::to_string(server.Port());
  client.userName = "quill";
  client.password = "secret";
  client.binary = true;
}

// A logged-in client on `server`.
void LogIn(TFtpClient& client, const FixtureFtpServer& server) {
  Aim(client, server);
  // Connect only starts the log-in; Finish drives it to its end.
  client.Connect();
  Finish(client);
  // 230 is the reply to an accepted password. Any other code stops the test and prints the
  // client's error text.
  ASSERT_EQ(client.StatusCode(), 230) << client.ErrorMessage();
}

// Retrieves "kt1.swf" into the tree's file of that name, to the end of the transfer.
void Retrieve(TFtpClient& client, const test::TempTree& tree) {
  // Get reads the remote file named by hostFileName and writes it to localFileName.
  client.hostFileName = "kt1.swf";
  client.localFileName = tree.Path("kt1.swf");
  client.Get();
  Finish(client);
}

// The client must read all three greeting lines before it sends USER. The server then records
// exactly USER and PASS, and no error text remains.
TEST(FtpClient, ReadsAMultiLineGreetingBeforeItLogsIn) {
  FixtureFtpServer server(FixtureOptions([&](FixtureFtpServer::Options& o) {
    o.greeting = "220-Welcome\r\n220-to the fixture\r\n220 Ready\r\n";
  }));
  TFtpClient client;
  std::vector<std::string> trace;
  // commandTrace receives every line the client sends. The expected lists show that the password
  // appears as "***" in the trace, while the server still receives it in full.
  client.commandTrace = [&](std::string_view line) { trace.emplace_back(line); };
  LogIn(client, server);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(client.ErrorMessage(), "");
  EXPECT_EQ(trace, (std::vector<std::string>{"USER quill", "PASS ***"}));
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER quill", "PASS secret"}));
}

TEST(FtpClient, AGreetingOtherThan220EndsTheLogIn) {
  FixtureFtpServer server(FixtureOptions([&](FixtureFtpServer::Options& o) {
    o.greeting = "421-Too many users\r\n421 Try later.\r\n";
  }));
  TFtpClient client;
  Aim(client, server);
  client.Connect();
  Finish(client);
  EXPECT_EQ(client.StatusCode(), 421);
  EXPECT_EQ(client.ErrorMessage(), "421 Try later.");
  EXPECT_FALSE(client.Connected());
  EXPECT_TRUE(server.Commands().empty());
}

// Each refused call throws EFtpClient from the call itself, and its message is compared word for
// word.
TEST(FtpClient, RefusesCallsThatCannotStart) {
  FixtureFtpServer server(FixtureFtpServer::Options{});
  // The call throws at once with `message`; `what` names it in a failure.
  auto expectRefused = [](const std::function<void()>& call, const char* message,
                          const std::string& what) {
    try {
      call();
      ADD_FAILURE() << what << " started";
    } catch (const EFtpClient& e) {
      EXPECT_STREQ(e.what(), message) << what;
    }
  };
  TFtpClient idle;
  expectRefused([&] { idle.Pwd(); }, "FTP component not connected", "PWD without a session");

  TFtpClient client;
  Aim(client, server);
  // The user name and password are checked each time Connect is called, so restoring them lets the
  // same object connect afterwards.
  client.userName.clear();
  expectRefused([&] { client.Connect(); }, "UserName empty", "log-in without a user name");
  client.userName = "quill";
  client.password.clear();
  expectRefused([&] { client.Connect(); }, "Password empty", "log-in without a password");
  client.password = "secret";
  // Connect returns while the log-in is still in progress. A Pwd call before Finish is therefore
  // refused as "not ready".
  client.Connect();
  expectRefused([&] { client.Pwd(); }, "FTP component not ready", "a second operation");
  Finish(client);
  ASSERT_EQ(client.StatusCode(), 230);

  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // Aim sets no folder or file names, so each folder call fails on hostDirName and each transfer
  // call on localFileName. The raw command also takes its text from localFileName.
  const Case cases[] = {
      {"connect twice", [&] { client.Connect(); }, "FTP component already connected"},
      {"CWD", [&] { client.Cwd(); }, "HostDirName empty"},
      {"MKD", [&] { client.Mkd(); }, "HostDirName empty"},
      {"RMD", [&] { client.Rmd(); }, "HostDirName empty"},
      {"STOR", [&] { client.Put(); }, "LocalFileName empty"},
      {"RETR", [&] { client.Get(); }, "LocalFileName empty"},
      {"NLST", [&] { client.Nlst(); }, "LocalFileName empty"},
      {"raw command", [&] { client.Quote(); }, "LocalFileName empty"},
  };
  for (const Case& c : cases) {
    expectRefused(c.call, c.message, c.what);
    // A refused call must leave no operation pending, otherwise the next call in the list would
    // fail with "not ready".
    EXPECT_FALSE(client.Busy()) << c.what;
  }
  // A folder name containing CR LF must make Cwd throw instead of starting an operation.
  client.hostDirName = "a\r\nDELE x";
  EXPECT_THROW(client.Cwd(), EFtpClient);
}

TEST(FtpClient, DataPortRangeIsChecked) {
  TFtpClient client;
  // The rejected ranges are a negative start, an end above 65535, an empty range and a reversed
  // range.
  const std::pair<int, int> bad[] = {{-1, 10}, {10, 70000}, {100, 100}, {200, 100}};
  for (const auto& [start, end] : bad)
    EXPECT_THROW(client.SetDataPortRange(start, end), EFtpClient) << start << "-" << end;
  client.SetDataPortRange(40000, 40010);
  EXPECT_EQ(client.DataPortRangeStart(), 40000);
  // 0-0 is accepted and read back unchanged.
  client.SetDataPortRange(0, 0);
  EXPECT_EQ(client.DataPortRangeEnd(), 0);
}

// Through a proxy, USER carries the target as user@host. ":port" is added only when the port is
// neither "21" nor "FTP". PASV is sent although passive was set to false.
TEST(FtpClient, ProxyNamesTheTargetAndForcesPassive) {
  struct Case {
    const char* port;
    const char* user;
  };
  const Case cases[] = {{"2121", "USER quill@ftp.example.org:2121"},
                        {"FTP", "USER quill@ftp.example.org"},
                        {"21", "USER quill@ftp.example.org"}};
  for (const Case& c : cases) {
    // Each case gets a new proxy, so Commands() holds only this case's lines. listData gives NLST
    // a listing to send.
    FixtureFtpServer proxy(
        FixtureOptions([&](FixtureFtpServer::Options& o) { o.listData = "a\r\n"; }));
    TFtpClient client;
    client.connectionType = tFtpConnectionType::Proxy;
    client.proxyHost = "127.0.0.1";
    client.proxyPort = std::to_string(proxy.Port());
    client.hostName = "ftp.example.org";
    client.port = c.port;
    client.userName = "quill";
    client.password = "secret";
    client.passive = false;
    client.Connect();
    Finish(client);
    ASSERT_EQ(client.StatusCode(), 230) << client.ErrorMessage();
    test::TempTree tree;
    client.localFileName = tree.Path("list.txt");
    client.Nlst();
    Finish(client);
    EXPECT_EQ(client.StatusCode(), 226) << client.ErrorMessage();
    const std::vector<std::string> commands = proxy.Commands();
    // The first four commands are expected to be USER, PASS, PASV and NLST, which is why only
    // indices 0, 2 and 3 are checked.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], c.user);
    EXPECT_EQ(commands[2], "PASV");
    EXPECT_EQ(commands[3], "NLST");
  }
}

// Each malformed 227 reply fails only the transfer, with 425. A Pwd afterwards must still succeed
// on the same control connection.
TEST(FtpClient, BadPassiveRepliesFailTheTransferButKeepTheSession) {
  const std::string replies[] = {
      "227 Entering Passive Mode (256,0,0,1,4,1).\r\n",
      "227 Entering Passive Mode (127,0,0,1,4).\r\n",
      "227 Entering Passive Mode 127,0,0,1,4,1\r\n",
      "227 Entering Passive Mode (x,y,z,1,4,1).\r\n",
  };
  for (const std::string& reply : replies) {
    // `replies` maps a command to the text the fixture sends back instead of its usual answer.
    // Only PASV is changed here.
    FixtureFtpServer server(FixtureOptions([&](FixtureFtpServer::Options& o) {
      o.replies = {{"PASV", reply}};
    }));
    TFtpClient client;
    LogIn(client, server);
    client.passive = true;
    test::TempTree tree;
    Retrieve(client, tree);
    EXPECT_EQ(client.StatusCode(), 425) << reply;
    EXPECT_NE(client.ErrorMessage().find("Unable to establish data connection"), std::string::npos)
        << client.ErrorMessage();
    EXPECT_TRUE(client.Connected());
    client.Pwd();
    Finish(client);
    EXPECT_EQ(client.StatusCode(), 257) << reply;
    EXPECT_EQ(client.DirResult(), "/");
  }
}

// In passive mode, the transfer must deliver every byte into the file and count them all. No
// command starting with "PORT" may reach the server.
TEST(FtpClient, PassiveTransferNeverListens) {
  const std::string content(300000, 'p');
  FixtureFtpServer server(
      FixtureOptions([&](FixtureFtpServer::Options& o) { o.retrieveData = content; }));
  TFtpClient client;
  LogIn(client, server);
  client.passive = true;
  test::TempTree tree;
  Retrieve(client, tree);
  EXPECT_EQ(client.StatusCode(), 226) << client.ErrorMessage();
  EXPECT_EQ(client.ByteCount(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(test::ReadWholeFile(tree.Path("kt1.swf")), content);
  for (const std::string& command : server.Commands())
    EXPECT_NE(command.rfind("PORT", 0), 0u);
}

// Two neighbouring free ports, kept bound while the object lives.
struct PortPair {
  // `first` and `second` are listening sockets. `port` stays 0 if no even port from 47000 to 47998
  // has both itself and the next port free.
  tFd first, second;
  int port = 0;
  PortPair() {
    // The loop steps by two and ends as soon as `second` is open, so `port` is the even port of
    // the first free pair.
    for (int candidate = 47000; candidate < 48000 && !second; candidate += 2) {
      int error = 0;
      // INADDR_LOOPBACK is in host order, and htonl puts it into the network order that in_addr
      // holds.
      in_addr loopback{htonl(INADDR_LOOPBACK)};
      first = ListenOn(loopback, static_cast<std::uint16_t>(candidate), error);
      if (!first) continue;
      second = ListenOn(loopback, static_cast<std::uint16_t>(candidate + 1), error);
      if (second) port = candidate;
    }
  }
};

TEST(FtpClient, ActiveTransferUsesThePortRange) {
  PortPair pair;
  ASSERT_NE(pair.port, 0);
  const int start = pair.port;
  // The close happens before the client starts, so only `start` can be bound when the client looks
  // for a data port.
  pair.first.Close();  // one free port in the range, the other taken
  FixtureFtpServer server(
      FixtureOptions([&](FixtureFtpServer::Options& o) { o.retrieveData = "active data"; }));
  TFtpClient client;
  LogIn(client, server);
  client.passive = false;
  // The range covers exactly the two ports of the pair, so the client has to skip start+1 or fall
  // back to `start`.
  client.SetDataPortRange(start, start + 1);
  test::TempTree tree;
  Retrieve(client, tree);
  EXPECT_EQ(client.StatusCode(), 226) << client.ErrorMessage();
  EXPECT_EQ(test::ReadWholeFile(tree.Path("kt1.swf")), "active data");
  const std::string port =
      "PORT 127,0,0,1," + std::to_string(start / 256) + "," + std::to_string(start % 256);
  const std::vector<std::string> commands = server.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), port), commands.end());
}

// Both ports stay bound by `pair`, so no port in the range can be used. passive is left at its
// default here, so the expected error depends on that default using the range.
TEST(FtpClient, ActiveTransferWithEveryPortTaken) {
  PortPair pair;
  ASSERT_NE(pair.port, 0);
  FixtureFtpServer server(FixtureFtpServer::Options{});
  TFtpClient client;
  LogIn(client, server);
  client.SetDataPortRange(pair.port, pair.port + 1);
  test::TempTree tree;
  Retrieve(client, tree);
  EXPECT_EQ(client.ErrorMessage(), "All ports in DataPortRange are in use");
  // Only "an error code" is checked here (300 or higher), not one exact value. The session must
  // survive the failure.
  EXPECT_GE(client.StatusCode(), 300);
  EXPECT_TRUE(client.Connected());
}

// The three local failures differ. A Put from a missing file gives 426, with the code in the
// message. A Get into a missing folder gives 550, with no code in the message. A write failure
// gives 426 and leaves the session connected.
TEST(FtpClient, LocalFileFailuresLookLikeReplies) {
  FixtureFtpServer server(
      FixtureOptions([&](FixtureFtpServer::Options& o) { o.retrieveData = "some data"; }));
  TFtpClient client;
  LogIn(client, server);
  client.passive = true;
  test::TempTree tree;
  client.hostFileName = "kt1.swf";

  client.localFileName = tree.Path("missing.bin");
  client.Put();
  Finish(client);
  EXPECT_EQ(client.StatusCode(), 426);
  // The message is built with a "426 " prefix as if it were a server reply. The Get case below has
  // no such prefix.
  EXPECT_EQ(client.ErrorMessage(), "426 Unable to open local file " + tree.Path("missing.bin"));

  client.localFileName = tree.Path("no/such/folder/kt1.swf");
  client.Get();
  Finish(client);
  EXPECT_EQ(client.StatusCode(), 550);
  EXPECT_EQ(client.ErrorMessage(),
            "Unable to open local file " + tree.Path("no/such/folder/kt1.swf"));

  // A local file that takes nothing: the transfer is broken off and reported as 426.
  client.localFileName = "/dev/full";
  client.Get();
  Finish(client);
  EXPECT_EQ(client.StatusCode(), 426);
  EXPECT_EQ(client.ErrorMessage(), "! Error writing local file");
  EXPECT_TRUE(client.Connected());
  // Nothing was sent for the two files that could not be opened.
  int transfers = 0;
  for (const std::string& command : server.Commands())
    if (command.rfind("RETR", 0) == 0 || command.rfind("STOR", 0) == 0) ++transfers;
  EXPECT_EQ(transfers, 1);
}

TEST(FtpClient, ALostControlConnectionEndsWith500) {
  // `dropAt` closes the control connection when SIZE arrives. The client then ends with 500, and
  // its message begins with the fixed text shown.
  FixtureFtpServer server(FixtureOptions([&](FixtureFtpServer::Options& o) { o.dropAt = "SIZE"; }));
  TFtpClient client;
  LogIn(client, server);
  client.hostFileName = "kt1.swf";
  client.Size();
  Finish(client);
  EXPECT_EQ(client.StatusCode(), 500);
  EXPECT_EQ(client.ErrorMessage().rfind("500 Control connection closed. (socket error #", 0), 0u)
      << client.ErrorMessage();
  EXPECT_FALSE(client.Connected());
  // Once disconnected, further calls throw instead of starting an operation.
  EXPECT_THROW(client.Pwd(), EFtpClient);
}

// `stallAfter` stops the data flow after 1000 bytes, so Get stays busy. Abort ends the transfer
// with no further Poll: Busy is false right away, the status is 426, and the client is
// disconnected.
TEST(FtpClient, AbortEndsAStalledTransferAndCloses) {
  FixtureFtpServer server(FixtureOptions([&](FixtureFtpServer::Options& o) {
    o.retrieveData = std::string(100000, 's');
    o.stallAfter = 1000;
  }));
  TFtpClient client;
  LogIn(client, server);
  client.passive = true;
  test::TempTree tree;
  client.hostFileName = "kt1.swf";
  client.localFileName = tree.Path("kt1.swf");
  client.Get();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The loop polls until the first 1000 bytes arrive, so Abort runs in the middle of a transfer
  // rather than before it has begun.
  while (client.ByteCount() < 1000 && std::chrono::steady_clock::now() < end)
    client.Poll(20);
  EXPECT_EQ(client.ByteCount(), 1000);
  EXPECT_TRUE(client.Busy());
  client.Abort();
  EXPECT_FALSE(client.Busy());
  EXPECT_EQ(client.StatusCode(), 426);
  EXPECT_EQ(client.ErrorMessage(), "426 Operation aborted.");
  EXPECT_FALSE(client.Connected());
}

TEST(FtpClient, RawCommandTakesAnyReply) {
  FixtureFtpServer server(FixtureOptions([&](FixtureFtpServer::Options& o) {
    o.replies = {{"SITE", "200-Quota\r\n200 100:2000:0:5:1000:0\r\n"}};
  }));
  TFtpClient client;
  LogIn(client, server);
  client.localFileName = "site quota";
  client.Quote();
  Finish(client);
  EXPECT_EQ(client.StatusCode(), 200);
  EXPECT_EQ(client.LastResponse(), "200 100:2000:0:5:1000:0");
  EXPECT_EQ(client.ErrorMessage(), "");
  EXPECT_EQ(server.Commands().back(), "site quota");
}

}  // namespace
}  // namespace qb
