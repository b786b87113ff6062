// The WebDAV connection against the real Apache (mod_dav) of scripts/http-servers.sh, and
// the parts of it that need no server.

#include "storage/connection_webdav.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "storage/http_request.h"
#include "support/fake_host.h"
#include "support/fixture_http_server.h"
#include "support/http_servers.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::Apache;
using test::ReadWholeFile;
using test::TempTree;
using test::WriteFileOfSize;

// Takes the list by value and returns it sorted, so listings can be compared without depending on
// the order in which the server answers.
std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// ---- without a server ----

TEST(WebDavResultTest, Mapping) {
  // Status codes paired with the result they must map to. All 1xx and 2xx codes shown give crOk.
  // Only 401, 403 and 404 get their own results. Among the codes above 600, only 12017 gives
  // crAborted. Every other code shown, including 3xx, 405, 409, 5xx, 600 and the other 12xxx
  // values, falls to crOther.
  const std::vector<std::pair<std::int32_t, std::uint8_t>> cases = {
      {100, crOk},        {200, crOk},        {201, crOk},      {204, crOk},
      {207, crOk},        {299, crOk},        {301, crOther},   {401, crLoginRefused},
      {403, crForbidden}, {404, crNotFound},  {405, crOther},   {409, crOther},
      {500, crOther},     {12017, crAborted}, {12002, crOther}, {600, crOther},
      {12029, crOther},   {12900, crOther}};
  // Streaming the status into the expectation names the failing case in the output.
  for (const auto& [status, result] : cases)
    EXPECT_EQ(WebDavResultOf(status), result) << status;
}

TEST(WebDavTextTest, PercentDecoding) {
  // Percent-encoded UTF-8 bytes are decoded one by one into the umlaut, and %20 becomes a space.
  EXPECT_EQ(PercentDecode("M%c3%bcller%20Akte.swf"), "Müller Akte.swf");
  // A '+' becomes a space. "%%" comes out as a single '%'. "%41" gives 'A'. A "%4" cut short at
  // the end stays as it is.
  EXPECT_EQ(PercentDecode("a+b%%c%41%4"), "a b%cA%4");
  // Non-hex digits after '%' and a lone '%' at the end are kept literally, not dropped.
  EXPECT_EQ(PercentDecode("%zz%"), "%zz%");
}

// Sizes below 1024 are given in bytes. Larger ones are scaled by 1024 with two decimals and a
// comma: 1536 / 1024 = 1.5 gives "1,50 KB", and 3 * 2^30 gives "3,00 GB".
TEST(WebDavTextTest, SizeTexts) {
  EXPECT_EQ(WebDavSizeText(0), "0 Byte");
  EXPECT_EQ(WebDavSizeText(1023), "1023 Byte");
  EXPECT_EQ(WebDavSizeText(1536), "1,50 KB");
  EXPECT_EQ(WebDavSizeText(1048576), "1,00 MB");
  EXPECT_EQ(WebDavSizeText(3LL * 1073741824), "3,00 GB");
}

// ReadQuotaAnswer returns an empty string on success and the error text otherwise. The four
// figures are in bytes and stored in kilobytes, so 1048576 / 1024 = 1024 and 524288 / 1024 = 512.
TEST(WebDavQuotaAnswerTest, Forms) {
  tQuota quota;
  EXPECT_EQ(ReadQuotaAnswer("1048576,524288,0,0", quota), "");
  EXPECT_EQ(quota.totalKb, 1024);
  EXPECT_EQ(quota.usedKb, 512);
  EXPECT_EQ(quota.trafficLimitKb, 0);
  EXPECT_EQ(quota.trafficUsedKb, 0);
  EXPECT_EQ(quota.filesUsed, 0);
  // The answer carries no file figures: filesUsed stays 0 and fileLimit is set to the largest
  // int32 value.
  EXPECT_EQ(quota.fileLimit, 0x7FFFFFFF);

  tQuota lines;
  // Figures may be split by commas, LF or CRLF, with spaces around them. 2048 bytes gives totalKb
  // 2, and the fourth figure, 3072, gives trafficUsedKb 3.
  EXPECT_EQ(ReadQuotaAnswer(" 2048\n1024 \r\n4096,3072\r\n", lines), "");
  EXPECT_EQ(lines.totalKb, 2);
  EXPECT_EQ(lines.trafficUsedKb, 3);

  // A negative figure is refused like any other that is not a figure of space.
  tQuota negative;
  // The error text quotes the answer from the refused figure to its end, here "-1,0,0".
  EXPECT_EQ(ReadQuotaAnswer("1048576,-1,0,0", negative),
            "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: -1,0,0");
  EXPECT_EQ(ReadQuotaAnswer("-1,2048,0,0", negative),
            "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: -1,2048,0,0");
  // "-0" is accepted because its value is not below zero.
  EXPECT_EQ(ReadQuotaAnswer("0,0,0,-0", negative), "");

  tQuota huge;  // beyond the figures' range: held, not wrapped
  // A figure too large for the fields is clamped to 0x7FFFFFFF rather than wrapping to a small or
  // negative number.
  EXPECT_EQ(ReadQuotaAnswer("99999999999999999,0,0,0", huge), "");
  EXPECT_EQ(huge.totalKb, 0x7FFFFFFF);

  tQuota bad;
  EXPECT_EQ(ReadQuotaAnswer("1024,viel,0,0", bad),
            "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: viel,0,0");
  // With only two figures the remainder quoted after the colon is empty.
  EXPECT_EQ(ReadQuotaAnswer("1024,2048", bad),
            "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: ");
}

