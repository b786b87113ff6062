// The backup run: connect, store every queued file (a second pass when space ran out),
// reorganise the server folder, write and upload the index, and the end sequence.

#include <cmath>

#include "engine/model_roots.h"
#include "engine/worker.h"
#include "engine/worker_texts.h"
#include "model/regel_menge.h"
#include "platform/online_probe.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "shell/core/settings.h"

namespace qb {
namespace {

constexpr const char* kCaption = kWorkerCaption;

const char* const kNothingToBackUp = "Derzeit gibt es keine Dateien, die gesichert werden müssen.";
const char* const kQuotaTooSmall =
    "Mindestens eine der zu sichernden Dateien ist größer als Ihr noch zur Verfügung stehender "
    "\"Server-Speicherplatz\" (Quota). Entfernen Sie einige Dateien aus dem Backup oder "
    "verringern Sie die Anzahl der Sicherungskopien.";

const char* const kForeignBackupSet =
    "Der Backupsatz auf dem Server wird von einer anderen Quillbank-Installation verwendet: "
    "seine Indexdatei wurde seit der letzten Sicherung dieses Computers von einer anderen "
    "Installation geschrieben. Damit deren Sicherungsdateien weder überschrieben noch gelöscht "
    "werden, wurde nichts gesichert.\nRichten Sie diese Installation für einen neuen Backupsatz "
    "ein, oder übernehmen Sie den Backupsatz ausdrücklich für diese Installation.";

std::string TransferError(const std::string& detail) {
  return "Beim Übertragen der Daten zum Backup-Server ist ein Fehler aufgetreten.\n(" + detail +
         ")\nBitte überprüfen Sie Ihre Netzwerkverbindung oder versuchen Sie es später noch "
         "einmal.";
}

std::string TrafficWarning(int percent) {
  return "Warnung: Die Trafficgrenze Ihres Orvane Stowhall Accounts für diesen Monat ist fast "
         "erreicht (zu " +
         std::to_string(percent) +
         " Prozent). Wird die Trafficgrenze überschritten, ist keine weitere Datensicherung in "
         "diesem Monat mehr möglich.";
}

}  // namespace

bool tWorker::IsOnline() {
  return IsProbeAvailable() ? IsConnected() : true;
}

void tWorker::CollectJobs(bool interactive) {
  RefuseReentry();
  host_.SetAbortEnabled(false);
  if (QueueDueFiles()) RunJobs(interactive);
}

void tWorker::RefreshQuota(std::string& error) {
  tQuota quota;
  connection_->GetQuota(quota);
  error = quota.error;
  if (!error.empty()) return;
  QuotaKnown = quota.known;
  if (!QuotaKnown) {
    // An ordinary server without a quota: no traffic warning, nothing to charge.
    TrafficUsed = 0;
    TrafficLimit = 0x7FFFFFFF;
    ShowQuota();
    return;
  }
  TrafficUsed = quota.trafficUsedKb;
  TrafficLimit = quota.trafficLimitKb;
  QuotaFreeKb = quota.totalKb - quota.usedKb;
  FilesFree = quota.fileLimit - quota.filesUsed - 5;
  FilesTotal = quota.fileLimit - 5;
  if (connection_->IsWebDav()) {
    QuotaTotalKb = quota.totalKb;
    QuotaFreeKb -= 10000;
  } else {
    QuotaTotalKb = quota.totalKb - 500;
    QuotaFreeKb -= 500;
  }
  if (QuotaFreeKb < 0) QuotaFreeKb = 0;
  ShowQuota();
}

bool tWorker::Connect(bool interactive, bool overdue, tProgressHandler handler, bool setUp) {
  const bool online = IsOnline();
  if (!interactive && !overdue && !online) return false;
  if (!online && host_.MessageBox(kCaption, kNeedInternetText, kStyleQuestion) != kIdYes)
    return false;

  std::string address;
  if (connection_->IsWebDav()) {
    address = ReadSetting(kWebDAVBasis);
  } else {
    address = ReadSetting(kFTPServer);
    if (address.empty() && !QueryLocator(interactive, overdue, address, setUp)) return false;
  }
  connection_->SetProgressHandler(std::move(handler));
  if (!connection_->Connect(address, setUp, interactive, overdue)) return false;

  std::string error;
  RefreshQuota(error);
  if (0.9 * TrafficLimit <= TrafficUsed && !TrafficWarned) {
    TrafficWarned = true;
    const int percent = TrafficLimit > 0
                            ? static_cast<int>(std::nearbyint(100.0 * TrafficUsed / TrafficLimit))
                            : 100;
    Log(TrafficWarning(percent));
    host_.MessageBox(kCaption, TrafficWarning(percent), kStyleInformation);
  }
  return true;
}

void tWorker::RunJobs(bool interactive) {
  RefuseReentry();
  RotateLogIfLarge();
  int initialCount = 0;
  bool connected = false;
  bool completed = false;
  // The run stored a file or deleted an object since the index last went up: the server's
  // copy is behind until the index goes up again (a copy that names an object no longer
  // there would make a recovery after a total loss fail on that file).
  bool changedSinceUpload = false;
  std::string error;
  LastRun = tRunOutcome::Failed;
  LastRunFilesLeft = 0;
  LastRunNote.clear();
  auto stopped = [this] { return host_.AbortRequested(); };
  auto transferError = [this](const std::string& detail) {
    host_.MessageBox(kCaption, TransferError(detail), kStyleWarning);
  };
  auto reorganize = [&](bool deleteEmpty) {
    if (Reorganize(false, deleteEmpty, error) > 0) changedSinceUpload = true;
  };

  [&] {
    if (Count() == 0 && !IndexFileChanged) {
      LastRun = tRunOutcome::NothingToDo;
      if (interactive)
        host_.MessageBox("Sicherung durchführen", kNothingToBackUp, kStyleInformation);
      return;
    }
    const bool online = IsOnline();
    if (!interactive && !online) {
      LastRun = tRunOutcome::NotOnline;
      if (!Overdue || NoOnlineQuestion) return;
      switch (host_.AskForConnect(kCaption, kOverdueText1, kOverdueText2)) {
        case tOnlineAnswer::Cancel:
          return;
        case tOnlineAnswer::NeverAsk:
          NoOnlineQuestion = true;
          return;
        case tOnlineAnswer::Ok:
          LastRun = tRunOutcome::Failed;
          break;
      }
    }

    connected = true;
    connection_->SetStepCount(Count() + (IndexFileChanged ? 4 : 3));
    connection_->SetStepsDone(0);
    if (!Connect(interactive, Overdue, SimpleProgressHandler(), false)) return;
    connection_->SetStepsDone(1);
    if (stopped()) {
      LastRun = tRunOutcome::Stopped;
      return;
    }
    connection_->SetProgressHandler(ProgressHandler());

    // Nothing is stored or deleted on a backup set whose index another installation wrote.
    if (TakeOverBackupSet) {
      Log("Übernehme den Backupsatz " + connection_->GetBackupDir());
      ForgetServerIndex();
      TakeOverBackupSet = false;
    }
    bool noServerIndex = false;
    switch (CheckIndexOwner(&noServerIndex)) {
      case tIndexOwner::Ours:
        break;
      case tIndexOwner::Foreign:
        Log("Backupsatz wird von einer anderen Installation verwendet: " +
            connection_->GetBackupDir());
        host_.MessageBox(kCaption, kForeignBackupSet, kStyleWarning);
        LastRun = tRunOutcome::SetInUse;
        return;
      case tIndexOwner::Unknown:
        transferError(connection_->GetLastText());
        return;
    }

    if (ReorganizePending) {
      reorganize(false);
      if (stopped()) {
        // The index has not gone up yet in this run: a change waiting for it is kept.
        IndexFileChanged = IndexFileChanged || Count() != initialCount;
        LastRun = tRunOutcome::Stopped;
        return;
      }
      if (!error.empty()) {
        transferError(error);
        return;
      }
      ReorganizePending = false;
    }
    // Objects the pending reorganisation deleted must leave the server's index too.
    if (changedSinceUpload) IndexFileChanged = true;
    if (IndexFileChanged) {
      if (!WriteIndexOrTell()) return;
      changedSinceUpload = false;
      UploadIndex();  // a failure keeps IndexFileChanged for the end of the run
      connection_->SetStepsDone(2);
      noServerIndex = false;
    }

    initialCount = Count();
    int pass = 0;
    for (;;) {
      RefreshQuota(error);
      if (!error.empty()) {
        // The quota's own error text: the connection's last text may be that of an
        // earlier request that went well.
        transferError(error);
        return;
      }
      if (stopped()) {
        LastRun = tRunOutcome::Stopped;
        return;
      }
      bool allStored = true;
      for (int i = Count() - 1; i >= 0; --i) {
        std::string status;
        switch (BackupFile(Job(i), status)) {
          case kBackupStored:
            RemoveJob(i);
            changedSinceUpload = true;
            break;
          case kBackupStopped:
            LastRun = tRunOutcome::Stopped;
            return;
          case kBackupOutOfSpace:
            allStored = false;
            break;
          case kBackupFileProblem:
            break;
          default:
            ReorganizePending = true;
            transferError(status);
            return;
        }
      }
      ++pass;
      reorganize(allStored || pass >= 2);
      if (stopped()) {
        LastRun = tRunOutcome::Stopped;
        return;
      }
      if (!error.empty()) {
        transferError(error);
        return;
      }
      if (allStored || pass >= 2) {
        if (!allStored && !QuotaWarned) {
          QuotaWarned = true;
          host_.MessageBox(kCaption, kQuotaTooSmall, kStyleInformation);
        }
        completed = allStored;
        // A server without an index (removed, or never uploaded) gets this run's as well.
        if (IndexFileChanged || changedSinceUpload || noServerIndex) {
          IndexFileChanged = true;
          if (!WriteIndexOrTell()) return;
          changedSinceUpload = false;
          // A failed upload keeps IndexFileChanged: the next run uploads again.
          if (UploadIndex() != crOk)
            LastRunNote =
                "Die Indexdatei konnte nicht zum Backup-Server übertragen werden; "
                "der nächste Lauf überträgt sie.";
          ReloadIndex();
        }
        connection_->SetStepsDone(connection_->GetStepsDone() + 1);
        std::string ignored;
        RefreshQuota(ignored);
        if (!LastRunNote.empty())
          LastRun = tRunOutcome::Failed;
        else
          LastRun = completed && Count() == 0 ? tRunOutcome::Completed : tRunOutcome::FilesLeft;
        return;
      }
    }
  }();

  // What the run stored or deleted and did not get into the server's index waits for the
  // next upload.
  if (changedSinceUpload) IndexFileChanged = true;
  LastRunFilesLeft = LastRun == tRunOutcome::NothingToDo ? 0 : Count();

  // The end sequence.
  ClearJobs();
  connection_->Disconnect();
  if (connected) {
    Log("Trenne Verbindung mit Server");
    Log("");
  }
  if (!completed) {
    std::string ignored;
    Reorganize(true, true, ignored);
  }
  CountVersions();
  host_.SuspendTreeDrawing();
  host_.ResumeTreeDrawing();
  host_.Refresh();
}

bool tWorker::WriteIndexOrTell() {
  std::string reason;
  if (WriteIndex(&reason)) return true;
  // The tree in memory stays as it is and IndexFileChanged stays set: the next write that
  // succeeds catches up. Nothing is uploaded or read back from the older file.
  const std::string text = "Die Indexdatei kann nicht geschrieben werden.\n(" + reason + ")";
  Log("Die Indexdatei kann nicht geschrieben werden: " + reason);
  host_.MessageBox(kCaption, text, kStyleWarning);
  IndexFileChanged = true;
  return false;
}

}  // namespace qb
