/*
 * Checks the schedule tables: each kind index has an interval and a display name, indexes out of
 * range give no name, and each monitoring setting maps to a period in minutes.
 */
#include "model/schedule.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(ScheduleTest, KindsHaveTheirIntervalsAndNames) {
  const int intervals[] = {-1, 0, 1, 7, 14, 30, 999999};
  const char* names[] = {"inaktiv",  "sofort",    "täglich", "wöchentlich",
                         "14-tägig", "monatlich", "einmal"};
  // Both arrays hold seven entries, so the loop needs kKindCount to be seven.
  for (int kind = 0; kind < kKindCount; ++kind) {
    EXPECT_EQ(KindInterval(kind), intervals[kind]);
    EXPECT_EQ(KindName(kind), names[kind]);
  }
  EXPECT_EQ(KindName(7), "");
  EXPECT_EQ(KindName(-1), "");
}

TEST(ScheduleTest, MonitoringPeriodBySetting) {
  // Settings 0 to 4 give 1, 2, 5, 10 and 30 minutes, and 9 and -1, outside that range, also give
  // 30.
  const std::pair<int, int> table[] = {{0, 1}, {1, 2}, {2, 5}, {3, 10}, {4, 30}, {9, 30}, {-1, 30}};
  for (const auto& [setting, minutes] : table)
    EXPECT_EQ(MonitoringPeriodMinutes(setting), minutes) << setting;
}

}  // namespace
}  // namespace qb
