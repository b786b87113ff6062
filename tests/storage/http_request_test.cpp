// The HTTP request thread against a real Apache (WebDAV, CGI scripts, static files) and,
// for what a real server does not do on request, against the in-process fixture server.

#include "storage/http_request.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/assertion.h"
#include "shell/core/host.h"
#include "storage/http_url.h"
#include "support/fixture_http_server.h"
#include "support/http_servers.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::Apache;
using test::FixtureHttpServer;
using test::TempTree;
using Clock = std::chrono::steady_clock;

class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadInternetLibrary(kInternetAgent), kInternetFull); }

  // A request with the WebDAV account's credentials.
  static void UseAccount(tWinInetHttp& request) {
    request.SetUserName(Apache().user);
    request.SetPassword(Apache().password);
  }

  // "name=value" lines of the echo script.
  static std::string Echoed(const std::string& answer, const std::string& name) {
    std::istringstream in(answer);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return "<none>";
  }

  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
  }

  static std::string Md5Of(const std::string& bytes, TempTree& tree) {
    const std::string path = tree.WriteFile("md5-input", bytes);
    std::string command = "md5sum " + path;
    FILE* pipe = popen(command.c_str(), "r");
    char line[64] = {};
    if (!pipe || !fgets(line, sizeof(line), pipe)) return "";
    pclose(pipe);
    return std::string(line, 32);
  }

  TempTree tree_;
};

// ---- against Apache ----

