// Backup runs and restores through the worker against real servers of both storage kinds:
// the FTP server of scripts/ftp_server.py (with the provider's quota command) and Apache with
// WebDAV. Every test has a server of its own, which it may kill in the middle of a transfer.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "support/real_store.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::RandomBytes;
using test::ReadWholeFile;

class RealServerFixture : public test::WorkerFixture {
 protected:
  void StartStore(const std::string& kind) {
    store_ = test::MakeRealStore(kind, Tree().MakeFolder("server-" + kind));
    std::string error;
    ASSERT_TRUE(store_->Start(error)) << error;
  }
  void TearDown() override {
    WorkerFixture::TearDown();
    store_.reset();
  }
  std::unique_ptr<tQuillbankConnection> MakeConnection() override {
    return store_->MakeConnection(&Host());
  }
  test::RealStore& Store() { return *store_; }
  std::string Remote(const std::string& name) const { return store_->RemoteFolder() + "/" + name; }

  // The objects in the backup folder on the server's disk.
  std::vector<std::string> Objects() const {
    std::vector<std::string> names;
    for (const tDirEntry& e : ListFolder(store_->Folder()))
      if (e.name.rfind("kt", 0) == 0 && e.name.ends_with(".swf")) names.push_back(e.name);
    std::sort(names.begin(), names.end());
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
    EXPECT_EQ(named, Objects());
    // The index on the server is the one the program has.
    EXPECT_EQ(ReadWholeFile(store_->Folder() + "/index.swf"),
              ReadWholeFile(AppFile(kIndexFileName)));
  }
  // Every file of `contents` restores, under another name, to its bytes.
  void ExpectEveryFileRestores(const std::map<std::string, std::string>& contents) {
    for (const auto& [path, content] : contents) {
      tVerFile& file = Roots().versions->FindOrCreateFile(path);
      ASSERT_EQ(file.Count(), 1) << path;
      const std::string restored = Tree().Path("zurueck/" + SplitPath(path).name);
      std::string error;
      EXPECT_EQ(Worker().RestoreFile(file, restored, error), 0) << error;
      EXPECT_EQ(ReadWholeFile(restored), content) << path;
    }
    Worker().EndRestore();
    EXPECT_TRUE(TempFiles().empty());
  }
  // Files of random bytes in "home", all under one rule.
  std::map<std::string, std::string> UserFiles(int count, size_t size) {
    std::map<std::string, std::string> contents;
    for (int i = 0; i < count; ++i) {
      const std::string name = "home/datei" + std::to_string(i) + ".bin";
      contents[Tree().Path(name)] = RandomBytes(size, 20 + static_cast<unsigned>(i));
      Tree().WriteFile(name, contents[Tree().Path(name)]);
    }
    RuleFor(Tree().Path("home") + "/*.*", 2);
    return contents;
  }
  long LinesWith(const std::string& part, size_t from = 0) const {
    const auto lines = LogLines();
    return std::count_if(lines.begin() + static_cast<long>(std::min(from, lines.size())),
                         lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  std::unique_ptr<test::RealStore> store_;
};

class RunEndToEndTest : public RealServerFixture,
                        public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    RealServerFixture::SetUp();
    StartStore(GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Kind, RunEndToEndTest, ::testing::Values("FTP", "WebDAV"),
                         [](const auto& param) { return param.param; });

TEST_P(RunEndToEndTest, StoresPrunesDeletesOrphansAndRestores) {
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
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: " + Remote("kt1.swf")));
  ExpectIndexAndServerAgree();

  // An orphan is deleted; an object removed behind the program's back is missed once (a
  // missing version does not count towards the five) and its file stored again.
  Store().PutFile("kt99.swf", "verwaist");
  DeleteFileAt(Store().Folder() + "/kt6.swf");
  Tree().WriteFile("home/neu.txt", "neu");
  RuleFor(Tree().Path("home/neu.txt"), 1);
  Worker().CollectJobs(true);
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: " + Remote("kt99.swf")));
  EXPECT_TRUE(entry().Version(4)->Missing);
  Worker().CollectJobs(true);
  Worker().CollectJobs(true);
  EXPECT_FALSE(entry().LatestVersion(2)->Missing);
  EXPECT_EQ(LinesWith("Vermisse Version der Datei " + file), 1);
  ExpectIndexAndServerAgree();

  // Restore in place after the loss, byte for byte.
  const std::string content = ReadWholeFile(file);
  DeleteFileAt(file);
  std::string error;
  EXPECT_EQ(Worker().RestoreFile(entry(), "*", error), 0) << error;
  Worker().EndRestore();
  EXPECT_EQ(ReadWholeFile(file), content);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_P(RunEndToEndTest, NoJobsButAChangedIndexUploadsItOnce) {
  Worker().IndexFileChanged = true;
  Worker().CollectJobs(true);
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_TRUE(PathExists(Store().Folder() + "/index.swf"));
  EXPECT_EQ(LinesWith("Indexdatei hochladen: ok"), 1);
  // Nothing changed since: the next run has nothing to do.
  Worker().CollectJobs(true);
  EXPECT_EQ(LinesWith("Indexdatei hochladen"), 1);
  EXPECT_EQ(Host().CallsStartingWith("MessageBox|Sicherung durchführen|Derzeit").size(), 1u);
}

TEST_P(RunEndToEndTest, QuotaOfTheServerAndAFileOverIt) {
  // FTP keeps 500 KB in reserve and counts it off the total; WebDAV keeps 10000 KB.
  const bool ftp = GetParam() == "FTP";
  std::string error;
  ASSERT_TRUE(Store().SetSpace(ftp ? 1000 : 10500, 200, error)) << error;
  ASSERT_TRUE(Worker().Connect(true, false, nullptr, false));
  EXPECT_EQ(Worker().QuotaTotalKb, ftp ? 500 : 10500);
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
                                  l.ends_with("Status: Out of Space");
                         }),
            lines.end());
  EXPECT_EQ(LinesWith("Indexdatei hochladen: ok"), 1);
  const long tries = LinesWith("Status: Out of Space");  // one in each pass

