// Backup runs end to end through the worker, over a connection to a local "server" folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/log.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::RandomBytes;
using test::ReadWholeFile;
using test::WorkerFixture;

class BackupRunTest : public WorkerFixture {
 protected:
  int IndexUploads() {
    return static_cast<int>(Server().CallsStartingWith("Upload|backup\\index.swf").size());
  }
  std::vector<std::string> ServerObjects() {
    std::vector<std::string> names;
    for (const tDirEntry& e : ListFolder(Tree().Path("server/backup")))
      names.push_back(e.name);
    return names;
  }
  // Backs up everything now, as the user's command does.
  void BackUpNow() { Worker().CollectJobs(true); }
};

TEST_F(BackupRunTest, StoresTheDueFilesAndUploadsTheIndex) {
  Tree().WriteFile("home/a.txt", "A");
  Tree().WriteFile("home/sub/b.txt", "BB");
  RuleFor(Tree().Path("home") + "/*/*.txt", 2);
  BackUpNow();
  EXPECT_EQ(Worker().Count(), 0);
  EXPECT_EQ(Roots().versions->LastNumber, 2);
  EXPECT_EQ(ServerObjects(), (std::vector<std::string>{"index.swf", "kt1.swf", "kt2.swf"}));
  EXPECT_EQ(IndexUploads(), 1);
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_TRUE(Logged("Trenne Verbindung mit Server"));
  EXPECT_EQ(Worker().VersionCount, 2);
  EXPECT_TRUE(TempFiles().empty());
  // Nothing is due right after: the user is told so.
  BackUpNow();
  EXPECT_EQ(Host()
                .CallsStartingWith("MessageBox|Sicherung durchführen|Derzeit gibt es keine "
                                   "Dateien, die gesichert werden müssen.")
                .size(),
            1u);
  EXPECT_EQ(Server().connects, 1);
}

TEST_F(BackupRunTest, NoJobsButAChangedIndexUploadsItOnce) {
  Worker().IndexFileChanged = true;
  BackUpNow();
  EXPECT_EQ(Server().connects, 1);
  EXPECT_EQ(IndexUploads(), 1);
  EXPECT_FALSE(Worker().IndexFileChanged);
}

TEST_F(BackupRunTest, OfflineScheduledRunDoesNothingUnlessOverdue) {
  setenv("QUILLBANK_ONLINE", "0", 1);
  Tree().WriteFile("home/a.txt");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  Worker().CollectJobs(false);
  EXPECT_EQ(Server().connects, 0);
  EXPECT_TRUE(Host().CallsStartingWith("AskForConnect").empty());
  EXPECT_TRUE(Host().CallsStartingWith("MessageBox").empty());
}

struct OnlineCase {
  std::string name;
  tOnlineAnswer answer;
  bool connects;
  bool neverAskAgain;
};