TEST_F(HttpRequestTest, PutStreamsAFileInPiecesAndGetWritesTheAnswerToTheStream) {
  const std::string content = Pattern(300 * 1024 + 17);
  const std::string local = tree_.WriteFile("upload.bin", content);
  const std::string url = Apache().davUrl + "stream-" + std::to_string(getpid()) + ".bin";

  tWinInetHttp request;
  UseAccount(request);
  request.Method = "PUT";
  request.RequestBodyFile = local;
  EXPECT_EQ(request.Run(url), 201);
  const std::int64_t headerBlock =
      static_cast<std::int64_t>(std::string("Authorization: Basic ").size()) +
      static_cast<std::int64_t>(
          std::ceil((Apache().user.size() + 1 + Apache().password.size()) / 3.0) * 4) +
      4;
  EXPECT_EQ(request.BytesSent(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(request.BytesToSend(),
            std::llround((static_cast<double>(content.size()) + headerBlock + 256) * 1.2));
  EXPECT_EQ(request.PiecesSent(), static_cast<std::int32_t>((content.size() + 1023) / 1024));
  EXPECT_EQ(request.Run(url), 204) << "a second PUT replaces the file";

  request.Method = "GET";
  request.RequestBodyFile.clear();
  const std::string downloaded = tree_.Path("download.bin");
  {
    std::ofstream out(downloaded, std::ios::binary);
    request.OutputStream = &out;
    EXPECT_EQ(request.Run(url), 200);
  }
  EXPECT_EQ(test::ReadWholeFile(downloaded), content);
  EXPECT_EQ(request.GetResponseText(), "") << "the answer went to the stream";
  EXPECT_EQ(request.ContentLength(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(request.BytesReceived(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(request.GetProgress(), 1.0);

  request.OutputStream = nullptr;
  request.Method = "DELETE";
  EXPECT_EQ(request.Run(url), 204);
  request.Method = "GET";
  EXPECT_EQ(request.Run(url), 404);
  EXPECT_EQ(request.StatusText(), "Not Found");
  EXPECT_EQ(request.GetErrorText(404), "Not Found");
}

TEST_F(HttpRequestTest, HeadAndNoContentAnswersReadNoBody) {
  tWinInetHttp request;
  request.Method = "HEAD";
  EXPECT_EQ(request.Run(Apache().base + "/static/hello.txt"), 200);
  EXPECT_EQ(request.ContentLength(), 17);
  EXPECT_EQ(request.BytesReceived(), 0);
  EXPECT_EQ(request.GetResponseText(), "");

  // DELETE answers 204.
  const std::string url = Apache().davUrl + "gone-" + std::to_string(getpid()) + ".txt";
  UseAccount(request);
  request.Method = "PUT";
  request.SetRequestBody("kurz");
  ASSERT_EQ(request.Run(url), 201);
  request.SetRequestBody("");
  request.Method = "DELETE";
  EXPECT_EQ(request.Run(url), 204);
  EXPECT_EQ(request.BytesReceived(), 0);
  EXPECT_EQ(request.GetResponseText(), "");
}

TEST_F(HttpRequestTest, WebDavMethodsGiveTheServersStatuses) {
  const std::string folder = Apache().davUrl + "ordner-" + std::to_string(getpid()) + "/";
  struct Case {
    std::string method;
    std::string url;
    std::string body;
    bool rightPassword;
    int status;
  };
  const std::string propfind =
      "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/>"
      "</D:prop></D:propfind>";
  const std::vector<Case> cases = {
      {"MKCOL", folder, "", true, 201},
      {"MKCOL", folder, "", true, 405},                     // exists
      {"MKCOL", folder + "fehlt/unten/", "", true, 409},    // parent missing
      {"PUT", folder + "fehlt/datei.txt", "x", true, 409},  // parent missing
      {"PROPFIND", folder, propfind, true, 207},            // with a body
      {"GET", folder + "nichts.txt", "", true, 404},        // missing
      {"GET", folder, "", false, 401},                      // wrong password
      {"USERINFO", Apache().davUrl, "", true, 200},         // the quota script
  };
  tWinInetHttp request;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.url);
    request.SetUserName(Apache().user);
    request.SetPassword(c.rightPassword ? Apache().password : "falsch");
    request.Method = c.method;
    request.RequestHeaders = c.method == "PROPFIND"
                                 ? std::vector<std::string>{"Depth: 1", "Content-Type: text/xml"}
                                 : std::vector<std::string>{};
    request.SetRequestBody(c.body);
    EXPECT_EQ(request.Run(c.url), c.status);
    if (c.method == "PROPFIND") {
      EXPECT_NE(request.GetResponseText().find("multistatus"), std::string::npos);
    }
    if (c.method == "USERINFO") {
      EXPECT_EQ(request.GetResponseText(), "1048576,524288,0,0");
    }
  }
}

TEST_F(HttpRequestTest, BasicHeaderIsSentOnlyWhenTheFlagAsksForIt) {
  struct Case {
    std::uint32_t flags;
    std::string authorization;
  };
  // "anna:geheim" in Base64.
  const std::vector<Case> cases = {
      {kDefaultRequestFlags, "Basic YW5uYTpnZWhlaW0="},
      {kDefaultRequestFlags & ~kFlagNoAuth, ""},  // only in answer to a challenge
  };
  for (const Case& c : cases) {
    tWinInetHttp request;
    request.RequestFlags = c.flags;
    request.SetUserName("anna");
    request.SetPassword("geheim");
    request.RequestHeaders = {"X-Quillbank: eins", "Kaputt\r\nX-Injected: ja"};
    request.AcceptTypes = {"text/xml", "application/xml", "", "text/plain"};
    ASSERT_EQ(request.Run(Apache().base + "/cgi-bin/echo.cgi?UID=k1"), 200);
    const std::string answer = request.GetResponseText();
    EXPECT_EQ(Echoed(answer, "authorization"), c.authorization);
    EXPECT_EQ(Echoed(answer, "x_quillbank"), "eins");
    EXPECT_EQ(Echoed(answer, "accept"), "text/xml, application/xml");
    EXPECT_EQ(Echoed(answer, "query"), "UID=k1");
    EXPECT_EQ(Echoed(answer, "user_agent"), "quillbank");
    EXPECT_EQ(request.RequestHeaders.size(), 2u) << "the caller's list stays as it was";
  }
}

TEST_F(HttpRequestTest, WithoutTheFlagTheCredentialsAnswerTheServersChallenge) {
  const std::string body = Pattern(3000);
  const std::string url = Apache().davUrl + "challenge-" + std::to_string(getpid()) + ".bin";
  tWinInetHttp request;
  request.RequestFlags = kDefaultRequestFlags & ~kFlagNoAuth;
  UseAccount(request);
  request.Method = "PUT";
  request.SetRequestBody(body);
  EXPECT_EQ(request.Run(url), 201);
  // The body went twice: unasked, then with the credentials after the 401; the estimate
  // counts the repeat as five more rounds.
  const std::int64_t size = static_cast<std::int64_t>(body.size());
  const std::int64_t round = size + 256;
  EXPECT_EQ(request.BytesToSend(), round * 6);
  EXPECT_EQ(request.BytesSent(), size + round * 5 + size);
  request.Method = "GET";
  request.SetRequestBody("");
  ASSERT_EQ(request.Run(url), 200);
  EXPECT_TRUE(request.GetResponseText() == body);
}

TEST_F(HttpRequestTest, BodiesOf1024BytesAndMoreGoInPiecesOf1024) {
  struct Case {
    size_t size;
    int pieces;
    bool estimatedWithMargin;  // bytes to send (size + headers + 256) * 1.2
  };
  const std::vector<Case> cases = {{1023, 1, false}, {1024, 1, true}, {2500, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string body = Pattern(c.size);
    tWinInetHttp request;
    request.Method = "POST";
    request.SetRequestBody(body);
    ASSERT_EQ(request.Run(Apache().base + "/cgi-bin/echo.cgi"), 200);
    const std::string answer = request.GetResponseText();
    EXPECT_EQ(Echoed(answer, "content_length"), std::to_string(c.size));
    EXPECT_EQ(Echoed(answer, "body_md5"), Md5Of(body, tree_));
    EXPECT_EQ(request.PiecesSent(), c.pieces);
    EXPECT_EQ(request.BytesSent(), static_cast<std::int64_t>(c.size));
    const double round = static_cast<double>(c.size) + 256;
    EXPECT_EQ(request.BytesToSend(),
              c.estimatedWithMargin ? std::llround(round * 1.2) : static_cast<std::int64_t>(round));
  }
}

TEST_F(HttpRequestTest, AnAnswerThatStopsFlowingTimesOutAndTheObjectRunsAgain) {
  tWinInetHttp request;
  request.TimeOut = 400;
  const auto start = Clock::now();
  EXPECT_EQ(request.Run(Apache().base + "/cgi-bin/slow.cgi"), kHttpTimeout);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(request.BytesReceived(), 11);  // "erste Bytes"
  EXPECT_EQ(request.GetProgress(), 1.0);
  EXPECT_EQ(request.GetErrorText(kHttpTimeout), "Zeitüberschreitung: Der Server antwortet nicht.");

  EXPECT_EQ(request.Run(Apache().base + "/static/hello.txt"), 200);
  EXPECT_EQ(request.GetResponseText(), "Hallo von Apache\n");
}

TEST_F(HttpRequestTest, RedirectionsAreFollowedAndReported) {
  tWinInetHttp request;
  EXPECT_EQ(request.Run(Apache().base + "/umleitung"), 200);
  EXPECT_EQ(request.RedirectUrl(), Apache().base + "/static/hello.txt");
  EXPECT_EQ(request.GetResponseText(), "Hallo von Apache\n");

  request.RequestFlags |= kFlagNoAutoRedirect;
  EXPECT_EQ(request.Run(Apache().base + "/umleitung"), 302);
  EXPECT_EQ(request.RedirectUrl(), "");
}

TEST_F(HttpRequestTest, ResponseHeadersAndLastModified) {
  tWinInetHttp request;
  request.WantLastModified = true;
  ASSERT_EQ(request.Run(Apache().base + "/static/hello.txt"), 200);
  const std::vector<std::string> headers = request.ResponseHeaders();
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(headers.front(), "HTTP/1.1 200 OK");
  EXPECT_NE(std::find(headers.begin(), headers.end(), "Content-Length: 17"), headers.end());

  struct stat facts {};
  ASSERT_EQ(stat((Apache().davRoot + "/../www/static/hello.txt").c_str(), &facts), 0);
  EXPECT_DOUBLE_EQ(request.LastModified(), DateTimeFromUnix(facts.st_mtime));

  request.WantLastModified = false;
  ASSERT_EQ(request.Run(Apache().base + "/static/hello.txt"), 200);
  EXPECT_EQ(request.LastModified(), 0.0);
}

TEST_F(HttpRequestTest, ProgressRisesThroughThePhasesToExactlyOne) {
  const std::string url = Apache().davUrl + "gross-" + std::to_string(getpid()) + ".bin";
  tWinInetHttp request;
  UseAccount(request);
  request.Method = "PUT";
  // Large enough that the transfer outlasts several of the request's 10 ms passes even on
  // a fast loopback (8 MB went up within the first pass now and then).
  request.RequestBodyFile = tree_.WriteFile("gross.bin", Pattern(64 * 1024 * 1024));
  std::vector<double> seen;
  request.ProgressHandler = [&seen](tWinInetHttp& self) {
    seen.push_back(self.GetProgress());
    return true;
  };
  ASSERT_EQ(request.Run(url), 201);
  auto check = [&seen] {
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), 1.0) << "the final call sees the end";
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_GE(seen[i], 0.0);
      if (i > 0) {
        EXPECT_GE(seen[i], seen[i - 1]) << "call " << i;
      }
    }
  };
  check();

  seen.clear();
  request.Method = "GET";
  request.RequestBodyFile.clear();
  std::ostringstream sink;
  request.OutputStream = &sink;
  ASSERT_EQ(request.Run(url), 200);
  check();
  request.Method = "DELETE";
  request.OutputStream = nullptr;
  request.Run(url);
}

// ---- against the fixture server ----

TEST_F(HttpRequestTest, AServerThatNeverAnswersTimesOutAndTheObjectRunsAgain) {
  FixtureHttpServer silent(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Stall(); });
  FixtureHttpServer normal(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(200, "da"); });
  tWinInetHttp request;
  request.TimeOut = 300;
  const auto start = Clock::now();
  EXPECT_EQ(request.Run(silent.Url("/x")), kHttpTimeout);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(request.State(), kHttpIdle);
  EXPECT_EQ(request.Run(normal.Url("/y")), 200);
  EXPECT_EQ(request.GetResponseText(), "da");
}

