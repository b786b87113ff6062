#include <chrono>
#include <cstdio>
#include <thread>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/options.h"
#include "app/cli/session.h"
#include "engine/model_roots.h"
#include "engine/worker.h"

namespace qb::cli {
namespace {

int Finish(tCliSession& session, std::int32_t before, tCommandContext& context) {
  tWorker& worker = session.Worker();
  session.Save();
  const std::int32_t stored = session.Roots().versions->LastNumber - before;
  std::fprintf(context.out, "Neu gesicherte Versionen: %d, gesicherte Versionen insgesamt: %d\n",
               stored, worker.VersionCount);
  return worker.ReorganizePending ? kExitFailure : kExitOk;
}

}  // namespace

int RunSichern(tCommandContext& context) {
  if (!context.args.empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli sichern\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  const std::int32_t before = session.Roots().versions->LastNumber;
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
  // the monitoring period decides when a tick checks.
  while (!InterruptReceived()) {
    const std::int32_t before = session.Roots().versions->LastNumber;
    worker.MonitorTick(true);
    if (session.Roots().versions->LastNumber != before || worker.IndexFileChanged) session.Save();
    for (int i = 0; i < 50 && !InterruptReceived(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  session.Save();
  return kExitOk;
}

}  // namespace qb::cli
