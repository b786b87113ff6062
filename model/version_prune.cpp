/*
 * Limits how many versions of each schedule kind one file keeps. The surplus ones are marked with
 * Number -1 and then deleted in a single pass.
 */
#include "model/version_prune.h"

#include "model/version_tree.h"
#include "platform/date_time.h"

namespace qb {

void PruneFile(tVerFile& file, int maxVersions, const tLogSink& log) {
  // After sorting, going from the last index down visits the newest backup first.
  file.SortByBackupTime();
  // No kind can hold more versions than the file has.
  if (file.Count() <= maxVersions) return;
  bool marked = false;
  // Only kinds 5 to 1 are pruned, so kinds 0 and 6 keep every version.
  for (int kind = 5; kind >= 1; --kind) {
    int kept = 0;
    for (int i = file.Count() - 1; i >= 0; --i) {
      tVerVersion* version = file.Version(i);
      if (version->Kind != kind) continue;
      // With maxVersions 2 and versions of one kind from newest to oldest A ok, B missing, C ok, D
      // ok: A makes kept 1, B is not counted, C makes kept 2, and D is marked.
      if (kept >= maxVersions) {
        version->Number = -1;
        marked = true;
        if (log)
          log("Markiere überzählige Sicherungskopie der Datei " + file.FullName() + " vom " +
              FormatDateTime(version->BackupTime) + " zum Löschen");
      } else if (!version->Missing) {
        ++kept;
      }
    }
  }
  if (!marked) return;
  file.DeleteMarkedVersions();
  file.SortByBackupTime();
}

}  // namespace qb