TEST_F(HttpRequestTest, AHandlerThatSaysStopCancelsWithOneFinalCall) {
  FixtureHttpServer silent(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Stall(); });
  tWinInetHttp request;
  int calls = 0;
  int callsAfterStop = 0;
  double finalProgress = -1;
  request.ProgressHandler = [&](tWinInetHttp& self) {
    ++calls;
    if (calls > 5) {
      ++callsAfterStop;
      finalProgress = self.GetProgress();
    }
    return calls < 5;
  };
  EXPECT_EQ(request.Run(silent.Url()), kHttpCancelled);
  EXPECT_EQ(callsAfterStop, 1);
  EXPECT_EQ(finalProgress, 1.0);
  EXPECT_EQ(request.GetErrorText(kHttpCancelled), "Der Vorgang wurde abgebrochen.");
}

TEST_F(HttpRequestTest, WithoutAHandlerTheHostProcessesItsMessages) {
  FixtureHttpServer slow([](const FixtureHttpServer::Request&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return FixtureHttpServer::Answer(200, "spät");
  });
  struct Pump : tSilentHost {
    int pumped = 0;
    void ProcessMessages() override { ++pumped; }
  } host;
  tWinInetHttp request;
  request.Host = &host;
  EXPECT_EQ(request.Run(slow.Url()), 200);
  EXPECT_GE(host.pumped, 3);
}

