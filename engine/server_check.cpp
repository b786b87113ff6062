// The daily comparison of the version tree with the server's objects: one listing of the
// backup folder, and every version whose object is gone is marked missing as the run's
// reorganisation marks it (tWorker::PruneFile), so that its file is due again at the next
// check instead of waiting for a change of the file. Nothing is stored or deleted here.

#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "shell/core/settings.h"
#include "storage/connection.h"

namespace qb {
namespace {

// After a check that could not list the server, the next try comes this much later.
constexpr double kRetryDays = 1.0 / 24.0;

}  // namespace

int tWorker::CheckServerObjects() {
  RefuseReentry();
  if (!IsOnline()) return -1;
  std::string address;
  if (connection_->IsWebDav()) {
    address = ReadSetting(kWebDAVBasis);
  } else {
    address = ReadSetting(kFTPServer);
    if (address.empty() && !QueryLocator(false, false, address, false)) return -1;
  }
  Log("Vergleiche die Sicherungsdateien auf dem Server mit dem Index");
  if (!connection_->Connect(address, false, false, false)) {
    Log("Vergleich mit dem Server: keine Verbindung - " + connection_->GetLastText());
    return -1;
  }
  std::vector<std::string> objects;
  const bool listed =
      connection_->ListDir(connection_->GetBackupDir(), kListObjects, objects) == crOk;
  if (!listed) Log("Vergleich mit dem Server: error - " + connection_->GetLastText());
  connection_->Disconnect();
  if (!listed) return -1;

  int newlyMissing = 0;
  bool changed = false;
  RemoteList.emplace(std::move(objects));
  roots_.versions->ForEachFile(false, [this, &newlyMissing, &changed](tVerFile& file) {
    std::vector<bool> before;
    for (int i = 0; i < file.Count(); ++i)
      before.push_back(file.Version(i)->Missing);
    const int count = file.Count();
    PruneFile(file);
    if (file.Count() != count) {
      changed = true;
      return 0;
    }
    for (int i = 0; i < file.Count(); ++i) {
      if (file.Version(i)->Missing == before[static_cast<std::size_t>(i)]) continue;
      changed = true;
      if (file.Version(i)->Missing) ++newlyMissing;
    }
    return 0;
  });
  RemoteList.reset();
  if (changed) IndexFileChanged = true;
  Log("Vergleich mit dem Server: " + std::to_string(newlyMissing) +
      " Sicherungsdateien fehlen und werden erneut gesichert");
  return newlyMissing;
}

void tWorker::CheckServerObjectsWhenDue() {
  const tDateTime now = Clock();
  if (now < NextServerCheck) return;
  const int result = CheckServerObjects();
  NextServerCheck = Clock() + (result < 0 ? kRetryDays : kServerCheckDays);
}

}  // namespace qb