class OverdueOfflineTest : public BackupRunTest,
                           public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(OverdueOfflineTest, AsksForAnInternetConnection) {
  setenv("QUILLBANK_ONLINE", "0", 1);
  Tree().WriteFile("home/a.txt");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  Worker().Clock = [] { return NowDateTime() + 30; };  // the file is a month overdue
  Host().onlineAnswers.push_back(GetParam().answer);
  Host().messageBoxAnswers.push_back(kIdYes);  // the connect step's question
  Worker().CollectJobs(false);
  EXPECT_EQ(Host()
                .CallsStartingWith("AskForConnect|Orvane Quillbank|Die Sicherung von Dateien "
                                   "ist überfällig.")
                .size(),
            1u);
  EXPECT_EQ(Server().connects, GetParam().connects ? 1 : 0);
  EXPECT_EQ(Worker().NoOnlineQuestion, GetParam().neverAskAgain);
  // Once declined for good, the question does not come again until the window is shown.
  if (GetParam().neverAskAgain) {
    Worker().CollectJobs(false);
    EXPECT_EQ(Host().CallsStartingWith("AskForConnect").size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverdueOfflineTest,
    ::testing::Values(OnlineCase{"Ok", tOnlineAnswer::Ok, true, false},
                      OnlineCase{"Cancel", tOnlineAnswer::Cancel, false, false},
                      OnlineCase{"NeverAsk", tOnlineAnswer::NeverAsk, false, true}),
    [](const auto& param) { return param.param.name; });

TEST_F(BackupRunTest, SixthDailyVersionPrunesTheOldestAndDeletesItsObject) {
  WriteSetting(kDateiversionen, 5);
  Roots().CreateFresh();
  const std::string file = Tree().WriteFile("home/a.txt", "0");
  RuleFor(file, 2);
  double now = NowDateTime();
  Worker().Clock = [&now] { return now; };
  for (int i = 1; i <= 6; ++i) {
    Tree().WriteFile("home/a.txt", std::string(static_cast<size_t>(i), 'x'));
    BackUpNow();
    now += 1.0;  // one day later
  }
  const tVerFile& entry = Roots().versions->FindOrCreateFile(file);
  ASSERT_EQ(entry.Count(), 5);
  EXPECT_EQ(entry.Version(0)->Number, 2);
  EXPECT_FALSE(PathExists(Tree().Path("server/backup/kt1.swf")));
  EXPECT_TRUE(PathExists(Tree().Path("server/backup/kt6.swf")));
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: backup/kt1.swf"));
}

TEST_F(BackupRunTest, ARunStartsALogThatGrewTooLargeAnew) {
  Worker();
  // The program has been running for months: its log passed the maximum meanwhile.
  const std::string log = Tree().Path("data/logfile.txt");
  std::filesystem::resize_file(log, kProgramLogMaxSize + 1);
  const std::string file = Tree().WriteFile("home/a.txt", "A");
  RuleFor(file, 2);
  BackUpNow();
  EXPECT_EQ(std::filesystem::file_size(log + ".bak"),
            static_cast<std::uintmax_t>(kProgramLogMaxSize + 1));
  EXPECT_LT(std::filesystem::file_size(log), 10000u);
  EXPECT_TRUE(Logged("Trenne Verbindung mit Server"));
}

// A hand-edited "Dateiversionen" outside 1..20 counts as the default 5: it never makes the
// run delete the stored versions.
class VersionsSettingTest : public BackupRunTest,
                            public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(VersionsSettingTest, OutsideTheRangeKeepsFiveVersions) {
  RegWriteInteger("Dateiversionen", static_cast<std::int32_t>(GetParam()));
  Roots().CreateFresh();
  EXPECT_EQ(Roots().rules->MaxVersions(), 5);
  const std::string file = Tree().WriteFile("home/a.txt", "0");
  RuleFor(file, 2);
  double now = NowDateTime();
  Worker().Clock = [&now] { return now; };
  for (int i = 1; i <= 6; ++i) {
    Tree().WriteFile("home/a.txt", std::string(static_cast<size_t>(i), 'x'));
    BackUpNow();
    now += 1.0;
  }
  const tVerFile& entry = Roots().versions->FindOrCreateFile(file);
  ASSERT_EQ(entry.Count(), 5);
  EXPECT_EQ(entry.Version(0)->Number, 2);
  EXPECT_TRUE(PathExists(Tree().Path("server/backup/kt6.swf")));
}

INSTANTIATE_TEST_SUITE_P(Table, VersionsSettingTest, ::testing::Values(0u, 0xFFFFFFFFu, 21u));

TEST_F(BackupRunTest, OrphanObjectsAreDeletedAndMissingOnesMarked) {
  Tree().WriteFile("home/a.txt", "A");
  RuleFor(Tree().Path("home") + "/*.*", 1);
  BackUpNow();
  // An object that no version names, and a version whose object vanished.
  Tree().WriteFile("server/backup/kt7.swf", "verwaist");
  DeleteFileAt(Tree().Path("server/backup/kt1.swf"));
  Tree().WriteFile("home/b.txt", "B");
  BackUpNow();
  EXPECT_FALSE(PathExists(Tree().Path("server/backup/kt7.swf")));
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: backup/kt7.swf"));
  const tVerFile& a = Roots().versions->FindOrCreateFile(Tree().Path("home/a.txt"));
  ASSERT_EQ(a.Count(), 1);
  EXPECT_TRUE(a.Version(0)->Missing);
  const auto lines = LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.rfind("Vermisse Version der Datei ", 0) == 0 &&
                                   l.find("(backup/kt1.swf)") != std::string::npos;
                          }),
            1);
  // The missing version no longer counts: the file is stored again at the next run, and the
  // missing object is not reported again though that run read the index anew.
  BackUpNow();
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/a.txt")).Count(), 2);
  Worker().IndexFileChanged = true;  // a run that compares with the server again
  BackUpNow();
  const auto later = LogLines();
  EXPECT_EQ(std::count_if(later.begin(), later.end(),
                          [](const std::string& l) {
                            return l.rfind("Vermisse Version der Datei ", 0) == 0;
                          }),
            1);
}

