// The update check against the project's Apache: the description file, the download of
// the installer, its start, and the values shared with the update manager.

#include "shell/core/update_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/file_system.h"
#include "platform/registry_file.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/update_http.h"
#include "support/fixture_http_server.h"
#include "support/http_servers.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::Apache;
using test::FixtureHttpServer;
using test::ReadWholeFile;
using test::TempTree;

// The description file is named after this id plus .upi, and the shared values live under
// UpdateRegistryKey of it.
constexpr const char* kProduct = "quillbank_webdav";
// Descriptions use kLocal plus or minus one to land on either side of the build comparison.
const std::int32_t kLocal = ProgramBuild();

// An internet layer without the library.
struct NoInternet : tUpdateHttp {
  // Reporting no library makes CheckForUpdate and DownloadUpdate return 101; Get fails the test if
  // it is reached.
  bool Available() override { return false; }
  std::int32_t Get(const std::string&, std::ostream&, const tUpdateProgress&) override {
    ADD_FAILURE() << "no request may be made";
    return 0;
  }
};

// A folder of its own below the Apache's static files, removed at the end.
class ServerFolder {
 public:
  // Creates a uniquely named folder under the www/static sibling of the DAV root and derives its
  // address from the server's base URL.
  ServerFolder() {
    const std::filesystem::path www =
        std::filesystem::path(Apache().davRoot).parent_path() / "www" / "static";
    std::string pattern = (www / "update-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place and creates the folder with mode 0700; the chmod opens it
    // so the server can list and read it.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no folder below " + www.string());
    chmod(pattern.c_str(), 0755);
    folder_ = pattern;
    url_ = Apache().base + "/static/" + std::filesystem::path(folder_).filename().string() + "/";
  }
  ~ServerFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void Write(const std::string& name, const std::string& content) {
    // Replacing the file atomically keeps the server from serving a half-written file; 0644 lets
    // it read the file.
    ASSERT_TRUE(ReplaceFileAtomically(folder_ + "/" + name, content));
    chmod((folder_ + "/" + name).c_str(), 0644);
  }
  // The folder's address, with a trailing "/".
  const std::string& Url() const { return url_; }

 private:
  std::string folder_;
  std::string url_;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  // Points the settings at a registry file inside the temporary tree, so each test's shared values
  // start empty; TearDown clears both settings so later tests do not see this tree.
  void SetUp() override {
    registry_ = tree_.Path("registry.reg");
    Settings().SetRegistryFile(registry_);
    SetProgramDir(tree_.Path("daten"));
  }
  void TearDown() override {
    SetProgramDir("");
    Settings().SetRegistryFile("");
  }

  std::string Key() const { return RegKeyPath(tRegHive::CurrentUser, UpdateRegistryKey(kProduct)); }
  // A shared value; "<none>" when it is missing.
  std::string Shared(const char* name) const {
    // The file is read anew on each call, so values just written by the code under test are seen.
    const tRegistry registry = tRegistryFile(registry_).Read();
    const tRegValue* value = registry.FindValue(Key(), name);
    if (!value) return "<none>";
    EXPECT_EQ(value->type, tRegType::String) << name;
    return value->text;
  }
  void SetShared(const char* name, const std::string& text) {
    ASSERT_TRUE(tRegistryFile(registry_).SetValue(Key(), tRegValue::String(name, text)));
  }
  // Deleting the registry file clears every shared value at once, including a pending Status.
  void ClearShared() { std::filesystem::remove(registry_); }

  std::int32_t Check(const std::string& base, const std::string& versionFile = "") {
    return CheckForUpdate(kProduct, base, versionFile, nullptr, http_);
  }

  TempTree tree_;
  std::string registry_;
  // Built after tree_ and removed with the fixture, so every test gets an empty folder on the
  // server.
  ServerFolder server_;
  tWinInetUpdateHttp http_;
};

// 4 means a newer build, 5 a newer build with forceupdate exactly 1, and 3 no update. CRLF, spaces
// and key case do not matter, while an equal build, an overflowing number, HTML or binary data
// give 3.
TEST_F(UpdateCheckTest, DescriptionDecidesTheCode) {
  const std::string newer = std::to_string(kLocal + 1);
  struct Case {
    std::string description;
    std::int32_t code;
    std::string remoteFile;
  } cases[] = {
      {"build=" + newer + "\r\nupdatefile=Setup.sh\r\n", 4, "Setup.sh"},
      {"updatefile=setup.sh\nforceupdate=1\nbuild=" + newer + "\n", 5, "setup.sh"},
      {"build=" + newer + "\nforceupdate=2\n", 4, ""},
      {"build=" + newer + "\nforceupdate=ja\n", 4, ""},
      {" BUILD = " + newer + " \n ForceUpdate = 1 \n", 5, ""},
      {"build=" + std::to_string(kLocal) + "\nforceupdate=1\nupdatefile=a.sh\n", 3, "a.sh"},
      {"build=" + std::to_string(kLocal - 1) + "\n", 3, ""},
      {"<html><body>Wartung</body></html>", 3, ""},
      {"build=99999999999999999999999\n", 3, ""},
      {std::string("build=\0\xff\xfe=", 10) + "\n\n==\n", 3, ""},
  };
  for (const Case& c : cases) {
    // Without this, a Status of 4 or 5 left by the previous case would be returned without a new
    // request.
    ClearShared();
    server_.Write("quillbank_webdav.upi", c.description);
    EXPECT_EQ(Check(server_.Url()), c.code) << c.description;
    EXPECT_EQ(Shared("Status"), std::to_string(c.code)) << c.description;
    // RemoteFile is stored as written even when the code is 3, as with a.sh.
    EXPECT_EQ(Shared("RemoteFile"), c.remoteFile) << c.description;
    EXPECT_EQ(Shared("ExePath"), std::filesystem::read_symlink("/proc/self/exe").string());
  }
}

// The remote build is 20: a local build of 20 gives 3 and 19 gives 4. A version file without a
// build line, or a missing one, also gives 4, so the local build then counts as below 20.
TEST_F(UpdateCheckTest, VersionFileGivesTheLocalBuild) {
  server_.Write("quillbank_webdav.upi", "build=20\n");
  const std::string versionFile = tree_.WriteFile("version.txt", "major=1\r\nbuild=20\r\n");
  EXPECT_EQ(Check(server_.Url(), versionFile), 3);
  tree_.WriteFile("version.txt", "build=19\n");
  ClearShared();
  EXPECT_EQ(Check(server_.Url(), versionFile), 4);
  ClearShared();
  tree_.WriteFile("version.txt", "kein build hier");
  EXPECT_EQ(Check(server_.Url(), versionFile), 4);  // 0
  ClearShared();
  EXPECT_EQ(Check(server_.Url(), tree_.Path("fehlt.txt")), 4);  // 0
}

TEST_F(UpdateCheckTest, PendingStatusIsReturnedWithoutARequest) {
  FixtureHttpServer fixture([](const FixtureHttpServer::Request&) {
    return FixtureHttpServer::Answer(200, "build=99999\n");
  });
  // Statuses 4, 5 and 6 are answered from the registry: nothing is fetched, Status is kept and
  // RemoteFile is not written.
  for (const char* pending : {"4", "5", "6"}) {
    SetShared("Status", pending);
    EXPECT_EQ(Check(fixture.Url("/")), std::stoi(pending));
    EXPECT_EQ(Shared("Status"), pending);
    EXPECT_EQ(Shared("RemoteFile"), "<none>");
  }
  EXPECT_TRUE(fixture.Requests().empty());
  // Other values: a new request.
  SetShared("Status", "3");
  // Status 3 is not pending, so one request goes out for the lowercase .upi name with a no-cache
  // header; the fixture's build 99999 gives 4.
  EXPECT_EQ(Check(fixture.Url("/")), 4);
  ASSERT_EQ(fixture.Requests().size(), 1u);
  EXPECT_EQ(fixture.Requests()[0].target, "/quillbank_webdav.upi");
  EXPECT_EQ(fixture.Requests()[0].Header("Cache-Control"), "no-cache");
}

// The TestServer value takes the place of the given base, whose port 1 is not reachable; the file
// is still found, so the missing trailing slash is supplied.
TEST_F(UpdateCheckTest, TestServerWithoutTrailingSlashReplacesTheBase) {
  server_.Write("quillbank_webdav.upi", "build=" + std::to_string(kLocal + 1) + "\n");
  std::string testServer = server_.Url();
  testServer.pop_back();
  SetShared("TestServer", testServer);
  EXPECT_EQ(Check("http://127.0.0.1:1/nirgends/"), 4);
  // The product is asked for in lower case.
  EXPECT_EQ(CheckForUpdate("QUILLBANK_WEBDAV", "http://127.0.0.1:1/", "", nullptr, http_), 4);
}

// A missing description yields the HTTP status 404, stored as Status, and UpdateCodeText gives
// only the number for it; an empty body gives 102.
TEST_F(UpdateCheckTest, FailedRequestsGiveTheirStatusOrTheirCode) {
  EXPECT_EQ(Check(server_.Url()), 404);  // no description file
  EXPECT_EQ(Shared("Status"), "404");
  EXPECT_EQ(UpdateCodeText(404), "404");

  server_.Write("quillbank_webdav.upi", "");
  EXPECT_EQ(Check(server_.Url()), 102);
  EXPECT_EQ(Shared("Status"), "102");

  NoInternet none;
  ClearShared();
  // With no library, both calls return 101 and write no Status, which is why the registry was
  // cleared first.
  EXPECT_EQ(CheckForUpdate(kProduct, server_.Url(), "", nullptr, none), 101);
  EXPECT_EQ(DownloadUpdate(kProduct, server_.Url(), nullptr, none), 101);
  EXPECT_EQ(Shared("Status"), "<none>");
}

TEST_F(UpdateCheckTest, CancelledRequestGivesCode1) {
  FixtureHttpServer fixture(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Stall(); });
  int calls = 0;
  // The callback gets fractions in [0, 1] and cancels by returning false: calls 1 and 2 return
  // true and call 3 returns false, so the stalled request ends with code 1.
  const auto cancel = [&calls](double fraction) {
    EXPECT_GE(fraction, 0.0);
    EXPECT_LE(fraction, 1.0);
    return ++calls < 3;
  };
  EXPECT_EQ(CheckForUpdate(kProduct, fixture.Url("/"), "", cancel, http_), 1);
  EXPECT_GE(calls, 3);
  EXPECT_EQ(Shared("Status"), "1");
}

