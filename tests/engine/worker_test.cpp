/*
 * Checks the worker through the WorkerFixture's worker, temporary tree, roots and recording host:
 * its single-instance rule, the values it starts with, quota display, the job queue, rule scans,
 * monitor ticks and its refusal to be re-entered. The tests learn what the worker did from three
 * places: the host's recorded calls (strings such as "ShowQuota|..."), the program log lines and
 * the version tree. Tests that depend on time replace worker.Clock with a lambda, so due and
 * overdue decisions follow a clock the test fixes or moves on. Date-time values are in days, so
 * ten minutes is 10.0 / 1440.
 */
#include "engine/worker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "shell/core/assertion.h"
#include "shell/core/settings.h"
#include "shell/core/texts.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::FolderConnection;
using test::WorkerFixture;

class WorkerTest : public WorkerFixture {};

TEST_F(WorkerTest, StartsWithItsPlaceholdersAndTwoLogLines) {
  tWorker& worker = Worker();
  // Current() points at the live worker; ASecondWorkerIsRefused shows it returns to null once that
  // worker is destroyed.
  EXPECT_EQ(tWorker::Current(), &worker);
  EXPECT_EQ(worker.QuotaFreeKb, 500);
  EXPECT_EQ(worker.FilesFree, 500);
  EXPECT_EQ(worker.QuotaTotalKb, 501);
  EXPECT_EQ(worker.FilesTotal, 501);
  EXPECT_EQ(worker.TrafficUsed, 0);
  EXPECT_EQ(worker.TrafficLimit, 1000000);
  EXPECT_FALSE(worker.IndexFileChanged || worker.Overdue || worker.ReorganizePending ||
               worker.NoOnlineQuestion || worker.QuotaWarned || worker.RestoreConnected);
  EXPECT_FALSE(worker.RemoteList.has_value());
  EXPECT_EQ(worker.NextMonitorCheck, 0);
  // Exactly these two lines are expected, so any further line the constructor logs breaks this
  // test.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"--------------------------------------APP-Start",
                                                  "** IGCS valid"}));
}

TEST_F(WorkerTest, ASecondWorkerIsRefused) {
  Worker();
  try {
    // Constructing while a worker exists must throw EAssertionFailed with unit "Worker"; reaching
    // the FAIL line means the guard did not fire.
    tWorker second(std::make_unique<FolderConnection>(Tree().Path("server")), Roots(), Host());
    FAIL() << "a second worker was made";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Unit(), "Worker");
  }
  EXPECT_NE(tWorker::Current(), nullptr);
  // The refused construction leaves the first worker registered; only destroying it through
  // worker_ clears Current().
  worker_.reset();
  EXPECT_EQ(tWorker::Current(), nullptr);
}

TEST(WorkerServicesTest, SizeInKbRoundsUp) {
  // Any part of a kilobyte counts as a whole one: 1023 and 1024 give 1, 1025 gives 2, 0 stays 0.
  // The last row is the largest 32-bit value: 2147483647 / 1024 is just under 2097152 and rounds
  // up to it.
  const std::pair<std::int64_t, std::int64_t> table[] = {
      {0, 0}, {1, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {2147483647, 2097152}};
  for (const auto& [bytes, kb] : table)
    EXPECT_EQ(tWorker::SizeInKb(bytes), kb) << bytes;
}

TEST_F(WorkerTest, WorkerTextsComeFromTheirBlock) {
  // WorkerText(k) for k from 0 to 4 must equal table texts 327 to 331.
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(tWorker::WorkerText(k), LoadTableText(327 + k));
}

struct QuotaCase {
  std::int32_t totalKb, freeKb, filesTotal, filesFree;
  std::string shown;  // fraction|used bytes|total bytes
};

class ShowQuotaTest : public WorkerFixture, public ::testing::WithParamInterface<QuotaCase> {};

TEST_P(ShowQuotaTest, ShowsTheFullerOfSpaceAndFiles) {
  tWorker& worker = Worker();
  worker.QuotaTotalKb = GetParam().totalKb;
  worker.QuotaFreeKb = GetParam().freeKb;
  worker.FilesTotal = GetParam().filesTotal;
  worker.FilesFree = GetParam().filesFree;
  worker.ShowQuota();
  EXPECT_EQ(Host().CallsStartingWith("ShowQuota|"),
            (std::vector<std::string>{"ShowQuota|" + GetParam().shown}));
}

// The fraction is the larger of used space and used files. Row one: 250 of 1000 KB used and no
// files used gives 0.25, and 250 KB is 256000 bytes. Row two: 90 of 100 files used gives 0.9,
// while the byte figures still come from space. Free above total gives negative used bytes and a
// fraction of 0. A free value of -10 means 1010 KB used, which is 1034240 bytes, and the fraction
// is capped at 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ShowQuotaTest,
    ::testing::Values(QuotaCase{1000, 750, 100, 100, "0.250000|256000|1024000"},
                      QuotaCase{1000, 750, 100, 10, "0.900000|256000|1024000"},
                      QuotaCase{0, 0, 100, 100, "1.000000|0|0"},  // no space: a full bar
                      QuotaCase{1000, 1500, 100, 200, "0.000000|-512000|1024000"},
                      QuotaCase{1000, -10, 100, 100, "1.000000|1034240|1024000"}));

