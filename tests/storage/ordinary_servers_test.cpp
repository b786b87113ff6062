// The ordinary servers of scripts/ordinary-servers.sh take files as the program sends them:
// over WebDAV with the request object (a folder, a file with a blank and an umlaut in its
// name, its listing, reading it back, deleting both), over FTP with the FTP connection
// (upload, download, the object listing, deleting).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "storage/connection_ftp.h"
#include "storage/http_request.h"
#include "support/fake_host.h"
#include "support/ftp_test_servers.h"
#include "support/ordinary_servers.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::OrdinaryKind;
using test::OrdinaryServer;
using test::OrdinaryServerNamed;

struct Answer {
  std::int32_t status = 0;
  std::string text;
};

// One request with the server's account.
Answer Send(const OrdinaryServer& server, const std::string& method, const std::string& url,
            const std::string& body = "", const std::vector<std::string>& headers = {}) {
  tWinInetHttp request;
  request.SetUserName(server.user);
  request.SetPassword(server.password);
  request.Method = method;
  request.RequestHeaders = headers;
  if (!body.empty()) request.SetRequestBody(body);
  Answer answer;
  answer.status = request.Run(url);
  answer.text = request.GetResponseText();
  return answer;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The percent-decoded text of every href element of a multi-status answer, whatever its
// namespace prefix.
std::vector<std::string> Hrefs(const std::string& answer) {
  std::vector<std::string> hrefs;
  std::size_t at = 0;
  while ((at = answer.find("href>", at)) != std::string::npos) {
    const std::size_t open = answer.rfind('<', at);
    at += 5;
    if (open == std::string::npos || answer[open + 1] == '/') continue;
    const std::size_t close = answer.find('<', at);
    if (close == std::string::npos) break;
    hrefs.push_back(PercentDecoded(answer.substr(at, close - at)));
    at = close;
  }
  return hrefs;
}

class OrdinaryWebDavTest : public ::testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override { ASSERT_EQ(LoadInternetLibrary(kInternetAgent), kInternetFull); }
};

TEST_P(OrdinaryWebDavTest, StoresListsReadsAndDeletesAFile) {
  const OrdinaryServer& server = OrdinaryServerNamed(GetParam());
  ASSERT_EQ(server.kind, OrdinaryKind::WebDav);
  const std::string folder = test::UniqueRemoteFolder();
  const std::string base = server.url + folder + "/";
  const std::string fileUrl = base + "Datei%20mit%20%C3%BC.swf";
  const std::string content = "Inhalt mit Umlaut \xC3\xA4 und Bytes \x01\x02";

  // A folder URL ends in "/": nginx refuses MKCOL and DELETE of a folder without it (409).
  ASSERT_EQ(Send(server, "MKCOL", base).status, 201);
  const std::int32_t put = Send(server, "PUT", fileUrl, content).status;
  EXPECT_TRUE(put == 201 || put == 204) << put;
  EXPECT_EQ(test::ReadWholeFile(server.root + "/" + folder + "/Datei mit \xC3\xBC.swf"), content);

  const Answer listing = Send(server, "PROPFIND", base, "", {"Depth: 1"});
  ASSERT_EQ(listing.status, 207) << listing.text;
  const std::vector<std::string> hrefs = Hrefs(listing.text);
  const std::string path = "/dav/" + folder + "/Datei mit \xC3\xBC.swf";
  EXPECT_TRUE(std::any_of(hrefs.begin(), hrefs.end(), [&](const std::string& href) {
    return href.ends_with(path);
  })) << listing.text;

  const Answer read = Send(server, "GET", fileUrl);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.text, content);

  // No quota request: the server answers it with the status the env file names.
  EXPECT_EQ(Send(server, "USERINFO", server.url).status, server.unknownMethodStatus);
  EXPECT_TRUE(server.unknownMethodStatus == 400 || server.unknownMethodStatus == 405 ||
              server.unknownMethodStatus == 501)
      << server.unknownMethodStatus;

  EXPECT_EQ(Send(server, "DELETE", fileUrl).status, 204);
  EXPECT_EQ(Send(server, "GET", fileUrl).status, 404);
  EXPECT_EQ(Send(server, "DELETE", base).status, 204);
  EXPECT_FALSE(std::filesystem::exists(server.root + "/" + folder));
}