// A listing of a server that answers absolute URLs under a base address with a path.
constexpr const char* kAbsoluteAnswer =
    R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)"
    R"(<d:response><d:href>https://cloud.example.org/remote.php/dav/files/anna/Quillbank/set1/</d:href>)"
    R"(<d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>)"
    R"(<d:response><d:href>https://cloud.example.org/remote.php/dav/files/anna/Quillbank/set1/alt%20er/</d:href>)"
    R"(<d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>)"
    R"(<d:response><d:href>https://cloud.example.org/remote.php/dav/files/anna/Quillbank/set1/kt2.swf</d:href>)"
    R"(<d:propstat><d:prop><d:resourcetype></d:resourcetype></d:prop></d:propstat></d:response>)"
    R"(<d:response><d:href>https://cloud.example.org/remote.php/dav/files/anna/Quillbank/set1/index.swf</d:href>)"
    R"(<d:propstat><d:prop><d:resourcetype/></d:prop></d:propstat></d:response></d:multistatus>)";

// One row of the listing table: name becomes the test-name suffix, and expected holds the entries
// ReadFolderListing must append for mode.
struct ListingCase {
  std::string name;
  tListMode mode;
  std::vector<std::string> expected;
};

class ListingFixtureTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingFixtureTest, EntriesAreRelativeToTheBaseAddress) {
  // The output is prefilled so the test can show that entries are appended after what is already
  // there.
  std::vector<std::string> output = {"schon da"};
  // The base URL's path is cut from each absolute href. The folder is given with a backslash, and
  // the hrefs are percent-decoded, so "alt%20er" turns into "alt er".
  ReadFolderListing(kAbsoluteAnswer, "https://cloud.example.org/remote.php/dav/files/anna/",
                    "Quillbank\\set1", GetParam().mode, output);
  std::vector<std::string> expected = {"schon da"};  // the list is not cleared
  expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
  EXPECT_EQ(output, expected);
}

// kListAll returns every href, the listed folder included, relative to the base. kListFolders
// gives only the names of subfolders, without path or trailing slash and without the listed
// folder. kListFiles gives every entry that is not a collection, whether its resourcetype is empty
// or self-closing. kListObjects keeps kt2.swf but not index.swf. A mode value outside the known
// ones adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ListingFixtureTest,
    ::testing::Values(
        ListingCase{"All",
                    kListAll,
                    {"Quillbank/set1/", "Quillbank/set1/alt er/", "Quillbank/set1/kt2.swf",
                     "Quillbank/set1/index.swf"}},
        ListingCase{"Folders", kListFolders, {"alt er"}},
        ListingCase{"Files", kListFiles, {"Quillbank/set1/kt2.swf", "Quillbank/set1/index.swf"}},
        ListingCase{"Objects", kListObjects, {"Quillbank/set1/kt2.swf"}},
        ListingCase{"Unknown", static_cast<tListMode>(7), {}}),
    [](const auto& param) { return param.param.name; });

// An empty answer, an HTML page, a truncated response, 100000 '<' characters and a response
// without href must each run through and add no entry.
TEST(ListingFixture, GarbageAnswersGiveNothingHarmful) {
  for (const std::string& answer :
       std::vector<std::string>{"", "<html>Wartung</html>", "<D:response><D:href>",
                                std::string(100000, '<'), "<D:response></D:response>"}) {
    std::vector<std::string> output;
    ReadFolderListing(answer, "http://h/dav/", "Quillbank", kListObjects, output);
    EXPECT_TRUE(output.empty());
  }
}

TEST(WebDavConnectTest, SucceedsWithoutANetworkAndBuildsUrls) {
  test::FakeHost host;
  tQuillbankConnectionWebDAV connection(&host);
  connection.SetStatusLine2("einmal");
  EXPECT_TRUE(connection.Connect("http://nirgends.invalid/dav/", false, false, false));
  EXPECT_EQ(connection.StatusLine1(), "Verbinde mit Server");
  EXPECT_EQ(connection.StatusLine2(), "einmal");
  EXPECT_EQ(connection.BaseUrl(), "http://nirgends.invalid/dav/");
  // UrlOf turns backslashes into slashes and appends the path to the base URL.
  EXPECT_EQ(connection.UrlOf("Quillbank\\set\\kt1.swf"),
            "http://nirgends.invalid/dav/Quillbank/set/kt1.swf");
  // A leading slash of the path is dropped, so it does not double the base's trailing one.
  EXPECT_EQ(connection.UrlOf("/a"), "http://nirgends.invalid/dav/a");
  connection.Connect("http://h", false, false, false);
  EXPECT_EQ(connection.UrlOf(""), "http://h/");
}

// ---- against Apache ----

class WebDavTest : public ::testing::Test {
 protected:
  // Credentials are set before Connect, and each test makes its own folder on the server through
  // MakeDir, so the WebDAV side is exercised from the start.
  void SetUp() override {
    const auto& server = Apache();
    connection_ = std::make_unique<tQuillbankConnectionWebDAV>(&host_);
    connection_->SetUserName(server.user);
    connection_->SetPassword(server.password);
    connection_->Connect(server.davUrl, false, false, false);
    // The process id and test name keep folders of concurrent runs and of different tests apart.
    folder_ = "wdt" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised test names contain '/', which would otherwise create nested folders, so every
    // non-alphanumeric character becomes '_'.
    for (char& c : folder_)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    ASSERT_EQ(Dav().MakeDir(folder_, ""), crOk) << Dav().GetLastText();
  }
  // The folder is removed straight on the server's disk, not over WebDAV, so cleanup works even
  // when a test changed the password or the address of the connection.
  void TearDown() override { std::filesystem::remove_all(Apache().davRoot + "/" + folder_); }