  // Again only the big file is due and does not fit: no file stored, so the index stays as
  // it is on the server, and the quota message is not shown again.
  Worker().CollectJobs(true);
  EXPECT_EQ(LinesWith("Status: Out of Space"), 2 * tries);
  EXPECT_EQ(LinesWith("Indexdatei hochladen"), 1);
  EXPECT_EQ(Host()
                .CallsStartingWith("MessageBox|Orvane Quillbank|Mindestens eine der zu sichernden")
                .size(),
            1u);
  ExpectIndexAndServerAgree();
}

TEST_P(RunEndToEndTest, AServerKilledMidUploadLosesNothing) {
  const auto contents = UserFiles(4, 2000000);
  int uploads = 0;
  Host().onProgress = [&](const std::string& call) {
    if (call.find("Lade Datei hinauf") != std::string::npos && ++uploads == 2) Store().Kill();
  };
  Worker().CollectJobs(true);
  Host().onProgress = nullptr;
  ASSERT_GE(uploads, 2) << "the server was not stopped during the run";
  EXPECT_EQ(Host().CallsStartingWith("MessageBox|Orvane Quillbank|Beim Übertragen").size(), 1u);
  EXPECT_TRUE(Worker().ReorganizePending);

  // The server comes back; the next run reorganises before it stores anything.
  std::string error;
  ASSERT_TRUE(Store().Start(error)) << error;
  const size_t before = LogLines().size();
  Worker().CollectJobs(true);
  EXPECT_FALSE(Worker().ReorganizePending);
  const auto lines = LogLines();
  const auto reorganised = std::find(lines.begin() + static_cast<long>(before), lines.end(),
                                     "Reorganisiere Server-Verzeichnis");
  const auto stored =
      std::find_if(lines.begin() + static_cast<long>(before), lines.end(),
                   [](const std::string& l) { return l.rfind("Sichere ", 0) == 0; });
  EXPECT_LT(reorganised, stored);
  Worker().CollectJobs(true);
  ExpectIndexAndServerAgree();
  ExpectEveryFileRestores(contents);
}

