// The backup run: connect, store every queued file (a second pass when space ran out),
// reorganise the server folder, write and upload the index, and the end sequence.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>

#include "engine/model_roots.h"
#include "engine/object_maker.h"
#include "engine/store_file.h"
#include "engine/transfer_lanes.h"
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

// Uploads on lanes of their own: how many at once, the largest file that goes up on one
// (a user's stop waits for the uploads on their way), and how many prepared files may wait
// for their result.
constexpr int kUploadLanes = 4;
constexpr std::int64_t kLaneSourceBytes = 1 << 20;
constexpr std::size_t kLanesAhead = 8;
// After the user's stop, the uploads on their way may end for so long (what went up is
// kept); then they are stopped too.
constexpr std::chrono::milliseconds kStopGrace{3000};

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

// One backup run: the steps share what the run has done so far. Each step returns false
// when it ends the run (LastRun then says how).
class tWorker::tRun {
 public:
  tRun(tWorker& worker, bool interactive) : w_(worker), interactive_(interactive) {}

  void Run() {
    if (!Begin() || !ConnectForRun() || !CatchUpBeforeFiles()) return;
    initialCount_ = w_.Count();
    for (int pass = 1;; ++pass)
      if (!Pass(pass)) return;
  }
  void End();

 private:
  bool Begin();
  bool ConnectForRun();
  bool CatchUpBeforeFiles();
  bool Pass(int pass);
  bool StoreQueuedFiles(bool& allStored);
  bool Finish(bool allStored);

  bool Stopped() const { return w_.host_.AbortRequested(); }
  void TransferError(const std::string& detail) const {
    w_.host_.MessageBox(kCaption, qb::TransferError(detail), kStyleWarning);
  }
  void Reorganize(bool deleteEmpty) {
    if (w_.Reorganize(false, deleteEmpty, error_) > 0) changedSinceUpload_ = true;
  }

  tWorker& w_;
  const bool interactive_;
  int initialCount_ = 0;
  bool connected_ = false;
  bool completed_ = false;
  // The run stored a file or deleted an object since the index last went up: the server's
  // copy is behind until the index goes up again (a copy that names an object no longer
  // there would make a recovery after a total loss fail on that file).
  bool changedSinceUpload_ = false;
  // The server has no index at all (removed, or never uploaded): this run's goes up.
  bool noServerIndex_ = false;
  std::string error_;
};

// Steps 1 to 3: is there anything to do, and may the run go online?
bool tWorker::tRun::Begin() {
  if (w_.Count() == 0 && !w_.IndexFileChanged) {
    w_.LastRun = tRunOutcome::NothingToDo;
    if (interactive_)
      w_.host_.MessageBox("Sicherung durchführen", kNothingToBackUp, kStyleInformation);
    return false;
  }
  if (interactive_ || IsOnline()) return true;
  w_.LastRun = tRunOutcome::NotOnline;
  if (!w_.Overdue || w_.NoOnlineQuestion) return false;
  switch (w_.host_.AskForConnect(kCaption, kOverdueText1, kOverdueText2)) {
    case tOnlineAnswer::Cancel:
      return false;
    case tOnlineAnswer::NeverAsk:
      w_.NoOnlineQuestion = true;
      return false;
    case tOnlineAnswer::Ok:
      break;
  }
  w_.LastRun = tRunOutcome::Failed;
  return true;
}

// Steps 4 to 6 and the owner of the backup set: connected, not stopped, and the server's
// index is this installation's (nothing is stored or deleted on another installation's).
bool tWorker::tRun::ConnectForRun() {
  tQuillbankConnection& connection = *w_.connection_;
  connected_ = true;
  connection.SetStepCount(w_.Count() + (w_.IndexFileChanged ? 4 : 3));
  connection.SetStepsDone(0);
  if (!w_.Connect(interactive_, w_.Overdue, w_.SimpleProgressHandler(), false)) return false;
  connection.SetStepsDone(1);
  if (Stopped()) {
    w_.LastRun = tRunOutcome::Stopped;
    return false;
  }
  connection.SetProgressHandler(w_.ProgressHandler());
  if (w_.TakeOverBackupSet) {
    Log("Übernehme den Backupsatz " + connection.GetBackupDir());
    w_.ForgetServerIndex();
    w_.TakeOverBackupSet = false;
  }
  switch (w_.CheckIndexOwner(&noServerIndex_)) {
    case tIndexOwner::Ours:
      return true;
    case tIndexOwner::Foreign:
      Log("Backupsatz wird von einer anderen Installation verwendet: " + connection.GetBackupDir());
      w_.host_.MessageBox(kCaption, kForeignBackupSet, kStyleWarning);
      w_.LastRun = tRunOutcome::SetInUse;
      return false;
    case tIndexOwner::Unknown:
      break;
  }
  TransferError(connection.GetLastText());
  return false;
}

