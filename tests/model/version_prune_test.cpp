/*
 * Checks PruneFile with a table of cases and one log test. Each case builds a file from numbered
 * versions with a given kind, backup time and missing flag, then prunes it with a limit. It
 * compares the backup times left, in ascending order, and the number of lines the log callback
 * received.
 */
#include "model/version_prune.h"

#include <gtest/gtest.h>

#include "model/version_tree.h"
#include "platform/date_time.h"

namespace qb {
namespace {

// One version to build: kind index, backup time and missing flag.
struct V {
  int kind;
  double backupTime;
  bool missing = false;
};

struct PruneCase {
  std::string name;
  int maxVersions;
  std::vector<V> versions;
  std::vector<double> kept;  // backup times after pruning, ascending
  // How many lines the callback must get; in every case here this equals the number of versions
  // removed.
  int logLines;
};

class PruneTest : public ::testing::TestWithParam<PruneCase> {};

TEST_P(PruneTest, KeepsTheNewestPerKind) {
  const PruneCase& c = GetParam();
  tVerRoot root;
  tVerFile& file = root.FindOrCreateFile("/home/anna/bericht.txt");
  int number = 1;
  for (const V& v : c.versions) {
    // Numbers rise in table order, so before pruning the list is in table order, not in time
    // order.
    tVerVersion& version = file.CreateVersion(number++, static_cast<std::uint8_t>(v.kind), "h");
    version.BackupTime = v.backupTime;
    version.Missing = v.missing;
  }
  std::vector<std::string> lines;
  // Each line is copied into a string so the test owns it after the call.
  PruneFile(file, c.maxVersions, [&lines](std::string_view line) { lines.emplace_back(line); });
  std::vector<double> kept;
  for (int i = 0; i < file.Count(); ++i)
    kept.push_back(file.Version(i)->BackupTime);
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(static_cast<int>(lines.size()), c.logLines);
}

// With a limit of 2, four daily versions lose 10 and 20. A missing version older than the kept
// ones is removed as well. A missing version newer than them is kept and does not count toward the
// limit, so 20 survives. Kinds 0 and 6 keep all their versions here, kinds 1 and 3 each keep only
// their newest, and a file within the limit is only sorted.
INSTANTIATE_TEST_SUITE_P(
    Table, PruneTest,
    ::testing::Values(
        PruneCase{"FourDailyKeepTwo", 2, {{2, 10}, {2, 40}, {2, 20}, {2, 30}}, {30, 40}, 2},
        PruneCase{"MissingOlderOneGoesToo",
                  2,
                  {{2, 10}, {2, 20}, {2, 30}, {2, 40}, {2, 5, true}},
                  {30, 40},
                  3},
        PruneCase{"MissingNewerOneDoesNotCount",
                  2,
                  {{2, 10}, {2, 20}, {2, 30}, {2, 50, true}},
                  {20, 30, 50},
                  1},
        PruneCase{"OnceIsNeverPruned", 1, {{6, 1}, {6, 2}, {6, 3}}, {1, 2, 3}, 0},
        PruneCase{"KindsCountApart",
                  1,
                  {{1, 1}, {3, 2}, {1, 3}, {3, 4}, {0, 5}, {0, 6}},
                  {3, 4, 5, 6},
                  2},
        PruneCase{"WithinTheLimitOnlySorts", 5, {{2, 3}, {2, 1}, {2, 2}}, {1, 2, 3}, 0}),
    [](const auto& param) { return param.param.name; });

TEST(PruneLogTest, NamesTheFileAndTheBackupTime) {
  tVerRoot root;
  tVerFile& file = root.FindOrCreateFile("/home/anna/bericht.txt");
  const double older = EncodeDateTime(2026, 12, 1, 8, 30, 5);
  file.CreateVersion(1, 2, "h").BackupTime = older;
  file.CreateVersion(2, 2, "h").BackupTime = older + 1;
  std::vector<std::string> lines;
  PruneFile(file, 1, [&lines](std::string_view line) { lines.emplace_back(line); });
  ASSERT_EQ(lines.size(), 1u);
  // The line names the file's full name and the backup time of the removed older version, in the
  // two-digit-year format the display uses.
  EXPECT_EQ(lines[0],
            "Markiere überzählige Sicherungskopie der Datei /home/anna/bericht.txt vom 01.12.26 "
            "08:30:05 zum Löschen");
  ASSERT_EQ(file.Count(), 1);
  // Only the newer version, number 2, stays.
  EXPECT_EQ(file.Version(0)->Number, 2);
}

}  // namespace
}  // namespace qb