TEST_P(RunEndToEndTest, RestoresAFolderOverOneConnection) {
  Tree().WriteFile("home/Daten/a.txt", "Inhalt A");
  Tree().WriteFile("home/Daten/b.txt", "Inhalt B");
  Tree().WriteFile("home/Daten/c.txt", "Inhalt C");
  Tree().WriteFile("home/Daten/leer.txt", "");
  Tree().WriteFile("home/Daten/sub/d.txt", "Inhalt D");
  RuleFor(Tree().Path("home/Daten") + "/*/*.*", 2);
  Worker().CollectJobs(true);
  tVerDir& daten = *Roots().versions->FindOrCreateFile(Tree().Path("home/Daten/a.txt")).Dir();

  // Under another name: the missing folders are made, the empty file comes back empty.
  std::string error;
  const size_t before = LogLines().size();
  const std::string target = Tree().Path("zurueck/tief/Daten");
  EXPECT_EQ(Worker().RestoreDir(daten, target, error), 0) << error;
  Worker().EndRestore();
  EXPECT_EQ(LinesWith("Verbinde mit ", before), 1);
  EXPECT_EQ(ReadWholeFile(target + "/a.txt"), "Inhalt A");
  EXPECT_EQ(ReadWholeFile(target + "/leer.txt"), "");
  EXPECT_TRUE(PathExists(target + "/leer.txt"));
  EXPECT_EQ(ReadWholeFile(target + "/sub/d.txt"), "Inhalt D");

  // In place onto changed files: "&Nein" keeps the first, "&Alle überschreiben" holds for
  // the rest of the sequence.
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    Tree().WriteFile(std::string("home/Daten/") + name, "geändert");
  DeleteFileAt(Tree().Path("home/Daten/sub/d.txt"));
  Host().overwriteAnswers = {tOverwriteAnswer::No, tOverwriteAnswer::All};
  EXPECT_EQ(Worker().RestoreDir(daten, "*", error), 0) << error;
  Worker().EndRestore();
  EXPECT_EQ(Host().CallsStartingWith("AskForOverwrite").size(), 2u);
  int kept = 0;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    kept += ReadWholeFile(Tree().Path(std::string("home/Daten/") + name)) == "geändert";
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(ReadWholeFile(Tree().Path("home/Daten/sub/d.txt")), "Inhalt D");

  // An object removed behind the program's back ends the folder's restore with the
  // server's answer; once a run has marked it missing, the file is skipped on request.
  tVerFile& a = Roots().versions->FindOrCreateFile(Tree().Path("home/Daten/a.txt"));
  DeleteFileAt(Store().Folder() + "/kt" + std::to_string(a.Version(0)->Number) + ".swf");
  EXPECT_EQ(Worker().RestoreFile(a, Tree().Path("x.txt"), error), 4);
  EXPECT_TRUE(error.ends_with(": Auf dem Backup-Server fehlt die benötigte Sicherungsdatei."))
      << error;
  Worker().EndRestore();
  Worker().IndexFileChanged = true;
  Worker().RunJobs(false);
  tVerFile& missing = Roots().versions->FindOrCreateFile(Tree().Path("home/Daten/a.txt"));
  ASSERT_TRUE(missing.Version(0)->Missing);
  EXPECT_EQ(Worker().RestoreFile(missing, Tree().Path("x.txt"), error), 3);
  Host().messageBoxAnswers = {kIdIgnore};
  EXPECT_EQ(Worker().RestoreDir(*missing.Dir(), Tree().Path("ziel"), error), 0) << error;
  Worker().EndRestore();
  EXPECT_FALSE(PathExists(Tree().Path("ziel/a.txt")));
  EXPECT_EQ(ReadWholeFile(Tree().Path("ziel/b.txt")), "Inhalt B");
  EXPECT_TRUE(TempFiles().empty());
}

// ---- a stop by the user, then a normal run ----

// The stop comes with a quota display: the connect step shows the first; with a pending
// reorganisation the second ends it; then one comes before the first file, one before each
// upload and one at the end of the pass's reorganisation.
struct StopCase {
  std::string name;
  bool reorganizePending;
  int stopAtShowQuota;
  bool indexChangedAfter;
  int storedBeforeStop;
};

class StopEndToEndTest : public RealServerFixture,
                         public ::testing::WithParamInterface<std::tuple<std::string, StopCase>> {
 protected:
  void SetUp() override {
    RealServerFixture::SetUp();
    StartStore(std::get<0>(GetParam()));
  }
};

TEST_P(StopEndToEndTest, ThenANormalRunLosesNothing) {
  const StopCase& c = std::get<1>(GetParam());
  const auto contents = UserFiles(2, 300000);
  Worker().ReorganizePending = c.reorganizePending;
  Store().PutFile("kt50.swf", "verwaist");
  Host().stopAtShowQuota = c.stopAtShowQuota;
  Worker().CollectJobs(true);
  EXPECT_EQ(Worker().IndexFileChanged, c.indexChangedAfter);
  EXPECT_EQ(Roots().versions->LastNumber, c.storedBeforeStop);
  EXPECT_TRUE(Host().CallsStartingWith("MessageBox|Orvane Quillbank|Beim").empty());
  EXPECT_TRUE(TempFiles().empty());

  Host().stopAtShowQuota = 0;
  Worker().CollectJobs(true);
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_FALSE(Worker().ReorganizePending);
  ExpectIndexAndServerAgree();
  ExpectEveryFileRestores(contents);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopEndToEndTest,
    ::testing::Combine(
        ::testing::Values("FTP", "WebDAV"),
        ::testing::Values(StopCase{"AfterThePendingReorganisation", true, 2, true, 0},
                          StopCase{"BeforeTheFirstFile", false, 2, false, 0},
                          StopCase{"DuringTheSecondFile", false, 4, true, 1},
                          StopCase{"AfterThePassReorganisation", false, 5, true, 2})),
    [](const auto& param) {
      return std::get<0>(param.param) + "_" + std::get<1>(param.param).name;
    });

}  // namespace
}  // namespace qb
