// The reorganisation: every file keeps at most the allowed number of versions per kind;
// during a full reorganisation the version tree is compared with the objects on the server,
// versions whose object has vanished are marked missing, and objects that no version names
// are deleted.

#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_prune.h"
#include "model/version_tree.h"
#include "platform/date_time.h"
#include "storage/connection_base.h"

namespace qb {

int tWorker::PruneFile(tVerFile& file) {
  qb::PruneFile(file, roots_.rules->MaxVersions(),
                [](std::string_view line) { Log(std::string(line)); });
  if (!RemoteList) return 0;
  const std::string folder = RemoteSlashes(connection_->GetBackupDir());
  for (int i = 0; i < file.Count(); ++i) {
    tVerVersion& version = *file.Version(i);
    const std::string name = folder + "/kt" + std::to_string(version.Number) + ".swf";
    if (RemoteList->Take(name)) {
      version.Missing = false;
      continue;
    }
    version.Missing = true;
    if (!version.MissingReported) {
      version.MissingReported = true;
      Log("Vermisse Version der Datei " + file.FullName() + " vom " +
          FormatDateTime(version.BackupTime) + " (" + name + ")");
    }
  }
  return 0;
}

int tWorker::Reorganize(bool pruneOnly, bool deleteEmpty, std::string& error) {
  error.clear();
  RemoteList.reset();
  int deletedObjects = 0;
  if (pruneOnly) {
    roots_.versions->ForEachFile(true, [this](tVerFile& file) { return PruneFile(file); });
    return 0;
  }
  try {
    Log("Reorganisiere Server-Verzeichnis");
    RemoteList.emplace();
    bool listed = false;
    {
      std::vector<std::string> objects;
      listed = connection_->ListDir(connection_->GetBackupDir(), kListObjects, objects) == crOk;
      if (listed) RemoteList.emplace(std::move(objects));
    }
    bool deleted = true;
    if (listed) {
      roots_.versions->ForEachFile(deleteEmpty, [this](tVerFile& file) { return PruneFile(file); });
      for (const std::string& name : RemoteList->Left()) {
        connection_->SetStatusLine1("Reorganisiere Server-Verzeichnis ");
        connection_->SetStatusLine2("Lösche überflüssige Datei: " + name);
        if (connection_->DeleteFile(name, name) != crOk) {
          deleted = false;
          break;
        }
        ++deletedObjects;
        Log("Lösche auf dem Backup-Server: " + name);
      }
    }
    if (deleted) RefreshQuota(error);
  } catch (...) {
    // A failed step leaves the rest to the next full reorganisation.
  }
  RemoteList.reset();
  return deletedObjects;
}

}  // namespace qb
