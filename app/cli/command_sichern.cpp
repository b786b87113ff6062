#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/options.h"
#include "app/cli/session.h"
#include "engine/model_roots.h"
#include "engine/service_pace.h"
#include "engine/worker.h"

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

int Finish(tCliSession& session, std::int32_t before, tCommandContext& context) {
  tWorker& worker = session.Worker();
  const bool saved = session.Save();
  const std::int32_t stored = session.Roots().versions->LastNumber - before;
  std::fprintf(context.out, "Neu gesicherte Versionen: %d, gesicherte Versionen insgesamt: %d\n",
               stored, worker.VersionCount);
  const int code = RunExitCode(worker, context.err);
  return code == kExitOk && !saved ? static_cast<int>(kExitFailure) : code;
}

}  // namespace

int RunSichern(tCommandContext& context) {
  tOptions options;
  if (!options.Parse(context.args, {}, {"--backupsatz-uebernehmen"}, context.err) ||
      !options.Words().empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli sichern [--backupsatz-uebernehmen]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  const std::int32_t before = session.Roots().versions->LastNumber;
  session.Worker().TakeOverBackupSet = options.Flag("--backupsatz-uebernehmen");
  session.Worker().CollectJobs(true);
  context.host.ProgressEnd();
  return Finish(session, before, context);
}

int RunPruefen(tCommandContext& context) {
  tOptions options;
  if (!options.Parse(context.args, {"--online-antwort"}, {}, context.err)) return kExitUsage;
  const std::string answer = options.Value("--online-antwort").value_or("");
  if (!options.Words().empty() ||
      !(answer.empty() || answer == "ok" || answer == "abbrechen" || answer == "nie")) {
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli pruefen [--online-antwort ok|abbrechen|nie]\n");
    return kExitUsage;
  }
  if (answer == "ok") context.host.SetOnlineAnswer(tOnlineAnswer::Ok);
  if (answer == "abbrechen") context.host.SetOnlineAnswer(tOnlineAnswer::Cancel);
  if (answer == "nie") context.host.SetOnlineAnswer(tOnlineAnswer::NeverAsk);
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  const std::int32_t before = session.Roots().versions->LastNumber;
  session.Worker().NextMonitorCheck = 0;
  session.Worker().MonitorTick(true);
  return Finish(session, before, context);
}

int RunDienst(tCommandContext& context) {
  if (!context.args.empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli dienst\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  tWorker& worker = session.Worker();
  std::fprintf(context.err, "Überwachung läuft; Beenden mit Strg+C.\n");
  // Every 5 seconds a tick, as the desktop program's timer does while its window is hidden;
  // the monitoring period decides when a tick checks. Once a day the server's objects are
  // compared with the index first (engine/server_check.cpp).
  tServicePace pace = tServicePace::FromEnvironment();
  worker.Clock = pace.Clock();
  bool runStopped = false;
  while (!InterruptReceived()) {
    const std::int32_t before = session.Roots().versions->LastNumber;
    worker.CheckServerObjectsWhenDue();
    worker.LastRun = tRunOutcome::NothingToDo;
    worker.MonitorTick(true);
    runStopped = worker.LastRun == tRunOutcome::Stopped;
    if (session.Roots().versions->LastNumber != before || worker.IndexFileChanged) session.Save();
    if (!pace.WaitForNextTick(InterruptReceived)) break;
  }
  const bool saved = session.Save();
  // Ended between checks, the service did all it was asked; a run it stopped did not.
  if (runStopped) return InterruptExitCode();
  return saved ? kExitOk : kExitFailure;
}

}  // namespace qb::cli