TEST_F(WorkerTest, QueueKeepsOneJobPerFileWithTheHigherKind) {
  tWorker& worker = Worker();
  const std::string file = Tree().WriteFile("home/bericht.txt", "Inhalt");
  tRegel& instant = RuleFor(Tree().Path("home") + "/*.*", 1);
  tRegel& weekly = RuleFor(Tree().Path("home") + "/*.txt", 3);
  // Rule 1 is the instant kind and rule 3 the weekly one; calling in the order instant, weekly,
  // instant shows that a later lower kind never replaces a queued higher one.
  EXPECT_EQ(worker.CheckFile(file, instant), 0);
  EXPECT_EQ(worker.CheckFile(file, weekly), 0);
  EXPECT_EQ(worker.CheckFile(file, instant), 0);
  ASSERT_EQ(worker.Count(), 1);
  EXPECT_EQ(worker.Job(0).Rule, &weekly);
  // The size is the file's byte count: "Inhalt" is 6 bytes.
  EXPECT_EQ(worker.Job(0).Size, 6);
  EXPECT_EQ(worker.Job(0).File, &Roots().versions->FindOrCreateFile(file));
  EXPECT_EQ(worker.IndexOfJob(file), 0);
  // Names are told apart exactly: another spelling is another file.
  EXPECT_EQ(worker.IndexOfJob(Tree().Path("home/Bericht.txt")), -1);
  worker.ClearJobs();
  EXPECT_EQ(worker.Count(), 0);
}

TEST_F(WorkerTest, CollectJobsWalksAllScheduledSets) {
  tWorker& worker = Worker();
  Tree().WriteFile("home/a.txt");
  Tree().WriteFile("home/sub/b.txt");
  RuleFor(Tree().Path("home") + "/*/*.*", 2);
  RuleFor(Tree().Path("home") + "/*.*", 0);  // the preview set never counts
  EXPECT_TRUE(worker.QueueDueFiles());
  EXPECT_EQ(worker.Count(), 2);
  // A fresh file is not overdue; an eleven-day-old one under a daily rule is.
  EXPECT_FALSE(worker.Overdue);
  // Clock now returns a time eleven days ahead, which makes the file's age eleven days without
  // touching the disk.
  worker.Clock = [] { return NowDateTime() + 11; };
  EXPECT_TRUE(worker.QueueDueFiles());
  EXPECT_TRUE(worker.Overdue);
}

TEST_F(WorkerTest, CountVersionsRemovesEmptyEntries) {
  tWorker& worker = Worker();
  tVerRoot& versions = *Roots().versions;
  versions.FindOrCreateFile("/home/a.txt").CreateVersion(1, 2, "h");
  versions.FindOrCreateFile("/home/a.txt").CreateVersion(2, 2, "h");
  versions.FindOrCreateFile("/home/b.txt").CreateVersion(3, 3, "h");
  versions.FindOrCreateFile("/home/leer/c.txt");
  // Files a and b hold 2 and 1 versions; c has none, so its entry is removed together with its now
  // empty folder "leer".
  EXPECT_EQ(worker.CountVersions(), 3);
  EXPECT_EQ(worker.VersionCount, 3);
  EXPECT_EQ(Host().busySteps, 3);
  EXPECT_EQ(versions.FindSubDir("/")->FindSubDir("home")->FindSubDir("leer"), nullptr);
  // Tree drawing is suspended exactly once and resumed exactly once around the whole walk.
  EXPECT_EQ(Host().CallsStartingWith("SuspendTreeDrawing").size(), 1u);
  EXPECT_EQ(Host().CallsStartingWith("ResumeTreeDrawing").size(), 1u);
}

