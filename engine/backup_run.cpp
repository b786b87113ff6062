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
  host_.SetAbortEnabled(false);
  if (QueueDueFiles()) RunJobs(interactive);
}

void tWorker::RefreshQuota(std::string& error) {
  tQuota quota;
  connection_->GetQuota(quota);
  error = quota.error;
  if (!error.empty()) return;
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
  RotateLogIfLarge();
  int initialCount = 0;
  bool connected = false;
  bool completed = false;
  std::string error;
  auto stopped = [this] { return host_.AbortRequested(); };
  auto transferError = [this](const std::string& detail) {
    host_.MessageBox(kCaption, TransferError(detail), kStyleWarning);
  };

  [&] {
    if (Count() == 0 && !IndexFileChanged) {
      if (interactive)
        host_.MessageBox("Sicherung durchführen", kNothingToBackUp, kStyleInformation);
      return;
    }
    const bool online = IsOnline();
    if (!interactive && !Overdue && !online) return;
    if (!interactive && Overdue && !online) {
      if (NoOnlineQuestion) return;
      switch (host_.AskForConnect(kCaption, kOverdueText1, kOverdueText2)) {
        case tOnlineAnswer::Cancel:
          return;
        case tOnlineAnswer::NeverAsk:
          NoOnlineQuestion = true;
          return;
        case tOnlineAnswer::Ok:
          break;
      }
    }

    connected = true;
    connection_->SetStepCount(Count() + (IndexFileChanged ? 4 : 3));
    connection_->SetStepsDone(0);
    if (!Connect(interactive, Overdue, SimpleProgressHandler(), false)) return;
    connection_->SetStepsDone(1);
    if (stopped()) return;
    connection_->SetProgressHandler(ProgressHandler());

    if (ReorganizePending) {
      Reorganize(false, false, error);
      if (stopped()) {
        // The index has not gone up yet in this run: a change waiting for it is kept.
        IndexFileChanged = IndexFileChanged || Count() != initialCount;
        return;
      }
      if (!error.empty()) {
        transferError(error);
        return;
      }
      ReorganizePending = false;
    }
    if (IndexFileChanged) {
      WriteIndex();
      UploadIndex();
      connection_->SetStepsDone(2);
    }

    initialCount = Count();
    int pass = 0;
    for (;;) {
      RefreshQuota(error);
      if (!error.empty()) {
        transferError(connection_->GetLastText());
        return;
      }
      if (stopped()) return;
      bool allStored = true;
      for (int i = Count() - 1; i >= 0; --i) {
        std::string status;
        switch (BackupFile(Job(i), status)) {
          case kBackupStored:
            RemoveJob(i);
            break;
          case kBackupStopped:
            IndexFileChanged = Count() != initialCount;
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
      Reorganize(false, allStored || pass >= 2, error);
      if (stopped()) {
        IndexFileChanged = Count() != initialCount;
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
        IndexFileChanged = Count() != initialCount;
        if (IndexFileChanged) {
          WriteIndex();
          UploadIndex();
          ReloadIndex();
        }
        connection_->SetStepsDone(connection_->GetStepsDone() + 1);
        std::string ignored;
        RefreshQuota(ignored);
        return;
      }
    }
  }();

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

}  // namespace qb