TEST_F(HttpRequestTest, UrlsThatCannotBeUsedFailWithoutNetworkAccess) {
  FixtureHttpServer server(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(200, ""); });
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string url;
    std::int32_t status;
  };
  const std::vector<Case> cases = {
      {"ftp://127.0.0.1:" + port + "/datei", kHttpBadScheme},
      {"gopher://127.0.0.1:" + port + "/", kHttpBadScheme},
      {"127.0.0.1:" + port + "/ohne-schema", kHttpInvalidUrl},
      {"http://", kHttpInvalidUrl},
      {"http:///pfad", kHttpInvalidUrl},
      {"http://127.0.0.1:99999/", kHttpInvalidUrl},
      {"http://127.0.0.1:" + port + "/mit leerzeichen", kHttpInvalidUrl},
      {"http://127.0.0.1:" + port + "/a\r\nX-Injected: 1", kHttpInvalidUrl},
  };
  tWinInetHttp request;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(request.Run(c.url), c.status);
  }
  request.Method = "GET / HTTP/1.1\r\nX-Injected:";
  EXPECT_THROW(request.Run(server.Url()), EAssertionFailed);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpRequestTest, CrackingAUrl) {
  tCrackedUrl cracked;
  ASSERT_EQ(
      CrackUrl("https://kroft:ge%3Aheim@speicher.example:8443/dav/a.swf?x=1&y=2#frag", cracked), 0);
  EXPECT_TRUE(cracked.secure);
  EXPECT_EQ(cracked.host, "speicher.example");
  EXPECT_EQ(cracked.port, 8443);
  EXPECT_EQ(cracked.userName, "kroft");
  EXPECT_EQ(cracked.password, "ge:heim");
  EXPECT_EQ(cracked.path, "/dav/a.swf");
  EXPECT_EQ(cracked.extra, "?x=1&y=2");
  EXPECT_EQ(cracked.requestUrl, "https://speicher.example:8443/dav/a.swf?x=1&y=2");

  ASSERT_EQ(CrackUrl("http://locator.example/?UID=", cracked), 0);
  EXPECT_FALSE(cracked.secure);
  EXPECT_EQ(cracked.port, 80);
  EXPECT_EQ(cracked.extra, "?UID=");
  ASSERT_EQ(CrackUrl("https://h", cracked), 0);
  EXPECT_EQ(cracked.port, 443);
  EXPECT_EQ(cracked.path, "/");
}