TEST_F(BackupRunTest, DeletedVersionsLeaveTheServerWithTheNextRunThatStoresFiles) {
  Tree().WriteFile("home/a.txt", "A");
  Tree().WriteFile("home/b.txt", "B");
  RuleFor(Tree().Path("home") + "/*.txt", 2);
  BackUpNow();
  // The user deletes a.txt, then its version in the restore view.
  tVerFile& a = Roots().versions->FindOrCreateFile(Tree().Path("home/a.txt"));
  const std::string object = "kt" + std::to_string(a.Version(0)->Number) + ".swf";
  DeleteFileAt(Tree().Path("home/a.txt"));
  a.DeleteVersion(a.Version(0));
  EXPECT_EQ(Worker().CountVersions(), 1);
  EXPECT_FALSE(Worker().IndexFileChanged);
  // Nothing is due: nothing happens on the server yet.
  BackUpNow();
  EXPECT_TRUE(PathExists(Tree().Path("server/backup/" + object)));
  // The next run that stores a file removes the object and uploads the index.
  Tree().WriteFile("home/c.txt", "C");
  BackUpNow();
  EXPECT_FALSE(PathExists(Tree().Path("server/backup/" + object)));
  EXPECT_TRUE(Logged("Lösche auf dem Backup-Server: backup/" + object));
  EXPECT_EQ(IndexUploads(), 2);
  EXPECT_EQ(Worker().VersionCount, 2);
}

struct QuotaCase {
  bool webDav;
  std::int32_t totalKb, usedKb;
  std::int32_t quotaTotal, quotaFree;
};

class RefreshQuotaTest : public BackupRunTest, public ::testing::WithParamInterface<QuotaCase> {};