INSTANTIATE_TEST_SUITE_P(Servers, OrdinaryWebDavTest,
                         ::testing::ValuesIn(test::kOrdinaryWebDavServers),
                         [](const auto& test) { return std::string(test.param); });

// The object listing of a folder with the FTP connection, whatever the server makes of the
// mask: pure-ftpd answers NLST of anything but a folder, masks included, with "550 Can't
// check for file existence", and the connection then filters the folder's own listing.
class OrdinaryFtpTest : public ::testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override {
    SetProgramDir(tree.MakeFolder("data"));
    InstallProgramLog(tree.Path("data"));
  }
  void TearDown() override {
    InstallLog(nullptr);
    SetProgramDir("");
  }

  test::TempTree tree;
  test::FakeHost host;
};

TEST_P(OrdinaryFtpTest, StoresListsReadsAndDeletesObjects) {
  const OrdinaryServer& server = OrdinaryServerNamed(GetParam());
  ASSERT_EQ(server.kind, OrdinaryKind::Ftp);
  const std::string folder = test::UniqueRemoteFolder();
  auto connection = std::make_unique<tQuillbankConnectionFTP>(&host);
  connection->Session().connectTimeoutMs = 10000;
  connection->Session().transferTimeoutMs = 10000;
  connection->SetUserName(server.user);
  connection->SetPassword(server.password);
  ASSERT_TRUE(connection->Connect(server.Address(), false, true, false))
      << connection->GetLastText();

  const std::string first = tree.WriteFile("kt1.swf", test::RandomBytes(70000));
  const std::string second = tree.WriteFile("kt2.swf", "zwei");
  tree.WriteFile("notes.txt", "keine Sicherung");
  ASSERT_EQ(connection->Upload(first, folder + "\\kt1.swf", ""), crOk) << connection->GetLastText();
  ASSERT_EQ(connection->Upload(second, folder + "\\kt2.swf", ""), crOk)
      << connection->GetLastText();
  ASSERT_EQ(connection->Upload(tree.Path("notes.txt"), folder + "\\notes.txt", ""), crOk)
      << connection->GetLastText();
  EXPECT_EQ(test::ReadWholeFile(server.root + "/" + folder + "/kt1.swf"),
            test::ReadWholeFile(first));

  const std::string back = tree.Path("back.swf");
  ASSERT_EQ(connection->Download(folder + "\\kt1.swf", back, ""), crOk)
      << connection->GetLastText();
  EXPECT_EQ(test::ReadWholeFile(back), test::ReadWholeFile(first));

  std::vector<std::string> objects;
  ASSERT_EQ(connection->ListDir(folder, kListObjects, objects), crOk) << connection->GetLastText();
  std::sort(objects.begin(), objects.end());
  EXPECT_EQ(objects, (std::vector<std::string>{folder + "/kt1.swf", folder + "/kt2.swf"}));

  for (const char* name : {"kt1.swf", "kt2.swf", "notes.txt"})
    EXPECT_EQ(connection->DeleteFile(folder + "\\" + name, ""), crOk)
        << name << ": " << connection->GetLastText();
  EXPECT_EQ(connection->RemoveDir(folder, ""), crOk) << connection->GetLastText();
  EXPECT_FALSE(std::filesystem::exists(server.root + "/" + folder));
  connection->Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Servers, OrdinaryFtpTest, ::testing::ValuesIn(test::kOrdinaryFtpServers),
                         [](const auto& test) { return std::string(test.param); });

}  // namespace
}  // namespace qb
