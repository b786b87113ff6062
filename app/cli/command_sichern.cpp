#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/options.h"
#include "app/cli/run_meter.h"
#include "app/cli/session.h"
#include "engine/model_roots.h"
#include "engine/program_life.h"
#include "engine/service_pace.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/date_time.h"

namespace qb::cli {
namespace {

// What the last run left undone, on the error stream; the exit code of the command.
int RunExitCode(const tWorker& worker, std::FILE* err) {
  if (const int interrupted = InterruptExitCode(); interrupted != 0) return interrupted;
  if (!worker.LastRunNote.empty()) std::fprintf(err, "%s\n", worker.LastRunNote.c_str());
  switch (worker.LastRun) {
    case tRunOutcome::NothingToDo:
    case tRunOutcome::Completed:
      return kExitOk;
    case tRunOutcome::NotOnline:
      std::fprintf(err, "Keine Internetverbindung: %d fällige Dateien wurden nicht gesichert.\n",
                   worker.LastRunFilesLeft);
      return kExitFailure;
    case tRunOutcome::FilesLeft:
      std::fprintf(err,
                   "%d Dateien konnten nicht gesichert werden; sie werden beim nächsten Lauf "
                   "erneut versucht (Gründe im Protokoll).\n",
                   worker.LastRunFilesLeft);
      return kExitFailure;
    case tRunOutcome::SetInUse:
      std::fprintf(err,
                   "Um den Backupsatz für diese Installation zu übernehmen: quillbank-cli "
                   "sichern --backupsatz-uebernehmen\n");
      return kExitFailure;
    case tRunOutcome::Stopped:
      return 128 + 2;
    case tRunOutcome::Failed:
      break;
  }
  return kExitFailure;
}

// The bytes of the versions numbered above `before` (this run's).
std::int64_t BytesStoredAfter(tVerRoot& versions, std::int32_t before) {
  std::int64_t bytes = 0;
  versions.ForEachFile(false, [&](tVerFile& file) {
    for (int i = 0; i < file.Count(); ++i)
      if (file.Version(i)->Number > before)
        bytes += static_cast<std::uint32_t>(file.Version(i)->Size);
    return 0;
  });
  return bytes;
}

int Finish(tCliSession& session, std::int32_t before, tCommandContext& context,
           std::chrono::steady_clock::time_point started) {
  tWorker& worker = session.Worker();
  const bool saved = session.Save();
  const std::int32_t stored = session.Roots().versions->LastNumber - before;
  std::fprintf(context.out, "Neu gesicherte Versionen: %d, gesicherte Versionen insgesamt: %d\n",
               stored, worker.VersionCount);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  std::fprintf(
      context.out, "Gesichert: %d Dateien, %s in %s", stored,
      ShortSize(stored > 0 ? BytesStoredAfter(*session.Roots().versions, before) : 0).c_str(),
      ShortDuration(seconds).c_str());
  if (worker.LastRunFilesLeft > 0)
    std::fprintf(context.out, "; übrig: %d", worker.LastRunFilesLeft);
  std::fprintf(context.out, "\n");
  if (worker.NotDueYetCount > 0)
    std::fprintf(context.out,
                 "Noch nicht fällig: %d geänderte Dateien; ihr Zeitplan sichert die erste am %s "
                 "(jetzt sichern: quillbank-cli sichern --alle).\n",
                 worker.NotDueYetCount, FormatDateTime(worker.NextDueTime).c_str());
  const int code = RunExitCode(worker, context.err);
  return code == kExitOk && !saved ? static_cast<int>(kExitFailure) : code;
}

// The online answer of "--online-antwort"; false for an unknown one.
bool TakeOnlineAnswer(const tOptions& options, tCliHost& host) {
  const std::string answer = options.Value("--online-antwort").value_or("");
  if (answer == "ok") host.SetOnlineAnswer(tOnlineAnswer::Ok);
  if (answer == "abbrechen") host.SetOnlineAnswer(tOnlineAnswer::Cancel);
  if (answer == "nie") host.SetOnlineAnswer(tOnlineAnswer::NeverAsk);
  return answer.empty() || answer == "ok" || answer == "abbrechen" || answer == "nie";
}

}  // namespace

int RunSichern(tCommandContext& context) {
  const auto started = std::chrono::steady_clock::now();
  tOptions options;
  if (!options.Parse(context.args, {}, {"--backupsatz-uebernehmen", "--alle"}, context.err) ||
      !options.Words().empty()) {
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli sichern [--alle] [--backupsatz-uebernehmen]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  const std::int32_t before = session.Roots().versions->LastNumber;
  session.Worker().TakeOverBackupSet = options.Flag("--backupsatz-uebernehmen");
  session.Worker().AllChangedFiles = options.Flag("--alle");
  context.host.WatchQueue(&session.Worker());
  session.Worker().CollectJobs(true);
  context.host.ProgressEnd();
  return Finish(session, before, context, started);
}

int RunPruefen(tCommandContext& context) {
  const auto started = std::chrono::steady_clock::now();
  tOptions options;
  if (!options.Parse(context.args, {"--online-antwort"}, {}, context.err) ||
      !options.Words().empty() || !TakeOnlineAnswer(options, context.host)) {
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli pruefen [--online-antwort ok|abbrechen|nie]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  const std::int32_t before = session.Roots().versions->LastNumber;
  context.host.WatchQueue(&session.Worker());
  session.Worker().NextMonitorCheck = 0;
  session.Worker().MonitorTick(true);
  return Finish(session, before, context, started);
}

int RunDienst(tCommandContext& context) {
  tOptions options;
  if (!options.Parse(context.args, {"--online-antwort"}, {}, context.err) ||
      !options.Words().empty() || !TakeOnlineAnswer(options, context.host)) {
    std::fprintf(context.err, "Aufruf: quillbank-cli dienst [--online-antwort ok|abbrechen|nie]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  // Started while a command works with the data folder, the service waits for its turn.
  if (!session.OpenWhenFree()) return InterruptReceived() ? kExitOk : kExitFailure;
  if (!session.Load()) return kExitFailure;
  tProgramLife& life = session.Life();
  tWorker& worker = session.Worker();
  context.host.WatchQueue(&worker);
  std::fprintf(context.err, "Überwachung läuft; Beenden mit Strg+C.\n");
  // Every 5 seconds a tick, as the desktop program's timer does while its window is hidden;
  // the monitoring period decides when a tick checks. The data folder is held only while a
  // check runs, so that every other command works in between. Once a day the server's objects
  // are compared with the index first (engine/server_check.cpp).
  tServicePace pace = tServicePace::FromEnvironment();
  worker.Clock = pace.Clock();
  bool runStopped = false;
  bool userWasHere = false;  // another program changed the data folder since the last check
  bool toldBusy = false;
  tDateTime flagsCleared = worker.Clock();
  while (!InterruptReceived()) {
    if (life.ChangedSinceLetGo()) {
      // The user worked with the data folder (a command, the desktop program): as when the
      // window was shown, the questions of the absence may come again; and a changed
      // monitoring period or rule takes effect now.
      userWasHere = true;
      worker.NextMonitorCheck = 0;
    }
    if (worker.Clock() >= worker.NextMonitorCheck) {
      std::string error;
      bool busy = false;
      if (!life.TakeBack(error, &busy)) {
        if (!busy) {
          std::fprintf(context.err, "%s\n", error.c_str());
          return kExitFailure;
        }
        if (!toldBusy)
          std::fprintf(context.err,
                       "Ein anderes Quillbank-Programm arbeitet mit dem Datenordner; die Prüfung "
                       "folgt, sobald es fertig ist.\n");
        toldBusy = true;
      } else {
        toldBusy = false;
        // The questions of one absence (go online for overdue files, the quota notice) may
        // come again after the user was here, and at the latest after a day: a "nie" does
        // not hold for ever.
        if (userWasHere || worker.Clock() - flagsCleared >= 1.0) {
          worker.MonitorTick(false);
          flagsCleared = worker.Clock();
        }
        userWasHere = false;
        worker.CheckServerObjectsWhenDue();
        worker.LastRun = tRunOutcome::NothingToDo;
        worker.MonitorTick(true);
        runStopped = worker.LastRun == tRunOutcome::Stopped;
        const bool saved = session.Save();
        life.LetGo();
        if (!saved) return kExitFailure;
      }
    }
    if (!pace.WaitForNextTick(InterruptReceived)) break;
  }
  // Ended between checks, the service did all it was asked; a run it stopped did not.
  return runStopped ? InterruptExitCode() : static_cast<int>(kExitOk);
}

}  // namespace qb::cli