TEST_P(RefreshQuotaTest, KeepsItsReserve) {
  tWorker& worker = Worker();
  Server().webDav = GetParam().webDav;
  Server().totalKb = GetParam().totalKb;
  Server().fixedUsedKb = GetParam().usedKb;
  Server().fileLimit = 1000;
  Server().fixedFilesUsed = 100;
  std::string error;
  worker.RefreshQuota(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(worker.QuotaTotalKb, GetParam().quotaTotal);
  EXPECT_EQ(worker.QuotaFreeKb, GetParam().quotaFree);
  EXPECT_EQ(worker.FilesFree, 895);
  EXPECT_EQ(worker.FilesTotal, 995);
}

INSTANTIATE_TEST_SUITE_P(Table, RefreshQuotaTest,
                         ::testing::Values(QuotaCase{false, 1000, 200, 500, 300},
                                           QuotaCase{true, 1000, 200, 1000, 0},
                                           QuotaCase{true, 50000, 200, 50000, 39800}));

TEST_F(BackupRunTest, AFileOverTheQuotaStaysQueuedWhileOthersAreStored) {
  Server().totalKb = 10000 + 40;  // WebDAV keeps 10000 KB in reserve: 40 KB usable
  Server().fixedUsedKb = 0;
  Tree().WriteFile("home/gross.bin", RandomBytes(60 * 1024));
  Tree().WriteFile("home/klein.txt", "klein");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  BackUpNow();
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/klein.txt")).Count(), 1);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/gross.bin")).Count(), 0);
  EXPECT_TRUE(Logged("Sichere " + Tree().Path("home/gross.bin") + " wg. Regel \"Regel " +
                     Tree().Path("home") + "/*.*\" FileID=2 Status: Out of Space"));
  EXPECT_EQ(Host()
                .CallsStartingWith("MessageBox|Orvane Quillbank|Mindestens eine der zu "
                                   "sichernden Dateien ist größer")
                .size(),
            1u);
  EXPECT_TRUE(Worker().QuotaWarned);
}

TEST_F(BackupRunTest, WithoutAQuotaNothingIsChargedOrRefused) {
  // An ordinary server tells no quota: the figures from before mean nothing, and the server
  // itself is the only one that may refuse a file.
  Server().quotaUnknown = true;
  Worker().QuotaFreeKb = 0;
  Worker().FilesFree = 0;
  Tree().WriteFile("home/gross.bin", RandomBytes(60 * 1024));
  Tree().WriteFile("home/klein.txt", "klein");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  BackUpNow();
  EXPECT_EQ(Worker().LastRun, tRunOutcome::Completed);
  EXPECT_FALSE(Worker().QuotaKnown);
  EXPECT_EQ(Worker().QuotaFreeKb, 0);
  EXPECT_EQ(Worker().FilesFree, 0);
  EXPECT_EQ(ServerObjects().size(), 3u);  // two objects and the index
  // The display says "unknown" (a total below 0) with what the set takes.
  const auto shown = Host().CallsStartingWith("ShowQuota|");
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown.back().ends_with("|" + std::to_string(Worker().StoredBytes()) + "|-1"))
      << shown.back();
  EXPECT_GT(Worker().StoredBytes(), 60 * 1024);
}

TEST_F(BackupRunTest, ATechnicalErrorEndsTheRunAndTheNextOneReorganisesFirst) {
  Tree().WriteFile("home/a.txt", "A");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  Server().uploadFailures.push_back({.atCall = 1, .text = "Verbindung abgebrochen"});
  BackUpNow();
  EXPECT_TRUE(Worker().ReorganizePending);
  const auto boxes = Host().CallsStartingWith("MessageBox|Orvane Quillbank|Beim Übertragen");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("(Verbindung abgebrochen)"), std::string::npos);
  BackUpNow();
  EXPECT_FALSE(Worker().ReorganizePending);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/a.txt")).Count(), 1);
}

TEST_F(BackupRunTest, TrafficWarningAtNinetyPercentOnce) {
  Tree().WriteFile("home/a.txt", "A");
  RuleFor(Tree().Path("home") + "/*.*", 1);
  Server().trafficLimitKb = 1000;
  Server().trafficUsedKb = 905;
  BackUpNow();
  const std::string warning =
      "MessageBox|Orvane Quillbank|Warnung: Die Trafficgrenze Ihres Orvane Stowhall Accounts "
      "für diesen Monat ist fast erreicht (zu 90 Prozent).";
  auto warnings = [&] {
    const auto boxes = Host().CallsStartingWith("MessageBox|Orvane Quillbank|Warnung");
    return std::count_if(boxes.begin(), boxes.end(),
                         [&](const std::string& b) { return b.rfind(warning, 0) == 0; });
  };
  EXPECT_EQ(warnings(), 1);
  Tree().WriteFile("home/a.txt", "AA");
  BackUpNow();
  EXPECT_EQ(warnings(), 1);
}