// The request thread blocks in opening a body file that is a pipe without a writer: the
// watchdog gives up on it, the object is dead, and the thread ends later on its own,
// after its owner is gone, without touching freed memory.
TEST_F(HttpRequestTest, AThreadThatDoesNotComeBackIsAbandoned) {
  FixtureHttpServer server(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(201, ""); });
  const std::string fifo = tree_.Path("stau");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  auto request = std::make_unique<tWinInetHttp>();
  request->Method = "PUT";
  request->RequestBodyFile = fifo;
  request->TimeOut = 100;
  const auto start = Clock::now();
  EXPECT_EQ(request->Run(server.Url("/datei")), kHttpTimeout);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2000)) << "200 passes after cancel";
  EXPECT_EQ(request->State(), kHttpDead);
  EXPECT_EQ(request->GetProgress(), 1.0);

  const auto again = Clock::now();
  EXPECT_EQ(request->Run(server.Url("/datei")), kHttpThreadDead);
  EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(50));
  EXPECT_EQ(request->Status(), kHttpThreadDead);

  std::shared_future<void> ended = request->ThreadEnded();
  EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  request.reset();

  // Let the thread go: it opens the pipe, finds nothing to stream and ends.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  close(writer);
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpRequestTest, BrokenAnswersGiveErrorNumbers) {
  struct Case {
    std::string name;
    std::string bytes;
    std::int32_t status;
  };
  const std::vector<Case> cases = {
      {"no HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", kHttpInvalidResponse},
      {"closed without a word", "", kHttpInvalidResponse},
      {"redirected to another scheme",
       "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n",
       kHttpRedirectFailed},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nkurz",
       kHttpConnectionAborted},
      {"chunk size not a number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       kHttpConnectionAborted},
      // The transfer library refuses it as too large for its buffers.
      {"header of 200 KB",
       "HTTP/1.1 200 OK\r\nX-Gross: " + std::string(200 * 1024, 'a') + "\r\n\r\n",
       kHttpInternalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureHttpServer server([&c](const FixtureHttpServer::Request&) {
      return FixtureHttpServer::Reply{.bytes = c.bytes, .stall = false, .close = true};
    });
    tWinInetHttp request;
    EXPECT_EQ(request.Run(server.Url()), c.status) << request.ErrorDetail();
    EXPECT_FALSE(request.ErrorDetail().empty());
    EXPECT_EQ(request.GetProgress(), 1.0);
  }
}

TEST_F(HttpRequestTest, ChunkedAnswerOfUnknownLength) {
  const std::string body = Pattern(700 * 1024);
  FixtureHttpServer server([&body](const FixtureHttpServer::Request&) {
    std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += 10000) {
      const std::string piece = body.substr(at, 10000);
      char size[16];
      std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
      bytes += size + piece + "\r\n";
    }
    bytes += "0\r\n\r\n";
    return FixtureHttpServer::Reply{.bytes = bytes, .stall = false, .close = false};
  });
  tWinInetHttp request;
  std::ostringstream sink;
  request.OutputStream = &sink;
  ASSERT_EQ(request.Run(server.Url("/teile")), 200);
  EXPECT_EQ(request.ContentLength(), 0);
  EXPECT_EQ(request.BytesReceived(), static_cast<std::int64_t>(body.size()));
  EXPECT_TRUE(sink.str() == body);
}