  tQuillbankConnectionWebDAV& Dav() { return *connection_; }
  // Maps a path inside the test folder to where the server keeps it on the local file system.
  std::string OnDisk(const std::string& relative) const {
    return Apache().davRoot + "/" + folder_ + "/" + relative;
  }
  // A file put straight into the server's folder (readable by the server).
  void PutOnDisk(const std::string& relative, const std::string& content) {
    // The stream is a temporary, closed at the end of this statement, so the content is on disk
    // before chmod runs.
    std::ofstream(OnDisk(relative), std::ios::binary) << content;
    // 0644 lets the server's process read the file whatever the umask of the test was.
    chmod(OnDisk(relative).c_str(), 0644);
  }

  // The connection keeps a pointer to host_. Declared before connection_, host_ is destroyed after
  // it.
  test::FakeHost host_;
  TempTree tree_;
  std::unique_ptr<tQuillbankConnectionWebDAV> connection_;
  std::string folder_;
};

// The content holds a NUL byte, so its length of 15 is given explicitly, and the byte must survive
// upload and download unchanged.
TEST_F(WebDavTest, EveryOperationRoundTrips) {
  const std::string local = tree_.WriteFile("a.bin", std::string("Inhalt\0mit Null", 15));
  // A new file is answered with 201 Created. The path uses a backslash, which the connection turns
  // into a slash.
  EXPECT_EQ(Dav().Upload(local, folder_ + "\\kt1.swf", ""), crOk);
  EXPECT_EQ(Dav().GetLastCode(), 201);
  EXPECT_EQ(ReadWholeFile(OnDisk("kt1.swf")), std::string("Inhalt\0mit Null", 15));
  const std::string other = tree_.WriteFile("b.bin", "neu");
  // Overwriting an existing file is answered with 204, yet both map to crOk.
  EXPECT_EQ(Dav().Upload(other, folder_ + "/kt1.swf", ""), crOk);  // replaced: 204
  EXPECT_EQ(Dav().GetLastCode(), 204);

  const std::string back = tree_.Path("zurueck.bin");
  EXPECT_EQ(Dav().Download(folder_ + "/kt1.swf", back, "kt1"), crOk);
  EXPECT_EQ(ReadWholeFile(back), "neu");
  EXPECT_EQ(Dav().GetLastText(), "OK");

  EXPECT_EQ(Dav().MakeDir(folder_ + "/unter", ""), crOk);
  EXPECT_TRUE(std::filesystem::is_directory(OnDisk("unter")));
  EXPECT_EQ(Dav().RemoveDir(folder_ + "/unter", ""), crOk);
  EXPECT_FALSE(std::filesystem::exists(OnDisk("unter")));
  EXPECT_EQ(Dav().DeleteFile(folder_ + "/kt1.swf", ""), crOk);
  EXPECT_FALSE(std::filesystem::exists(OnDisk("kt1.swf")));
}

// StampFile reports the size and a tag. Rewriting with different bytes of the same size must
// change the tag, which is why the size alone cannot show a change.
TEST_F(WebDavTest, StampsAFileWithItsSizeAndETag) {
  const std::string local = tree_.WriteFile("a.bin", "eins");
  ASSERT_EQ(Dav().Upload(local, folder_ + "\\index.swf", ""), crOk);
  tRemoteStamp stamp;
  ASSERT_EQ(Dav().StampFile(folder_ + "\\index.swf", stamp), crOk) << Dav().GetLastText();
  EXPECT_EQ(stamp.size, 4);
  EXPECT_TRUE(stamp.tag.starts_with("etag:")) << stamp.tag;
  // Written anew with other bytes of the same size: another tag.
  const std::string other = tree_.WriteFile("b.bin", "zwei");
  ASSERT_EQ(Dav().Upload(other, folder_ + "\\index.swf", ""), crOk);
  tRemoteStamp again;
  ASSERT_EQ(Dav().StampFile(folder_ + "\\index.swf", again), crOk);
  EXPECT_EQ(again.size, 4);
  EXPECT_NE(again.tag, stamp.tag);
  tRemoteStamp none;
  // A missing file maps to crNotFound rather than giving an empty stamp.
  EXPECT_EQ(Dav().StampFile(folder_ + "/fehlt.swf", none), crNotFound);
}