// A stop between the steps of a run: what it leaves for the next run, and the next run then
// completes the backup with nothing lost. The stop comes with a quota display: the connect
// step shows the first; with a pending reorganisation the second ends that reorganisation;
// then one comes before the first file, one before each upload and one at the end of the
// pass's reorganisation.
struct StopCase {
  std::string name;
  bool reorganizePending;
  bool indexChanged;
  int files;
  int stopAtShowQuota;
  bool indexChangedAfter;
  int storedBeforeStop;
};

class StopCheckPointTest : public BackupRunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopCheckPointTest, LeavesTheIndexFlagAndTheNextRunCompletes) {
  const StopCase& c = GetParam();
  for (int i = 0; i < c.files; ++i)
    Tree().WriteFile("home/datei" + std::to_string(i) + ".txt", "Inhalt " + std::to_string(i));
  RuleFor(Tree().Path("home") + "/*.*", 2);
  Worker().ReorganizePending = c.reorganizePending;
  Worker().IndexFileChanged = c.indexChanged;
  Host().stopAtShowQuota = c.stopAtShowQuota;
  BackUpNow();
  EXPECT_EQ(Worker().IndexFileChanged, c.indexChangedAfter);
  EXPECT_EQ(Roots().versions->LastNumber, c.storedBeforeStop);
  EXPECT_EQ(Worker().ReorganizePending, c.reorganizePending);
  EXPECT_TRUE(Host().CallsStartingWith("MessageBox|Orvane Quillbank|Beim").empty());
  EXPECT_TRUE(TempFiles().empty());

  Host().stopAtShowQuota = 0;
  BackUpNow();
  EXPECT_FALSE(Worker().IndexFileChanged);
  EXPECT_FALSE(Worker().ReorganizePending);
  std::vector<std::string> expected = {"index.swf"};
  for (int i = 0; i < c.files; ++i) {
    const tVerFile& file =
        Roots().versions->FindOrCreateFile(Tree().Path("home/datei" + std::to_string(i) + ".txt"));
    ASSERT_EQ(file.Count(), 1);
    expected.push_back("kt" + std::to_string(file.Version(0)->Number) + ".swf");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ServerObjects(), expected);
  EXPECT_EQ(ReadWholeFile(Tree().Path("server/backup/index.swf")),
            ReadWholeFile(AppFile(kIndexFileName)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopCheckPointTest,
    ::testing::Values(
        // Queued jobs count as a change here, as no file has been tried yet.
        StopCase{"AfterThePendingReorganisation", true, false, 2, 2, true, 0},
        // An index change that was not uploaded yet is kept.
        StopCase{"AfterThePendingReorganisationKeepsAnIndexChange", true, true, 0, 2, true, 0},
        StopCase{"BeforeTheFirstFile", false, false, 2, 2, false, 0},
        // The index went up before the stop.
        StopCase{"BeforeTheFirstFileAfterTheIndexWentUp", false, true, 2, 2, false, 0},
        StopCase{"DuringTheSecondFile", false, false, 2, 4, true, 1},
        StopCase{"AfterThePassReorganisation", false, false, 2, 5, true, 2}),
    [](const auto& param) { return param.param.name; });

TEST_F(BackupRunTest, StopDuringAFileKeepsWhatWasStored) {
  const std::string big = RandomBytes(100000);
  Tree().WriteFile("home/a.bin", big);
  Tree().WriteFile("home/b.bin", big + "b");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  // Jobs run from the last to the first: b.bin is stored, then the stop comes in a.bin.
  int uploads = 0;
  Server().onPiece = [&uploads](const std::string& kind, const std::string&, std::int64_t done,
                                std::int64_t) {
    if (kind == "Upload" && done == 16384) ++uploads;
    return uploads < 2;
  };
  BackUpNow();
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/b.bin")).Count(), 1);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/a.bin")).Count(), 0);
  EXPECT_TRUE(Worker().IndexFileChanged);  // one file was stored before the stop
  EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

