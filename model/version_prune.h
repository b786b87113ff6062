#pragma once

#include <functional>
#include <string_view>

namespace qb {

class tVerFile;

// Where a step writes its log lines (the program's log in the program).
using tLogSink = std::function<void(std::string_view line)>;

// Keeps at most `maxVersions` versions per kind of one file. For each kind from 5 down to
// 1, going from the newest version to the oldest, versions that are not missing are
// counted; a version of that kind met once the count has reached the limit is removed
// (and logged). Missing versions do not count but go once they lie beyond the limit.
// Versions of kind 6 ("einmal") and 0 are never pruned. The versions end sorted by
// backup time.
void PruneFile(tVerFile& file, int maxVersions, const tLogSink& log);

}  // namespace qb