TEST_F(WorkerTest, CountRuleFilesCountsFilesAndBytes) {
  tWorker& worker = Worker();
  Tree().WriteFile("home/a.txt", "12345");
  Tree().WriteFile("home/x/b.txt", "123");
  Tree().WriteFile("home/x/c.doc", "1");
  tRegel& rule = RuleFor(Tree().Path("home") + "/*/*.txt");
  std::int32_t count = 0;
  std::int64_t size = 0;
  worker.CountRuleFiles(rule, count, size);
  EXPECT_EQ(count, 2);
  // Only the .txt files count, 5 plus 3 bytes, including the one in sub-folder x; c.doc is left
  // out.
  EXPECT_EQ(size, 8);
  EXPECT_EQ(Host().CallsStartingWith("StartBusy"), (std::vector<std::string>{"StartBusy|5"}));
  EXPECT_EQ(Host().CallsStartingWith("ProgressEnd").size(), 1u);
}

TEST_F(WorkerTest, RulesConcerningAPath) {
  tWorker& worker = Worker();
  const std::string file = Tree().WriteFile("home/a.txt");
  tRegel& rule = RuleFor(Tree().Path("home") + "/*.txt", 4);
  RuleFor(Tree().Path("home") + "/*.doc", 2);
  // Only the rule whose pattern matches the file is returned; the *.doc rule is left out.
  EXPECT_EQ(worker.RulesConcerning(file), (std::vector<tRegel*>{&rule}));
}

TEST_F(WorkerTest, MonitorTickChecksOnlyWhenHiddenAndDue) {
  tWorker& worker = Worker();
  const std::string file = Tree().WriteFile("home/a.txt", "eins");
  RuleFor(Tree().Path("home") + "/*.*", 1);
  WriteSetting(kUeberwachung, 3);  // every 10 minutes
  double now = NowDateTime();
  worker.Clock = [&now] { return now; };
  auto versions = [&] { return Roots().versions->FindOrCreateFile(file).Count(); };

  // Both flags are set first, so the next check shows that a tick with the window visible clears
  // them.
  worker.NoOnlineQuestion = worker.QuotaWarned = true;
  worker.MonitorTick(false);  // the window is visible: no check, the questions may come again
  EXPECT_FALSE(worker.NoOnlineQuestion || worker.QuotaWarned);
  EXPECT_EQ(versions(), 0);

  worker.MonitorTick(true);  // first tick: checks and backs up at once
  EXPECT_EQ(versions(), 1);
  // After a check the next one is set one monitor interval, ten minutes, after the clock's time.
  EXPECT_NEAR(worker.NextMonitorCheck, now + 10.0 / 1440, 1e-9);
  EXPECT_EQ(Host().CallsStartingWith("StartBusy"), (std::vector<std::string>{"StartBusy|3"}));
  // The tick runs the jobs it queued, so the queue is empty again.
  EXPECT_EQ(worker.Count(), 0);

  Tree().WriteFile("home/a.txt", "zwei, geändert");
  now += 9.0 / 1440;
  worker.MonitorTick(true);  // not yet
  EXPECT_EQ(versions(), 1);
  now += 1.0 / 1440;
  // Exactly ten minutes after the first check counts as due, so an equal time triggers the check.
  worker.MonitorTick(true);  // at the next-check time
  EXPECT_EQ(versions(), 2);
}

// A command the front end handles while an operation runs (inside a progress report, where
// the window handles its events) must not enter the worker a second time.
TEST_F(WorkerTest, AnOperationIsNotEnteredFromInsideTheHost) {
  tWorker& worker = Worker();
  Tree().WriteFile("home/a.bin", test::RandomBytes(50000));
  RuleFor(Tree().Path("home") + "/*.*", 1);
  int refused = 0;
  // refused reaches 3 only if at least one progress report arrives during CollectJobs. Each of the
  // three calls must throw EAssertionFailed. The handler then clears itself, so the attempts are
  // made only once.
  Host().onProgress = [&](const std::string&) {
    for (auto& reenter : std::vector<std::function<void()>>{[&] { worker.CollectJobs(true); },
                                                            [&] { worker.MonitorTick(true); },
                                                            [&] { worker.RunJobs(true); }}) {
      try {
        reenter();
      } catch (const EAssertionFailed& e) {
        ++refused;
        EXPECT_EQ(e.Unit(), "Worker");
      }
    }
    Host().onProgress = nullptr;
  };
  worker.CollectJobs(true);
  EXPECT_EQ(refused, 3);
  // The operation itself went on: the file is stored.
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/a.bin")).Count(), 1);
  // Reading the index anew tells the front end that its trees were replaced.
  Host().calls.clear();
  // ReloadIndex is called from outside any operation, so it is accepted.
  ASSERT_EQ(worker.ReloadIndex(), kIndexLoaded);
  EXPECT_EQ(Host().CallsStartingWith("TreesReplaced").size(), 1u);
}

}  // namespace
}  // namespace qb