// While one file uploads, the next file's object is made ahead. A stop, the server's
// out-of-space answer or a technical error during the second of four uploads ends as the
// file-by-file run did: the versions stored have consecutive numbers that are exactly the
// objects on the server, the other files are stored by the next run (or in the next pass,
// after running out of space), and no object made ahead is left behind.
enum class tBreak : std::uint8_t { Stop, OutOfSpace, TechnicalError };

struct OverlapCase {
  const char* name;
  tBreak what;
  int stored;  // versions after the run
  tRunOutcome last;
};

// The second upload to begin fails as `what` says: the user stops it (and every upload
// after it; `uploaded` keeps what began), the server refuses it for lack of space after half
// of it arrived, or the connection breaks.
void BreakTheSecondUpload(test::FolderConnection& server, tBreak what,
                          std::set<std::string>& uploaded) {
  if (what == tBreak::Stop) {
    server.onPiece = [&uploaded](const std::string& kind, const std::string& remote, std::int64_t,
                                 std::int64_t) {
      if (kind == "Upload") uploaded.insert(remote);
      return uploaded.size() < 2;
    };
  } else if (what == tBreak::OutOfSpace) {
    server.uploadFailures.push_back(
        {.atCall = 2, .code = 507, .text = "Insufficient Storage", .partial = true});
  } else {
    server.uploadFailures.push_back({.atCall = 2, .text = "Verbindung abgebrochen"});
  }
}