// ReadFileStamp takes "etag:" plus the ETag when there is one and otherwise "time:" plus
// getlastmodified. With neither, it leaves the size at -1 and the tag empty and still returns
// true. It works with prefixed and default DAV namespaces and drops a weak "W/" prefix. Only
// non-XML input returns false.
TEST(WebDavStampAnswerTest, Forms) {
  struct Case {
    std::string answer;
    std::int64_t size;
    std::string tag;
  };
  const Case cases[] = {
      {"<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/i.swf</D:href><D:propstat>"
       "<D:prop><D:getcontentlength>120</D:getcontentlength><D:getetag>\"7b-5f\"</D:getetag>"
       "</D:prop></D:propstat></D:response></D:multistatus>",
       120, "etag:\"7b-5f\""},
      {"<multistatus xmlns=\"DAV:\"><response><href>i.swf</href><propstat><prop>"
       "<getlastmodified>Sun, 13 Dec 2026 10:00:00 GMT</getlastmodified>"
       "<getcontentlength>7</getcontentlength></prop></propstat></response></multistatus>",
       7, "time:Sun, 13 Dec 2026 10:00:00 GMT"},
      {"<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>i.swf</d:href></d:response>"
       "</d:multistatus>",
       -1, ""},
      // Weak right after the upload, strong a second later: the same tag.
      {"<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/i.swf</D:href><D:propstat>"
       "<D:prop><D:getcontentlength>120</D:getcontentlength><D:getetag>W/\"7b-5f\"</D:getetag>"
       "</D:prop></D:propstat></D:response></D:multistatus>",
       120, "etag:\"7b-5f\""},
  };
  for (const Case& c : cases) {
    tRemoteStamp stamp;
    ASSERT_TRUE(ReadFileStamp(c.answer, stamp)) << c.answer;
    EXPECT_EQ(stamp.size, c.size) << c.answer;
    EXPECT_EQ(stamp.tag, c.tag) << c.answer;
  }
  tRemoteStamp stamp;
  EXPECT_FALSE(ReadFileStamp("kein XML", stamp));
}

// Where the quota comes from on a server without the provider's USERINFO: the standard quota
// properties when the server tells them, else none. Decided at the first request.
struct QuotaSourceCase {
  std::string name;
  // userInfoStatus is the status every USERINFO request is answered with.
  int userInfoStatus;    // what USERINFO is answered with
  std::string propfind;  // the answer to the quota properties ("" : 404)
  bool known;
  std::int32_t totalKb, usedKb;
};

class WebDavQuotaSourceTest : public ::testing::TestWithParam<QuotaSourceCase> {};

// Two rounds of GetQuota on one connection must give the same figures, while the server may see
// only one USERINFO, which shows that the decision is kept.
TEST_P(WebDavQuotaSourceTest, IsDecidedOnceAndGivesTheFigures) {
  const QuotaSourceCase& c = GetParam();
  test::FixtureHttpServer server([&c](const test::FixtureHttpServer::Request& r) {
    if (r.method == "USERINFO") return test::FixtureHttpServer::Answer(c.userInfoStatus, "");
    if (r.method == "PROPFIND" && r.Header("Depth") == "0" && !c.propfind.empty())
      return test::FixtureHttpServer::Answer(207, c.propfind,
                                             {"Content-Type: application/xml; charset=utf-8"});
    return test::FixtureHttpServer::Answer(404, "Not Found");
  });
  // No host is given; the quota paths work without one.
  tQuillbankConnectionWebDAV dav(nullptr);
  dav.Connect(server.Url("/dav/"), false, false, false);
  for (int round = 0; round < 2; ++round) {
    tQuota quota;
    dav.GetQuota(quota);
    EXPECT_EQ(quota.error, "");
    EXPECT_EQ(quota.known, c.known);
    if (c.known) {
      EXPECT_EQ(quota.totalKb, c.totalKb);
      EXPECT_EQ(quota.usedKb, c.usedKb);
    }
  }
  std::size_t userInfos = 0;
  for (const auto& r : server.Requests())
    if (r.method == "USERINFO") ++userInfos;
  EXPECT_EQ(userInfos, 1u) << "asked once per connection";
}

const char* const kQuotaProperties =
    "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/dav/"
    "</d:href><d:propstat><d:prop><d:quota-available-bytes>1048576000</d:quota-available-bytes>"
    "<d:quota-used-bytes>52428800</d:quota-used-bytes></d:prop><d:status>HTTP/1.1 200 OK"
    "</d:status></d:propstat></d:response></d:multistatus>";
const char* const kNoQuotaProperties =
    "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href>"
    "<D:propstat><D:prop><D:quota-available-bytes/><D:quota-used-bytes/></D:prop><D:status>"
    "HTTP/1.1 404 Not Found</D:status></D:propstat></D:response></D:multistatus>";
const char* const kUnlimited =  // "-3": no limit, as some servers say
    "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/dav/</d:href><d:propstat><d:prop>"
    "<d:quota-available-bytes>-3</d:quota-available-bytes><d:quota-used-bytes>100"
    "</d:quota-used-bytes></d:prop></d:propstat></d:response></d:multistatus>";

// The total is available plus used bytes: (1048576000 + 52428800) / 1024 = 1075200 KB, of which
// 51200 KB are used. A USERINFO refused with 405 or 501 falls back to the properties. Properties
// in a 404 propstat, a negative available figure, or a refused PROPFIND leave the quota unknown
// without an error.
INSTANTIATE_TEST_SUITE_P(
    Table, WebDavQuotaSourceTest,
    ::testing::Values(QuotaSourceCase{"StandardPropertiesAfter405", 405, kQuotaProperties, true,
                                      (1048576000 + 52428800) / 1024, 52428800 / 1024},
                      QuotaSourceCase{"StandardPropertiesAfter501", 501, kQuotaProperties, true,
                                      (1048576000 + 52428800) / 1024, 52428800 / 1024},
                      QuotaSourceCase{"PropertiesNotTold", 400, kNoQuotaProperties, false, 0, 0},
                      QuotaSourceCase{"NoLimit", 405, kUnlimited, false, 0, 0},
                      QuotaSourceCase{"PropfindRefused", 501, "", false, 0, 0}),
    [](const auto& param) { return param.param.name; });