TEST_F(HttpRequestTest, AnOutputStreamThatFailsEndsTheRequest) {
  FixtureHttpServer server([](const FixtureHttpServer::Request&) {
    return FixtureHttpServer::Answer(200, std::string(100000, 'x'));
  });
  tWinInetHttp request;
  std::ofstream closed;  // never opened: every write fails
  request.OutputStream = &closed;
  EXPECT_EQ(request.Run(server.Url()), kHttpLocalFileError);
  request.OutputStream = nullptr;
  EXPECT_EQ(request.Run(server.Url()), 200) << "the object goes on";
}

TEST_F(HttpRequestTest, AnAnswerLongerThanTheBoundIsStoppedThere) {
  const std::string body = Pattern(300000);
  FixtureHttpServer server([&body](const FixtureHttpServer::Request& r) {
    if (r.target == "/endlos")  // announces 1 GB, sends a part and then nothing more
      return FixtureHttpServer::Reply{
          .bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n" + body,
          .stall = true,
          .close = false};
    return FixtureHttpServer::Answer(207, body);
  });
  tWinInetHttp request;
  request.TimeOut = 20000;
  request.MaxResponseBytes = 300000;
  EXPECT_EQ(request.Run(server.Url()), 207);
  EXPECT_TRUE(request.GetResponseText() == body);

  request.MaxResponseBytes = 299999;
  EXPECT_EQ(request.Run(server.Url()), kHttpAnswerTooLarge);
  EXPECT_LE(request.GetResponseText().size(), 299999u);
  EXPECT_EQ(request.GetErrorText(kHttpAnswerTooLarge), "Die Antwort des Servers ist zu groß.");

  // An answer that goes on and on is stopped at the bound, not by the time-out.
  request.MaxResponseBytes = 100000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(request.Run(server.Url("/endlos")), kHttpAnswerTooLarge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  request.MaxResponseBytes = 0;
  EXPECT_EQ(request.Run(server.Url()), 207) << "the object goes on";
  EXPECT_EQ(request.GetResponseText().size(), body.size());
}

TEST_F(HttpRequestTest, ABodyFileThatCannotBeReadIsALocalError) {
  FixtureHttpServer server(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(201, ""); });
  tWinInetHttp request;
  request.Method = "PUT";
  request.RequestBodyFile = tree_.Path("gibt-es-nicht");
  EXPECT_EQ(request.Run(server.Url()), kHttpLocalFileError);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpRequestTest, ConnectionsAreKeptBetweenRequestsOfOneObject) {
  FixtureHttpServer server(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(200, "ok"); });
  tWinInetHttp request;
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(request.Run(server.Url("/" + std::to_string(i))), 200);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(HttpRequestTest, ProxySettings) {
  FixtureHttpServer proxy([](const FixtureHttpServer::Request&) {
    return FixtureHttpServer::Answer(200, "über den Proxy");
  });
  FixtureHttpServer direct(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(200, "direkt"); });
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");

  tWinInetHttp request;
  request.Proxy = "";  // none, whatever the environment says
  ASSERT_EQ(request.Run(direct.Url("/a")), 200);
  EXPECT_EQ(request.GetResponseText(), "direkt");

  request.Proxy = "*";  // the environment's
  ASSERT_EQ(request.Run(direct.Url("/b")), 200);
  EXPECT_EQ(request.GetResponseText(), "über den Proxy");
  unsetenv("http_proxy");

  request.Proxy = "127.0.0.1";  // a named one with its port
  request.ProxyPort = proxy.Port();
  request.ProxyUserName = "proxy";
  request.ProxyPassword = "wort";
  ASSERT_EQ(request.Run("http://speicher.invalid/c"), 200);
  EXPECT_EQ(request.GetResponseText(), "über den Proxy");

  const auto seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, direct.Url("/b"));
  EXPECT_EQ(seen[1].target, "http://speicher.invalid/c");
  EXPECT_EQ(seen[1].Header("Proxy-Authorization"), "Basic cHJveHk6d29ydA==");
  EXPECT_EQ(direct.Requests().size(), 1u);
}