class OverlappedRunTest : public BackupRunTest,
                          public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlappedRunTest, EndsAsTheFileByFileRun) {
  const OverlapCase& c = GetParam();
  const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d.bin"};
  for (std::size_t i = 0; i < names.size(); ++i)
    Tree().WriteFile("home/" + names[i], RandomBytes(40000, static_cast<unsigned>(i + 1)));
  RuleFor(Tree().Path("home") + "/*.*", 2);
  std::set<std::string> uploaded;
  BreakTheSecondUpload(Server(), c.what, uploaded);
  BackUpNow();

  EXPECT_EQ(Worker().LastRun, c.last);
  std::set<std::int32_t> numbers;
  for (const std::string& name : names) {
    const tVerFile& file = Roots().versions->FindOrCreateFile(Tree().Path("home/" + name));
    for (int i = 0; i < file.Count(); ++i)
      numbers.insert(file.Version(i)->Number);
  }
  ASSERT_EQ(static_cast<int>(numbers.size()), c.stored);
  std::set<std::string> objects;
  for (const std::string& object : ServerObjects())
    if (object != "index.swf") objects.insert(object);
  std::set<std::string> expected;
  for (int number = 1; number <= c.stored; ++number) {
    EXPECT_TRUE(numbers.count(number)) << "number " << number;
    expected.insert("kt" + std::to_string(number) + ".swf");
  }
  // A cut object of a refused upload is replaced by the next file's, or left to the
  // reorganisation; it never stands for a version.
  if (c.what == tBreak::Stop || c.what == tBreak::OutOfSpace) {
    EXPECT_EQ(objects, expected);
  }
  EXPECT_TRUE(TempFiles().empty());

  // The next check finds the rest again and stores it, and the numbers stay consecutive.
  Server().onPiece = nullptr;
  BackUpNow();
  EXPECT_EQ(Worker().Count(), 0);
  EXPECT_EQ(Roots().versions->LastNumber, 4);
  EXPECT_TRUE(TempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlappedRunTest,
    ::testing::Values(OverlapCase{"Stop", tBreak::Stop, 1, tRunOutcome::Stopped},
                      OverlapCase{"OutOfSpace", tBreak::OutOfSpace, 4, tRunOutcome::Completed},
                      OverlapCase{"TechnicalError", tBreak::TechnicalError, 1,
                                  tRunOutcome::Failed}),
    [](const auto& param) { return std::string(param.param.name); });

// Where the connection offers companions, small objects go up on lanes while the next
// files are prepared, and the results are taken in the order the files were numbered. A
// stop, the server's out-of-space answer (with a cut object left behind) or a technical
// error during the second of six uploads leaves every stored version with an object that
// went up whole, unique numbers below LastNumber, no temporary file, and, after the run's
// reorganisation, no object that no version names; the next run stores the rest.
class LanesRunTest : public BackupRunTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(LanesRunTest, LeavesTheIndexAndTheServerAgreeing) {
  const OverlapCase& c = GetParam();
  Server().offersCompanions = true;
  const int files = 6;
  for (int i = 0; i < files; ++i)
    Tree().WriteFile("home/datei" + std::to_string(i) + ".bin",
                     RandomBytes(40000, static_cast<unsigned>(i + 1)));
  RuleFor(Tree().Path("home") + "/*.*", 2);
  std::set<std::string> uploaded;
  BreakTheSecondUpload(Server(), c.what, uploaded);
  BackUpNow();

  EXPECT_EQ(Worker().LastRun, c.last);
  EXPECT_EQ(Worker().ReorganizePending, c.what == tBreak::TechnicalError);
  const auto versionObjects = [&] {
    std::set<std::string> objects;
    std::int32_t highest = 0;
    for (int i = 0; i < files; ++i) {
      const tVerFile& file = Roots().versions->FindOrCreateFile(
          Tree().Path("home/datei" + std::to_string(i) + ".bin"));
      for (int v = 0; v < file.Count(); ++v) {
        const tVerVersion& version = *file.Version(v);
        const std::string name = "kt" + std::to_string(version.Number) + ".swf";
        EXPECT_TRUE(objects.insert(name).second) << name << " named twice";
        std::error_code missing;
        const auto size = std::filesystem::file_size(Tree().Path("server/backup/" + name), missing);
        EXPECT_FALSE(missing) << name;
        EXPECT_EQ(static_cast<std::int64_t>(size), version.StoredSize) << name;
        highest = std::max(highest, version.Number);
      }
    }
    EXPECT_EQ(Roots().versions->LastNumber, highest);
    return objects;
  };
  const auto serverObjects = [&] {
    std::set<std::string> objects;
    for (const std::string& object : ServerObjects())
      if (object != "index.swf") objects.insert(object);
    return objects;
  };
  const std::set<std::string> stored = versionObjects();
  // Exactly the upload that began first went through before the stop.
  if (c.what == tBreak::Stop) {
    EXPECT_EQ(stored.size(), 1u);
  } else if (c.what == tBreak::OutOfSpace) {
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(files));
  } else {
    EXPECT_GE(stored.size(), 1u);
  }
  if (c.what != tBreak::TechnicalError) {
    EXPECT_EQ(serverObjects(), stored);
  }
  EXPECT_TRUE(TempFiles().empty());

  Server().onPiece = nullptr;
  BackUpNow();
  EXPECT_EQ(Worker().Count(), 0);
  const std::set<std::string> all = versionObjects();
  EXPECT_EQ(all.size(), static_cast<std::size_t>(files));
  EXPECT_EQ(serverObjects(), all);
  EXPECT_EQ(ReadWholeFile(Tree().Path("server/backup/index.swf")),
            ReadWholeFile(AppFile(kIndexFileName)));
  EXPECT_TRUE(TempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LanesRunTest,
    ::testing::Values(OverlapCase{"Stop", tBreak::Stop, 1, tRunOutcome::Stopped},
                      OverlapCase{"OutOfSpace", tBreak::OutOfSpace, 6, tRunOutcome::Completed},
                      OverlapCase{"TechnicalError", tBreak::TechnicalError, 1,
                                  tRunOutcome::Failed}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qb