TEST_F(UpdateCheckTest, DownloadStoresTheInstallerAndStartInstallerRunsIt) {
  const std::string marker = tree_.Path("installer-lief.txt");
  const std::string script = "#!/bin/sh\necho \"$@\" > '" + marker + "'\n";
  // The server file is lowercase while updatefile says Setup.SH; the download still finds it, and
  // RemoteFile keeps the spelling as written.
  server_.Write("setup.sh", script);
  server_.Write("quillbank_webdav.upi",
                "build=" + std::to_string(kLocal + 1) + "\nupdatefile=Setup.SH\n");
  ASSERT_EQ(Check(server_.Url()), 4);
  ASSERT_EQ(Shared("RemoteFile"), "Setup.SH");

  int calls = 0;
  EXPECT_EQ(DownloadUpdate(
                kProduct, server_.Url(),
                [&calls](double) {
                  ++calls;
                  return true;
                },
                http_),
            6);
  EXPECT_EQ(Shared("Status"), "6");
  const std::string local = Shared("LocalFile");
  // TempDir is escaped for regex metacharacters, then the name must be ~update, four uppercase hex
  // digits and .exe.
  EXPECT_TRUE(std::regex_match(
      local,
      std::regex(std::regex_replace(TempDir(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                 "/~update[0-9A-F]{4}\\.exe")))
      << local;
  EXPECT_EQ(ReadWholeFile(local), script);

  // The pending download is what the next check returns.
  EXPECT_EQ(Check(server_.Url()), 6);

  // A silent start passes /s to the installer, and the second flag writes NoExitMsg True. The loop
  // waits up to 500 times 10 ms for the started script to write its marker.
  EXPECT_EQ(StartInstaller(kProduct, true, true), 7);
  EXPECT_EQ(Shared("Status"), "7");
  EXPECT_EQ(Shared("NoExitMsg"), "True");
  for (int i = 0; i < 500 && ReadWholeFile(marker).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadWholeFile(marker), "/s\n");

  // Not silent, no exit-message flag: no argument, the flag stays as it was.
  ASSERT_TRUE(ReplaceFileAtomically(marker, ""));
  SetShared("NoExitMsg", "False");
  EXPECT_EQ(StartInstaller(kProduct, false, false), 7);
  for (int i = 0; i < 500 && ReadWholeFile(marker).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadWholeFile(marker), "\n");
  EXPECT_EQ(Shared("NoExitMsg"), "False");
}

TEST_F(UpdateCheckTest, DownloadFailuresLeaveNoFile) {
  // Counts temp entries whose names start with ~update; rfind at position 0 is a prefix test.
  const auto tempFiles = [] {
    int count = 0;
    for (const tDirEntry& entry : ListFolder(TempDir()))
      if (entry.name.rfind("~update", 0) == 0) ++count;
    return count;
  };
  // An absent or empty RemoteFile gives 2 before any download. A missing server file gives 404 and
  // an empty one 102, and neither leaves LocalFile or a ~update file behind.
  EXPECT_EQ(DownloadUpdate(kProduct, server_.Url(), nullptr, http_), 2);  // no RemoteFile
  EXPECT_EQ(Shared("Status"), "2");
  SetShared("RemoteFile", "");
  EXPECT_EQ(DownloadUpdate(kProduct, server_.Url(), nullptr, http_), 2);

  SetShared("RemoteFile", "fehlt.sh");
  EXPECT_EQ(DownloadUpdate(kProduct, server_.Url(), nullptr, http_), 404);
  EXPECT_EQ(Shared("Status"), "404");
  server_.Write("leer.sh", "");
  SetShared("RemoteFile", "leer.sh");
  EXPECT_EQ(DownloadUpdate(kProduct, server_.Url(), nullptr, http_), 102);
  EXPECT_EQ(Shared("Status"), "102");
  EXPECT_EQ(Shared("LocalFile"), "<none>");
  EXPECT_EQ(tempFiles(), 0);
}

TEST_F(UpdateCheckTest, StartInstallerNeedsAnExistingProgram) {
  // The codes are 2 for no LocalFile, 107 for a path that does not exist and 108 for a file
  // without execute permission. On 107, NoExitMsg is not written although the flag is set.
  EXPECT_EQ(StartInstaller(kProduct, false, false), 2);  // no LocalFile
  EXPECT_EQ(Shared("Status"), "2");
  SetShared("LocalFile", tree_.Path("fehlt.exe"));
  EXPECT_EQ(StartInstaller(kProduct, false, true), 107);
  EXPECT_EQ(Shared("Status"), "107");
  EXPECT_EQ(Shared("NoExitMsg"), "<none>");
  // A file that cannot be run (not executable).
  const std::string plain = tree_.WriteFile("kein-programm.exe", "#!/bin/sh\nexit 0\n");
  chmod(plain.c_str(), 0600);
  SetShared("LocalFile", plain);
  EXPECT_EQ(StartInstaller(kProduct, false, false), 108);
  EXPECT_EQ(Shared("Status"), "108");
  EXPECT_EQ(UpdateCodeText(108), "108");
}

TEST_F(UpdateCheckTest, TheInstallerDoesNotInheritTheSecrets) {
  const std::string marker = tree_.Path("umgebung.txt");
  // env writes to a .tmp file and mv renames it, so the existence check below never reads a
  // half-written list.
  const std::string installer =
      tree_.WriteFile("setup.exe", "#!/bin/sh\nenv > '" + marker + ".tmp' && mv '" + marker +
                                       ".tmp' '" + marker + "'\n");
  chmod(installer.c_str(), 0700);
  SetShared("LocalFile", installer);
  // The variables exist only around StartInstaller and are removed right after, so later tests do
  // not see them.
  setenv("QUILLBANK_PASSWORT", "geheim", 1);
  setenv("QUILLBANK_SCHLUESSELWORT", "Geheimnis 2026", 1);
  setenv("QUILLBANK_ANDERES", "bleibt", 1);
  const std::int32_t code = StartInstaller(kProduct, false, false);
  unsetenv("QUILLBANK_PASSWORT");
  unsetenv("QUILLBANK_SCHLUESSELWORT");
  unsetenv("QUILLBANK_ANDERES");
  ASSERT_EQ(code, 7);
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string environment = ReadWholeFile(marker);
  EXPECT_NE(environment.find("QUILLBANK_ANDERES=bleibt\n"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("QUILLBANK_PASSWORT"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("QUILLBANK_SCHLUESSELWORT"), std::string::npos) << environment;
}

// Codes with a text give a sentence, and others such as 12029 give the number itself. The product
// id is quillbank_webdav for true and quillbank_ftp for false.
TEST(UpdateCodes, TextsAndProduct) {
  EXPECT_EQ(UpdateCodeText(3), "Es liegt kein Update vor.");
  EXPECT_EQ(UpdateCodeText(101), "Es ist keine Wininet.dll vorhanden!");
  EXPECT_EQ(UpdateCodeText(12029), "12029");
  EXPECT_EQ(UpdateProductId(true), "quillbank_webdav");
  EXPECT_EQ(UpdateProductId(false), "quillbank_ftp");
  EXPECT_EQ(UpdateRegistryKey("quillbank_ftp"), "software\\Tarnwick\\update\\quillbank_ftp");
  EXPECT_EQ(ProgramBuild(), QUILLBANK_VERSION_BUILD);
}

}  // namespace
}  // namespace qb