// Steps 7 and 8: a reorganisation left pending by a technical error, and an index change
// that has not gone up yet.
bool tWorker::tRun::CatchUpBeforeFiles() {
  if (w_.ReorganizePending) {
    Reorganize(false);
    if (Stopped()) {
      // The index has not gone up yet in this run: a change waiting for it is kept.
      w_.IndexFileChanged = w_.IndexFileChanged || w_.Count() != initialCount_;
      w_.LastRun = tRunOutcome::Stopped;
      return false;
    }
    if (!error_.empty()) {
      TransferError(error_);
      return false;
    }
    w_.ReorganizePending = false;
  }
  // Objects the pending reorganisation deleted must leave the server's index too.
  if (changedSinceUpload_) w_.IndexFileChanged = true;
  if (!w_.IndexFileChanged) return true;
  if (!w_.WriteIndexOrTell()) return false;
  changedSinceUpload_ = false;
  w_.UploadIndex();  // a failure keeps IndexFileChanged for the end of the run
  w_.connection_->SetStepsDone(2);
  noServerIndex_ = false;
  return true;
}

// Step 9, one pass: the quota, every queued file, the reorganisation; the run ends after
// it unless space ran out in the first pass.
bool tWorker::tRun::Pass(int pass) {
  w_.RefreshQuota(error_);
  if (!error_.empty()) {
    // The quota's own error text: the connection's last text may be that of an earlier
    // request that went well.
    TransferError(error_);
    return false;
  }
  if (Stopped()) {
    w_.LastRun = tRunOutcome::Stopped;
    return false;
  }
  bool allStored = true;
  if (!StoreQueuedFiles(allStored)) return false;
  Reorganize(allStored || pass >= 2);
  if (Stopped()) {
    w_.LastRun = tRunOutcome::Stopped;
    return false;
  }
  if (!error_.empty()) {
    TransferError(error_);
    return false;
  }
  if (allStored || pass >= 2) return Finish(allStored);
  return true;  // space ran out: the quota again, and the remaining files once more
}

// Step 9c: every queued file, from the last to the first. The next files' objects are made
// ahead while one uploads. Where the connection offers companions, small objects go up on
// lanes of their own while the run prepares the next file; each file's result is taken in
// the order the files were prepared, as the file-by-file run takes them, and a stop or a
// technical error ends the run once the uploads already on their way have ended (what
// they stored is kept). A large object goes up on the run's own connection, where the
// user's stop ends it at once.
bool tWorker::tRun::StoreQueuedFiles(bool& allStored) {
  struct tPending {
    int index;
    std::unique_ptr<tStoreFile> store;
    std::optional<std::uint64_t> ticket;  // its upload on a lane
  };
  std::deque<tPending> pending;
  tTransferLanes lanes(*w_.connection_, kUploadLanes);
  // With lanes the run waits for the makers alone: two make at once (one where a test
  // watches the reading).
  const int makers = lanes.Available() && !w_.ReadHook ? 2 : 1;
  const int makeAhead = lanes.Available() ? 2 * makers : 1;
  tObjectMaker maker(w_.connection_->GetKeyCheck(), w_.ReadHook, makers);
  struct tMakerInUse {
    tWorker& w;
    ~tMakerInUse() { w.objectMaker_ = nullptr; }
  } inUse{w_};
  w_.objectMaker_ = &maker;
  std::optional<tBackupResult> ending;  // the first result that ends the run
  std::string endingStatus;

  const auto takeOldest = [&] {
    tPending oldest = std::move(pending.front());
    pending.pop_front();
    if (oldest.ticket) {
      const tLaneResult uploaded = lanes.WaitUnlessStopped(
          *oldest.ticket, [this] { return Stopped(); }, kStopGrace);
      oldest.store->Uploaded(uploaded.result, uploaded.code, uploaded.text, false);
    }
    std::string status;
    const tBackupResult result = oldest.store->Conclude(status);
    oldest.store.reset();
    switch (result) {
      case kBackupStored:
        w_.RemoveJob(oldest.index);
        changedSinceUpload_ = true;
        break;
      case kBackupOutOfSpace:
        allStored = false;
        break;
      case kBackupFileProblem:
        break;
      case kBackupStopped:
      case kBackupTechnical:
        if (!ending) {
          ending = result;
          endingStatus = status;
        }
        break;
    }
  };
  // The next number: after the last stored and after every one on its way.
  const auto nextNumber = [&] {
    std::int32_t last = w_.roots_.versions->LastNumber;
    for (const tPending& entry : pending)
      if (entry.ticket) last = std::max(last, entry.store->Number());
    return last + 1;
  };

  for (int i = w_.Count() - 1; i >= 0 && !ending; --i) {
    for (int ahead = 1; ahead <= makeAhead && i - ahead >= 0; ++ahead)
      maker.Ahead(w_.Job(i - ahead).Path);
    while (!pending.empty() && (!pending.front().ticket || lanes.Ended(*pending.front().ticket)))
      takeOldest();
    tFileJob& job = w_.Job(i);
    const bool onLane = lanes.Available() && job.Size <= kLaneSourceBytes;
    if (!onLane)
      while (!pending.empty())
        takeOldest();
    if (ending) break;

    auto store = std::make_unique<tStoreFile>(w_, job, nextNumber());
    std::optional<std::uint64_t> ticket;
    if (store->Prepare()) {
      if (!onLane)
        store->UploadHere();
      else if (Stopped())
        store->StoppedBeforeUpload();
      else
        ticket = lanes.Start({.upload = true,
                              .local = store->ObjectFile(),
                              .remote = store->RemoteName(),
                              .display = store->Path(),
                              .then = {}});
    }
    pending.push_back({i, std::move(store), ticket});
    while (!pending.empty() && (!onLane || pending.size() > kLanesAhead))
      takeOldest();
  }
  while (!pending.empty())
    takeOldest();

  if (ending == kBackupStopped) {
    w_.LastRun = tRunOutcome::Stopped;
    return false;
  }
  if (ending == kBackupTechnical) {
    w_.ReorganizePending = true;
    TransferError(endingStatus);
    return false;
  }
  return true;
}

