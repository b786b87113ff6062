#pragma once
// Schedule kinds: every rule set has one, and every stored version records the kind of
// the set that stored it.
//
//   kind  name           interval (days)
//   0     "inaktiv"      -1       rules of the rule wizard's preview; never scanned or saved
//   1     "sofort"        0       every change is backed up at the next check
//   2     "täglich"       1
//   3     "wöchentlich"   7
//   4     "14-tägig"     14
//   5     "monatlich"    30
//   6     "einmal"   999999       a file is backed up once; later changes are ignored

#include <string>

namespace qb {

inline constexpr int kKindInactive = 0;
inline constexpr int kKindOnce = 6;
inline constexpr int kKindCount = 7;

// The interval of a kind in days; -1 outside 0..6.
int KindInterval(int kind);
// The kind's name from the text table; empty outside 0..6.
std::string KindName(int kind);

// The monitoring period of the scheduled check for the setting "Ueberwachung":
// 0 → 1 minute, 1 → 2, 2 → 5, 3 → 10, anything else → 30 minutes.
int MonitoringPeriodMinutes(int setting);

}  // namespace qb
