#pragma once
// The index of the older program generation (read only): a node tree with the rules and
// the stored versions in one, converted on reading into the version tree and rules.

#include <cstdint>

namespace qb {

class ACS_TACStream;
class tRegelRoot;
class tVerRoot;

struct tIndexFigures {
  std::int32_t quotaFreeKb = 0;
  std::int32_t filesFree = 0;
  std::int32_t quotaTotalKb = 0;
  std::int32_t filesTotal = 0;
};

// Reads the body of an older index (after its header): the quota figures (from
// sub-version 4 on; else 500, 100, 1000 and 200), the node tree, the last object number.
// Versions go to the version tree with kind 0; folder and file nodes below a schedule node
// become rules of the set its interval chooses. Raises the stream's read error or the
// assertion of "Worker" for a damaged file.
void ReadLegacyIndex(ACS_TACStream& stream, tVerRoot& versions, tRegelRoot& rules,
                     tIndexFigures& figures);

}  // namespace qb