// Step 9f: the quota message, the index when anything changed, and how the run ended.
bool tWorker::tRun::Finish(bool allStored) {
  if (!allStored && !w_.QuotaWarned) {
    w_.QuotaWarned = true;
    w_.host_.MessageBox(kCaption, kQuotaTooSmall, kStyleInformation);
  }
  completed_ = allStored;
  // A server without an index gets this run's as well.
  if (w_.IndexFileChanged || changedSinceUpload_ || noServerIndex_) {
    w_.IndexFileChanged = true;
    if (!w_.WriteIndexOrTell()) return false;
    changedSinceUpload_ = false;
    // A failed upload keeps IndexFileChanged: the next run uploads again.
    if (w_.UploadIndex() != crOk)
      w_.LastRunNote += std::string(w_.LastRunNote.empty() ? "" : "\n") +
                        "Die Indexdatei konnte nicht zum Backup-Server übertragen werden; der "
                        "nächste Lauf überträgt sie.";
    w_.ReloadIndex();
  }
  w_.connection_->SetStepsDone(w_.connection_->GetStepsDone() + 1);
  std::string ignored;
  w_.RefreshQuota(ignored);
  if (!w_.LastRunNote.empty())
    w_.LastRun = tRunOutcome::Failed;
  else
    w_.LastRun = completed_ && w_.Count() == 0 ? tRunOutcome::Completed : tRunOutcome::FilesLeft;
  return false;
}

// The end sequence, however the run ended.
void tWorker::tRun::End() {
  // What the run stored or deleted and did not get into the server's index waits for the
  // next upload.
  if (changedSinceUpload_) w_.IndexFileChanged = true;
  w_.LastRunFilesLeft = w_.LastRun == tRunOutcome::NothingToDo ? 0 : w_.Count();
  w_.ClearJobs();
  w_.connection_->Disconnect();
  if (connected_) {
    Log("Trenne Verbindung mit Server");
    Log("");
  }
  if (!completed_) {
    std::string ignored;
    w_.Reorganize(true, true, ignored);
  }
  w_.CountVersions();
  w_.host_.SuspendTreeDrawing();
  w_.host_.ResumeTreeDrawing();
  w_.host_.Refresh();
}

void tWorker::RunJobs(bool interactive) {
  RefuseReentry();
  RotateLogIfLarge();
  LastRun = tRunOutcome::Failed;
  LastRunFilesLeft = 0;
  LastRunNote.clear();
  tRun run(*this, interactive);
  run.Run();
  run.End();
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
