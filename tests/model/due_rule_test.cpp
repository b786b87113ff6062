/*
 * Checks tDueRule, the callable that decides for each file and rule whether a backup job is
 * queued. It runs against a FakeQueue that records jobs, a fresh tVerRoot of stored versions and a
 * map of file facts standing in for the disk. Each test sets at most one stored version of kFile,
 * with chosen file time, size, backup time and kind, against the fixed clock kNow. It then calls
 * due(file, rule) and checks the queue, the NotDueYet map and the Overdue flag. All times are in
 * days, so kHour is 1/24.
 */
#include "model/due_rule.h"

#include <gtest/gtest.h>

#include <map>

#include "model/regel_menge.h"
#include "model/schedule.h"
#include "model/version_tree.h"
#include "support/fake_host.h"

namespace qb {
namespace {

struct Job {
  std::string fileName;
  tVerFile* entry;
  std::int64_t size;
  tRegel* rule;
};

// Gives tDueRule only what it asks of a queue. JobKind takes the kind from the queued rule's set
// through KindOfRule, which lets tDueRule decide whether a new rule outranks the queued one.
class FakeQueue : public tJobQueue {
 public:
  // Names are compared exactly, and the first match wins.
  int IndexOfJob(const std::string& fileName) const override {
    for (size_t i = 0; i < jobs.size(); ++i)
      if (jobs[i].fileName == fileName) return static_cast<int>(i);
    return -1;
  }
  int JobKind(int index) const override {
    return KindOfRule(*jobs[static_cast<size_t>(index)].rule);
  }
  void RemoveJob(int index) override { jobs.erase(jobs.begin() + index); }
  void AddJob(const std::string& fileName, tVerFile& entry, std::int64_t size,
              tRegel& rule) override {
    jobs.push_back({fileName, &entry, size, &rule});
  }
  std::vector<Job> jobs;
};

constexpr double kNow = 46000.5;  // a fixed clock
constexpr double kHour = 1.0 / 24;
const std::string kFile = "/home/anna/bericht.txt";

class DueRuleTest : public ::testing::Test {
 protected:
  // Each kind gets its own tRegelMenge, made on first use and kept in sets_; every call adds a new
  // rule with the same pattern. Rules of different kinds therefore differ only in their set.
  tRegel& Rule(int kind) {
    auto& set = sets_[static_cast<size_t>(kind)];
    if (!set) set = std::make_unique<tRegelMenge>(kind);
    tRegel* rule = tGenericNode::NewChild<tRegel>(*set);
    rule->SetAsText("/home/anna/*.*");
    return *rule;
  }
  // A stored version of kFile: file time, size, backup time, kind.
  tVerVersion& Stored(double fileTime, std::int64_t size, double backupTime, int kind,
                      bool missing = false) {
    // The kind byte records which kind made the version; HigherKindWinsAndItsOwnVersionsCount
    // shows that only versions of the rule's own kind count.
    tVerVersion& v =
        versions_.FindOrCreateFile(kFile).CreateVersion(1, static_cast<std::uint8_t>(kind), "h");
    v.FileTime = fileTime;
    v.Size = static_cast<std::int32_t>(size);
    v.BackupTime = backupTime;
    v.Missing = missing;
    return v;
  }
  tDueRule Due(int tolerance = 3) {
    // Names missing from facts_ give nullopt, which stands for a file that is no longer on disk.
    return tDueRule(versions_, queue_, kNow, tolerance, [this](const std::string& name) {
      const auto it = facts_.find(name);
      return it == facts_.end() ? std::nullopt : std::optional<tFileFacts>(it->second);
    });
  }

  std::array<std::unique_ptr<tRegelMenge>, kKindCount> sets_;
  tVerRoot versions_;
  FakeQueue queue_;
  std::map<std::string, tFileFacts> facts_;
};

struct DueCase {
  std::string name;
  int kind;
  bool stored;   // a version exists
  bool changed;  // the file differs from it
  double storedHoursAgo;
  bool due;
  bool dueAll;   // due when the interval is ignored (the user's "back up now, all of it")
  bool waiting;  // changed, but its interval has not passed yet
};

class DueCaseTest : public DueRuleTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueCaseTest, QueuesWhatIsDue) {
  const DueCase& c = GetParam();
  const double fileTime = kNow - 100;
  if (c.stored) Stored(fileTime, 10, kNow - c.storedHoursAgo * kHour, c.kind);
  // A changed file gets a file time one day later; the size stays 10, so only the time differs.
  facts_[kFile] = {c.changed ? fileTime + 1 : fileTime, 10};
  tDueRule due = Due();
  EXPECT_EQ(due(kFile, Rule(c.kind)), 0);
  EXPECT_EQ(queue_.jobs.size(), c.due ? 1u : 0u);
  if (c.due) {
    EXPECT_EQ(queue_.jobs[0].entry, &versions_.FindOrCreateFile(kFile));
    EXPECT_EQ(queue_.jobs[0].size, 10);
  }
  ASSERT_EQ(due.NotDueYet().size(), c.waiting ? 1u : 0u);
  if (c.waiting) {  // due one interval after the version was stored
    // Daily case stored 23 hours ago: its interval has not passed, so it is listed with kNow - 23
    // h + KindInterval(2). At 24 hours the same file is queued.
    EXPECT_DOUBLE_EQ(due.NotDueYet().at(kFile),
                     kNow - c.storedHoursAgo * kHour + KindInterval(c.kind));
  }