TEST_F(HttpRequestTest, AClosedPortMeansNoInternetOnlyWhenTheComputerIsOffline) {
  // A port that nobody listens on: taken and given back.
  int port = 0;
  {
    FixtureHttpServer gone(
        [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(200, ""); });
    port = gone.Port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  tWinInetHttp request;
  setenv("QUILLBANK_ONLINE", "1", 1);
  EXPECT_EQ(request.Run(url), kHttpCannotConnect);
  setenv("QUILLBANK_ONLINE", "0", 1);
  EXPECT_EQ(request.Run(url), kHttpNoInternet);
  EXPECT_EQ(request.GetErrorText(kHttpNoInternet), "Es besteht keine Verbindung zum Internet.");
  unsetenv("QUILLBANK_ONLINE");
}

TEST_F(HttpRequestTest, TransferFailuresMapToTheLibrarysNumbers) {
  struct Case {
    CURLcode code;
    long osErrno;
    bool online;
    std::int32_t status;
  };
  const std::vector<Case> cases = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, true, kHttpNameNotResolved},
      {CURLE_COULDNT_RESOLVE_HOST, 0, false, kHttpNoInternet},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, false, kHttpNoInternet},
      {CURLE_COULDNT_CONNECT, 111, true, kHttpCannotConnect},
      {CURLE_COULDNT_CONNECT, 101, false, kHttpNoInternet},
      {CURLE_RECV_ERROR, 104, true, kHttpConnectionReset},
      {CURLE_RECV_ERROR, 0, true, kHttpConnectionAborted},
      {CURLE_PEER_FAILED_VERIFICATION, 0, true, kHttpInvalidCertificate},
      {CURLE_SSL_CONNECT_ERROR, 0, true, kHttpSecureChannelError},
      {CURLE_TOO_MANY_REDIRECTS, 0, true, kHttpRedirectFailed},
      {CURLE_OUT_OF_MEMORY, 0, true, kHttpInternalError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StatusOfTransferFailure(c.code, c.osErrno, c.online), c.status) << c.code;
  EXPECT_EQ(HttpErrorText(12345), "Netzwerkfehler 12345");
}

TEST(HttpProgressEstimate, ByPhase) {
  tHttpProgressEstimate estimate;
  estimate.Start(4096, 0);
  tHttpCounters c;
  c.state = kHttpConnecting;
  EXPECT_DOUBLE_EQ(estimate.Update(c, 2000), 0.15);  // 0.3 * (1 - 2000 / 4000)
  c.state = kHttpSending;
  c.bytesToSend = 1000;
  c.bytesSent = 500;
  EXPECT_DOUBLE_EQ(estimate.Update(c, 2000), 0.15 + 0.85 * 0.5);
  c.bytesSent = 1000;
  EXPECT_DOUBLE_EQ(estimate.Update(c, 2100), 1.0);

  estimate.Start(0, 0);
  c = {};
  c.state = kHttpConnecting;
  EXPECT_DOUBLE_EQ(estimate.Update(c, 2000), 0.15);
  c.state = kHttpSending;  // a small body: a small share
  c.bytesToSend = 300;
  c.bytesSent = 300;
  const double sent = estimate.Update(c, 2000);
  EXPECT_DOUBLE_EQ(sent, 0.15 + 0.85 * 0.15);
  c.state = kHttpReceiving;
  c.contentLength = 1000;
  c.bytesReceived = 0;
  EXPECT_DOUBLE_EQ(estimate.Update(c, 2000), sent);
  c.bytesReceived = 500;
  EXPECT_DOUBLE_EQ(estimate.Update(c, 2500), sent + (1 - sent) * 0.5);
  c.bytesReceived = 1000;
  EXPECT_DOUBLE_EQ(estimate.Update(c, 3000), 1.0);
}

}  // namespace
}  // namespace qb