// run performs the failing operation and returns its result. code and text are what GetLastCode
// and GetLastText must give afterwards, and an empty text is not checked.
struct FailureCase {
  std::string name;
  std::function<std::uint8_t(WebDavTest&, tQuillbankConnectionWebDAV&, const std::string&)> run;
  std::uint8_t result;
  std::int32_t code;
  std::string text;
};

// The protected helpers of WebDavTest are made public here so the table's lambdas, which lie
// outside the class, can call them after a static_cast.
class WebDavFailureTest : public WebDavTest, public ::testing::WithParamInterface<FailureCase> {
 public:
  void PutFile(const std::string& relative, const std::string& content) {
    PutOnDisk(relative, content);
  }
  std::string Local(const std::string& name) { return tree_.WriteFile(name, "lokal"); }
  std::string FolderName() const { return folder_; }
};

// The table's operation runs in the test body, after SetUp has connected and made the test folder.
TEST_P(WebDavFailureTest, MapsTheOutcome) {
  EXPECT_EQ(GetParam().run(*this, Dav(), folder_), GetParam().result);
  EXPECT_EQ(Dav().GetLastCode(), GetParam().code);
  if (!GetParam().text.empty()) {
    EXPECT_EQ(Dav().GetLastText(), GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebDavFailureTest,
    ::testing::Values(
        FailureCase{"WrongPassword",
                    [](WebDavTest&, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
                      // The new password is used from the next request on, which the server
                      // answers with 401.
                      dav.SetPassword("falsch");
                      std::vector<std::string> list;
                      return dav.ListDir(folder, kListFolders, list);
                    },
                    crLoginRefused, 401, "Zugriff verweigert - Benutzername oder Passwort falsch"},
        FailureCase{
            "Forbidden",
            [](WebDavTest& fixture, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
              // The cast holds because every case of this table runs on a WebDavFailureTest.
              auto& self = static_cast<WebDavFailureTest&>(fixture);
              self.PutFile("gesperrt.swf", "x");
              // Mode 0 keeps the server from reading the file, which it answers with 403.
              chmod((Apache().davRoot + "/" + folder + "/gesperrt.swf").c_str(), 0);
              TempTree local;
              // The local TempTree is removed again when the lambda returns.
              return dav.Download(folder + "/gesperrt.swf", local.Path("x"), "");
            },
            crForbidden, 403, "Zugriff auf das WebDAV Backupverzeichnis verweigert"},
        FailureCase{"Missing",
                    [](WebDavTest&, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
                      TempTree local;
                      return dav.Download(folder + "/fehlt.swf", local.Path("x"), "");
                    },
                    crNotFound, 404, "Not Found"},
        FailureCase{"MissingFolderListed",
                    [](WebDavTest&, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
                      std::vector<std::string> list;
                      // A missing folder gives 404 for a listing too. The server's text is not
                      // checked here.
                      return dav.ListDir(folder + "/fehlt", kListObjects, list);
                    },
                    crNotFound, 404, ""},
        FailureCase{
            "PutUnderAMissingFolder",
            [](WebDavTest& fixture, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
              auto& self = static_cast<WebDavFailureTest&>(fixture);
              // Putting a file into a folder that does not exist is answered with 409 Conflict,
              // which maps to crOther.
              return dav.Upload(self.Local("l"), folder + "/fehlt/kt1.swf", "");
            },
            crOther, 409, "Conflict"},
        FailureCase{"MakeAnExistingFolder",
                    [](WebDavTest&, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
                      // The test folder already exists from SetUp, so MKCOL is answered with 405.
                      return dav.MakeDir(folder, "");
                    },
                    crOther, 405, "Method Not Allowed"},
        FailureCase{"NoServer",
                    [](WebDavTest&, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
                      // Nothing listens on port 1 of the loopback address, so no HTTP status
                      // exists and the connection reports kHttpCannotConnect.
                      dav.Connect("http://127.0.0.1:1/dav/", false, false, false);
                      return dav.DeleteFile(folder + "/x", "");
                    },
                    crOther, kHttpCannotConnect, ""},
        FailureCase{
            "StoppedByTheHandler",
            [](WebDavTest& fixture, tQuillbankConnectionWebDAV& dav, const std::string& folder) {
              auto& self = static_cast<WebDavFailureTest&>(fixture);
              const std::string local = self.Local("gross");
              // The 50 MB file makes the upload long enough for the progress handler to be called
              // before it ends. Its returning false stops the transfer with kHttpCancelled.
              WriteFileOfSize(local, 50 * 1024 * 1024);
              dav.SetProgressHandler([](const std::string&, const std::string&, float, float,
                                        std::int64_t) { return false; });
              return dav.Upload(local, folder + "/kt9.swf", "");
            },
            crAborted, kHttpCancelled, ""}),
    [](const auto& param) { return param.param.name; });

// A folder with a space is made directly on disk, and files differ in case, extension and umlauts,
// so listing, decoding and the mode filters all meet real Apache answers.
TEST_F(WebDavTest, ListingModesAgainstApache) {
  ASSERT_EQ(Dav().MakeDir(folder_ + "/Sub", ""), crOk);
  std::filesystem::create_directory(OnDisk("Ordner mit Blank"));
  chmod(OnDisk("Ordner mit Blank").c_str(), 0755);
  for (const char* name : {"kt1.swf", "KT2.SWF", "index.swf", "notiz.txt", "Müller Akte.swf"})
    PutOnDisk(name, "x");
  // Each listing must succeed with 207 Multi-Status. Sorting removes any dependence on the
  // server's order.
  auto list = [&](const std::string& folder, tListMode mode) {
    std::vector<std::string> output;
    EXPECT_EQ(Dav().ListDir(folder, mode, output), crOk) << Dav().GetLastText();
    EXPECT_EQ(Dav().GetLastCode(), 207);
    return Sorted(output);
  };
  const std::string f = folder_;
  // kListAll includes the listed folder and its subfolders, each with a trailing slash.
  EXPECT_EQ(list(f, kListAll),
            Sorted({f + "/", f + "/Sub/", f + "/Ordner mit Blank/", f + "/kt1.swf", f + "/KT2.SWF",
                    f + "/index.swf", f + "/notiz.txt", f + "/Müller Akte.swf"}));
  EXPECT_EQ(list(f, kListFolders), Sorted({"Sub", "Ordner mit Blank"}));
  // A trailing slash on the folder argument gives the same folder names.
  EXPECT_EQ(list(f + "/", kListFolders), Sorted({"Sub", "Ordner mit Blank"}));
  EXPECT_EQ(list(f, kListFiles), Sorted({f + "/kt1.swf", f + "/KT2.SWF", f + "/index.swf",
                                         f + "/notiz.txt", f + "/Müller Akte.swf"}));
  // kListObjects keeps .swf files whatever the case of the extension, but drops index.swf and
  // notiz.txt.
  EXPECT_EQ(list(f, kListObjects),
            Sorted({f + "/kt1.swf", f + "/KT2.SWF", f + "/Müller Akte.swf"}));
  // Listing leaves these texts in the two status lines.
  EXPECT_EQ(Dav().StatusLine1(), "Reorganisiere WebDAV-Verzeichnis");
  EXPECT_EQ(Dav().StatusLine2(), "Verarbeite Dateiliste");
}

TEST_F(WebDavTest, AListingLargerThanTheBoundIsRefused) {
  // The default bound is 256 << 20 = 268435456 bytes.
  EXPECT_EQ(Dav().maxListingBytes, 256LL << 20);
  for (int i = 1; i <= 30; ++i)
    PutOnDisk("kt" + std::to_string(i) + ".swf", "x");
  std::vector<std::string> output;
  ASSERT_EQ(Dav().ListDir(folder_, kListObjects, output), crOk) << Dav().GetLastText();
  EXPECT_EQ(output.size(), 30u);

  Dav().maxListingBytes = 1 << 20;
  output.clear();
  // The listing of 30 small files fits under 1 MiB.
  ASSERT_EQ(Dav().ListDir(folder_, kListObjects, output), crOk) << Dav().GetLastText();
  Dav().maxListingBytes = 2000;  // a few entries' worth
  output = {"schon da"};
  // Over 2000 bytes the listing is refused with crOther and kHttpAnswerTooLarge, and the message
  // names the bound.
  EXPECT_EQ(Dav().ListDir(folder_, kListObjects, output), crOther);
  EXPECT_EQ(Dav().GetLastCode(), kHttpAnswerTooLarge);
  EXPECT_EQ(
      Dav().GetLastText(),
      "Die Dateiliste des Servers ist zu groß (mehr als 2000 Bytes); sie wird nicht gelesen.");
  // The output is left exactly as it was before the call, with no partial entries.
  EXPECT_EQ(output, std::vector<std::string>{"schon da"});
  // The next request of the connection works again.
  Dav().maxListingBytes = kMaxWebDavListingBytes;
  // Restoring the bound shows the refusal leaves the connection usable.
  output.clear();
  EXPECT_EQ(Dav().ListDir(folder_, kListObjects, output), crOk) << Dav().GetLastText();
}

TEST_F(WebDavTest, StatusLinesAndOverrides) {
  std::vector<std::string> seen;
  Dav().SetProgressHandler(
      [&seen](const std::string& l1, const std::string& l2, float, float, std::int64_t) {
        if (seen.empty() || seen.back() != l1 + "|" + l2) seen.push_back(l1 + "|" + l2);
        return true;
      });
  const std::string local = tree_.Path("k.bin");
  WriteFileOfSize(local, 1536);
  Dav().SetStatusLine1("Sichere");
  Dav().SetStatusLine2("wird ersetzt");
  EXPECT_EQ(Dav().Upload(local, folder_ + "/kt1.swf", "brief.doc"), crOk);
  EXPECT_EQ(seen.front(), "Sichere|brief.doc  (1,50 KB)");
  seen.clear();
  EXPECT_EQ(Dav().Download(folder_ + "/kt1.swf", tree_.Path("z"), "brief.doc"), crOk);
  EXPECT_EQ(seen.front(), "Lade Datei herunter|brief.doc");
  seen.clear();
  EXPECT_EQ(Dav().Upload(local, folder_ + "/kt2.swf", ""), crOk);
  EXPECT_EQ(seen.front(), "Lade Datei hinauf|" + local + "  (1,50 KB)");
}

TEST_F(WebDavTest, LocalFileErrors) {
  const std::string missing = tree_.Path("fehlt.bin");
  // A missing local file gives crLocalFileError. The message quotes the name passed to Upload, and
  // nothing is created on the server.
  EXPECT_EQ(Dav().Upload(missing, folder_ + "/kt1.swf", "Brief"), crLocalFileError);
  EXPECT_EQ(Dav().GetLastText().rfind("Lokaler Dateifehler beim Upload der verschlüsselten "
                                      "Backupdatei von \"Brief\": ",
                                      0),
            0u);
  EXPECT_FALSE(std::filesystem::exists(OnDisk("kt1.swf")));
  PutOnDisk("kt1.swf", "x");
  // A target under a local folder that does not exist also gives crLocalFileError, with a shorter
  // message.
  EXPECT_EQ(Dav().Download(folder_ + "/kt1.swf", tree_.Path("kein/ordner/x"), ""),
            crLocalFileError);
  EXPECT_EQ(Dav().GetLastText().rfind("Lokaler Dateifehler: ", 0), 0u);
}

// A failing download must leave the old local file untouched and no other file in its folder. A
// successful one replaces the content and still leaves one entry.
TEST_F(WebDavTest, ADownloadReplacesTheLocalFileOnlyWhenItSucceeds) {
  const std::string local = tree_.WriteFile("ziel/kt1.swf", "die ältere Datei");
  // The server's error page never takes the file's place.
  EXPECT_EQ(Dav().Download(folder_ + "/fehlt.swf", local, ""), crNotFound);
  EXPECT_EQ(ReadWholeFile(local), "die ältere Datei");
  // Counts the entries of the target folder, so a leftover file next to the target would show.
  const auto entries = [this] {
    return std::distance(std::filesystem::directory_iterator(tree_.Path("ziel")),
                         std::filesystem::directory_iterator());
  };
  EXPECT_EQ(entries(), 1);

  PutOnDisk("kt1.swf", "der neue Inhalt");
  EXPECT_EQ(Dav().Download(folder_ + "/kt1.swf", local, ""), crOk);
  EXPECT_EQ(ReadWholeFile(local), "der neue Inhalt");
  EXPECT_EQ(entries(), 1);
}

// The test server's default quota answer gives 1024 KB total and 512 KB used.
TEST_F(WebDavTest, QuotaAnswers) {
  tQuota quota;
  Dav().GetQuota(quota);
  EXPECT_EQ(quota.error, "");
  EXPECT_EQ(quota.totalKb, 1024);
  EXPECT_EQ(quota.usedKb, 512);
  EXPECT_EQ(quota.fileLimit, 0x7FFFFFFF);

  // A folder whose quota answer is garbage.
  ASSERT_FALSE(Apache().quotaDir.empty()) << "the test server is too old: restart it";
  // The server answers the quota for a folder from a file named after it in quotaDir. A second
  // connection is based at the folder's URL to get that answer.
  const std::string answerFile = Apache().quotaDir + "/" + folder_ + ".txt";
  std::ofstream(answerFile) << "<html>Wartung</html>";
  chmod(answerFile.c_str(), 0644);
  tQuillbankConnectionWebDAV other(&host_);
  other.SetUserName(Apache().user);
  other.SetPassword(Apache().password);
  other.Connect(Apache().davUrl + folder_ + "/", false, false, false);
  tQuota garbage;
  other.GetQuota(garbage);
  EXPECT_EQ(garbage.error,
            "Syntaxfehler in der Antwort des Servers auf die Quotaanfrage: <html>Wartung</html>");

  // An answer longer than any quota answer is not read.
  std::ofstream(answerFile) << "1048576,524288,0,0" << std::string(5000, ' ');
  tQuota huge;
  other.GetQuota(huge);
  // Past 4096 bytes the answer is refused before it is parsed, with a different message from the
  // syntax error.
  EXPECT_EQ(huge.error,
            "Ungültige Antwort des Servers auf die Quotaanfrage: Die Antwort des Servers ist zu "
            "groß (mehr als 4096 Bytes).");
  std::filesystem::remove(answerFile);

  // No USERINFO at this address (405) and no quota properties either: the quota is unknown,
  // which is no error. A wrong password stays one.
  other.Connect(Apache().base + "/static/", false, false, false);
  tQuota unknown;
  other.GetQuota(unknown);
  EXPECT_EQ(unknown.error, "");
  EXPECT_FALSE(unknown.known);
  tQuota refused;
  other.Connect(Apache().davUrl, false, false, false);
  other.SetPassword("falsch");
  other.GetQuota(refused);
  EXPECT_EQ(refused.error,
            "Ungültige Antwort des Servers auf die Quotaanfrage: Zugriff verweigert - "
            "Benutzername oder Passwort falsch");
}

TEST_F(WebDavTest, TheLogGetsTheBeginningOfALongQuotaAnswer) {
  // The log is routed into the temporary tree, so its file can be read back.
  SetProgramDir(tree_.MakeFolder("data"));
  InstallProgramLog(tree_.Path("data"));
  const std::string answerFile = Apache().quotaDir + "/" + folder_ + ".txt";
  // The valid first line is followed by 3000 '#' and an escape sequence, which makes the answer 19
  // + 3000 + 4 = 3023 bytes.
  const std::string answer = "1048576,524288,0,0\n" + std::string(3000, '#') + "\x1b[2J";
  std::ofstream(answerFile) << answer;
  chmod(answerFile.c_str(), 0644);
  tQuillbankConnectionWebDAV other(&host_);
  other.SetUserName(Apache().user);
  other.SetPassword(Apache().password);
  other.Connect(Apache().davUrl + folder_ + "/", false, false, false);
  tQuota quota;
  other.GetQuota(quota);
  std::filesystem::remove(answerFile);
  // The log and program folder are reset before any expectation, so a failing ASSERT cannot leave
  // them set for later tests.
  InstallLog(nullptr);
  SetProgramDir("");
  EXPECT_EQ(quota.error, "");
  EXPECT_EQ(quota.totalKb, 1024);
  const std::string log = ReadWholeFile(tree_.Path("data/logfile.txt"));
  // The newline is logged as the text "\x0A". The answer is cut to kMaxLoggedAnswerBytes, which
  // are the 19 bytes of the first line plus '#' characters, so the escape sequence never reaches
  // the log. The full size, 3023, follows in parentheses, and the line ends in CRLF.
  const std::string expected = "Erfrage Quota beim Server. Antwort: 1048576,524288,0,0\\x0A" +
                               std::string(kMaxLoggedAnswerBytes - 19, '#') + "... (" +
                               std::to_string(answer.size()) + " Bytes)\r\n";
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(log.substr(log.size() - expected.size()), expected) << log;
}

// SaveAccount and LoadAccount must carry the base address, user, password, key check and backup
// folder over to another connection.
TEST_F(WebDavTest, AccountFileKeepsTheBaseAddress) {
  Dav().SetKeyCheck("ABCDEF0123456789ABCDEF0123456789");
  Dav().SetBackupDir("Quillbank/anna_pc");
  ASSERT_TRUE(Dav().SaveAccount(tree_.Path("quillbank.ftd")));
  tQuillbankConnectionWebDAV loaded(&host_);
  loaded.SetBackupDir("bleibt");
  ASSERT_TRUE(loaded.LoadAccount(tree_.Path("quillbank.ftd")));
  EXPECT_EQ(loaded.BaseUrl(), Apache().davUrl);
  EXPECT_EQ(loaded.GetUserName(), Apache().user);
  EXPECT_EQ(loaded.GetPassword(), Apache().password);
  EXPECT_EQ(loaded.GetKeyCheck(), "ABCDEF0123456789ABCDEF0123456789");
  EXPECT_EQ(loaded.GetBackupDir(), "Quillbank/anna_pc");
  // An empty backup folder in the file keeps the connection's.
  Dav().SetBackupDir("");
  // A file saved with an empty backup folder leaves the loading connection's folder unchanged.
  ASSERT_TRUE(Dav().SaveAccount(tree_.Path("leer.ftd")));
  ASSERT_TRUE(loaded.LoadAccount(tree_.Path("leer.ftd")));
  EXPECT_EQ(loaded.GetBackupDir(), "Quillbank/anna_pc");
  // A missing account file makes LoadAccount return false.
  EXPECT_FALSE(loaded.LoadAccount(tree_.Path("fehlt.ftd")));
}

// The peak memory of the process in kilobytes since the last reset.
long PeakKb() {
  // VmHWM in Linux's /proc/self/status is the peak resident set size in kB. std::stol skips the
  // leading spaces and stops at " kB". The function returns -1 when the line is absent.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void ResetPeak() {
  // Writing "5" to clear_refs resets the peak resident set size on Linux.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Compares the two files in 64 KiB chunks. The byte counts of each read must match, and only both
// streams reaching their end together counts as equal, so two empty files are equal too.
bool SameFiles(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 16), q(1 << 16);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
      return false;
  }
  return !x && !y;
}

TEST_F(WebDavTest, LargeUploadsAndDownloadsStream) {
  long growth[2] = {};
  // 20 MiB and 200 MiB: ten times the data for the memory comparison.
  const std::int64_t sizes[2] = {20LL << 20, 200LL << 20};
  for (int i = 0; i < 2; ++i) {
    const std::string local = tree_.Path("gross" + std::to_string(i));
    {
      // Not one value throughout, so a shifted piece would show.
      std::ofstream out(local, std::ios::binary);
      std::vector<char> piece(1 << 20);
      for (std::int64_t done = 0; done < sizes[i];
           done += static_cast<std::int64_t>(piece.size())) {
        for (size_t k = 0; k < piece.size(); k += 4096)
          piece[k] = static_cast<char>((done >> 20) + static_cast<std::int64_t>(k));
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      }
    }
    // The peak is reset right before the transfers, so only their growth is measured and not the
    // writing of the file.
    ResetPeak();
    const long before = PeakKb();
    ASSERT_EQ(Dav().Upload(local, folder_ + "/kt" + std::to_string(i) + ".swf", ""), crOk);
    const std::string back = tree_.Path("zurueck" + std::to_string(i));
    ASSERT_EQ(Dav().Download(folder_ + "/kt" + std::to_string(i) + ".swf", back, ""), crOk);
    growth[i] = PeakKb() - before;
    EXPECT_EQ(std::filesystem::file_size(OnDisk("kt" + std::to_string(i) + ".swf")),
              static_cast<std::uintmax_t>(sizes[i]));
    EXPECT_TRUE(SameFiles(local, back));
    // Each round removes its files, local and on the server, to free disk space before the next
    // one.
    std::filesystem::remove(local);
    std::filesystem::remove(back);
    std::filesystem::remove(OnDisk("kt" + std::to_string(i) + ".swf"));
  }
  std::printf("Spitzenzuwachs beim Hoch- und Herunterladen: 20 MB: %ld KB, 200 MB: %ld KB\n",
              growth[0], growth[1]);
  // Ten times the file, not ten times the memory.
  EXPECT_LT(growth[1], growth[0] + 16 * 1024) << growth[0] << " KB, " << growth[1] << " KB";
  EXPECT_LT(growth[1], 64 * 1024);
}

}  // namespace
}  // namespace qb