  queue_.jobs.clear();
  tDueRule all = Due();
  // Ignoring the interval queues changed files that were waiting. It still leaves out unchanged
  // files, kind 6 files that already have a version, and kind 0.
  all.IgnoreInterval(true);
  all(kFile, Rule(c.kind));
  EXPECT_EQ(queue_.jobs.size(), c.dueAll ? 1u : 0u);
  EXPECT_TRUE(all.NotDueYet().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DueCaseTest,
    ::testing::Values(DueCase{"InstantChanged", 1, true, true, 1, true, true, false},
                      DueCase{"InstantUnchanged", 1, true, false, 1000, false, false, false},
                      DueCase{"InstantNeverStored", 1, false, false, 0, true, true, false},
                      DueCase{"DailyChanged23HoursAfter", 2, true, true, 23, false, true, true},
                      DueCase{"DailyChanged24HoursAfter", 2, true, true, 24, true, true, false},
                      DueCase{"DailyUnchanged48HoursAfter", 2, true, false, 48, false, false,
                              false},
                      DueCase{"WeeklyChangedADayAfter", 3, true, true, 24, false, true, true},
                      DueCase{"OnceWithAVersion", 6, true, true, 24 * 5000, false, false, false},
                      DueCase{"OnceChangedAnHourAfter", 6, true, true, 1, false, false, false},
                      DueCase{"OnceNeverStored", 6, false, false, 0, true, true, false},
                      DueCase{"InactiveNeverQueued", 0, false, true, 0, false, false, false}),
    [](const auto& param) { return param.param.name; });

TEST_F(DueRuleTest, HigherKindWinsAndItsOwnVersionsCount) {
  // A version made by the "sofort" rule does not count as the weekly one.
  Stored(kNow - 2, 10, kNow - 1, 1);
  facts_[kFile] = {kNow - 2, 10};
  tDueRule due = Due();
  tRegel& instant = Rule(1);
  tRegel& weekly = Rule(3);
  due(kFile, instant);
  EXPECT_TRUE(queue_.jobs.empty());  // unchanged for "sofort"
  due(kFile, weekly);
  ASSERT_EQ(queue_.jobs.size(), 1u);
  EXPECT_EQ(queue_.jobs[0].rule, &weekly);
  // The lower kind never replaces a queued job.
  facts_[kFile] = {kNow - 0.5, 11};
  due(kFile, instant);
  ASSERT_EQ(queue_.jobs.size(), 1u);
  EXPECT_EQ(queue_.jobs[0].rule, &weekly);
  // A higher one does.
  tRegel& monthly = Rule(5);
  // Kind 5 has no version of its own and outranks 3, so it replaces the queued job.
  due(kFile, monthly);
  ASSERT_EQ(queue_.jobs.size(), 1u);
  EXPECT_EQ(queue_.jobs[0].rule, &monthly);
}

struct OverdueCase {
  double ageDays;
  int tolerance;
  bool overdue;
};

class OverdueTest : public DueRuleTest, public ::testing::WithParamInterface<OverdueCase> {};

TEST_P(OverdueTest, NeverStoredFileUnderAWeeklyRule) {
  facts_[kFile] = {kNow - GetParam().ageDays, 10};
  tDueRule due = Due(GetParam().tolerance);
  due(kFile, Rule(3));
  EXPECT_EQ(due.Overdue(), GetParam().overdue);
  // A file that was never stored is queued in every row; the rows only differ in whether it counts
  // as overdue.
  EXPECT_EQ(queue_.jobs.size(), 1u);
}

// An age of 11 days is past 7 plus 3 and counts as overdue. A tolerance of 4 moves the limit to 11
// and it no longer does. An age of exactly 10 is not past the limit, but 10.01 is: only a greater
// age counts.
INSTANTIATE_TEST_SUITE_P(Table, OverdueTest,
                         ::testing::Values(OverdueCase{11, 3, true}, OverdueCase{11, 4, false},
                                           OverdueCase{10, 3, false},  // exactly the sum
                                           OverdueCase{10.01, 3, true}));

TEST_F(DueRuleTest, OverdueCountsTheLastVersionsAge) {
  // The age is counted from the backup time, 12 days ago, not from the file time of 50 days or the
  // facts' 1 day; 12 is past 7 plus 3.
  Stored(kNow - 50, 10, kNow - 12, 3);
  facts_[kFile] = {kNow - 1, 10};
  tDueRule due = Due(3);
  due(kFile, Rule(3));
  EXPECT_TRUE(due.Overdue());  // 12 days since the last weekly version
}

TEST_F(DueRuleTest, MissingVersionsDoNotCount) {
  // A version marked missing is ignored, so the file is treated as never stored and is queued.
  Stored(kNow - 2, 10, kNow - 1, 1, /*missing=*/true);
  facts_[kFile] = {kNow - 2, 10};
  tDueRule due = Due();
  due(kFile, Rule(1));
  EXPECT_EQ(queue_.jobs.size(), 1u);
}

TEST_F(DueRuleTest, VanishedFileIsNotDue) {
  tDueRule due = Due();
  // A name with no facts queues nothing, returns 0 and leaves Overdue false.
  EXPECT_EQ(due("/home/anna/weg.txt", Rule(1)), 0);
  EXPECT_TRUE(queue_.jobs.empty());
  EXPECT_FALSE(due.Overdue());
}

TEST_F(DueRuleTest, StopByTheUserEndsTheWalk) {
  test::FakeHost host;
  host.SetAbortEnabled(true);
  facts_[kFile] = {kNow, 1};
  // With abort enabled on the host, due returns 1 and queues no job.
  tDueRule due(versions_, queue_, kNow, 3, FileFactsFromDisk, &host);
  EXPECT_EQ(due(kFile, Rule(1)), 1);
  EXPECT_TRUE(queue_.jobs.empty());
}

}  // namespace
}  // namespace qb
