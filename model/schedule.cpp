/*
 * Maps schedule kinds to day intervals and to names from the text table, and the monitoring
 * setting to minutes; a kind outside 0..6 gives -1 or an empty name.
 */
#include "model/schedule.h"

#include "shell/core/texts.h"

namespace qb {

int KindInterval(int kind) {
  static constexpr int kIntervals[kKindCount] = {-1, 0, 1, 7, 14, 30, 999999};
  return kind >= 0 && kind < kKindCount ? kIntervals[kind] : -1;
}

std::string KindName(int kind) {
  if (kind < 0 || kind >= kKindCount) return "";
  // The text entries are offset by one, so kind 0 reads entry 1.
  return LoadUnitText(kUnitRules, kind + 1);
}

int MonitoringPeriodMinutes(int setting) {
  switch (setting) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 5;
    case 3:
      return 10;
    default:
      return 30;
  }
}

}  // namespace qb
