/*
 * Implements "quota", which connects to the server only long enough for the worker to refresh its
 * quota figures. It then prints total, used and free space and free files, as JSON or text. The
 * figures are in KB and are multiplied by 1024 to give bytes. When QuotaKnown is false, only the
 * bytes this backup set takes according to the index can be shown.
 */
#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/json_writer.h"
#include "app/cli/options.h"
#include "app/cli/session.h"
#include "engine/worker.h"
#include "shell/core/paths.h"

namespace qb::cli {

int RunQuota(tCommandContext& context) {
  tOptions options;
  if (!options.Parse(context.args, {}, {"--json"}, context.err) || !options.Words().empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli quota [--json]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenToRead()) return kExitFailure;
  tWorker& worker = session.Worker();
  // The connection exists only for RefreshQuota and is closed right after it, before any output.
  const bool connected = worker.Connect(true, false, worker.SimpleProgressHandler(), false);
  context.host.ProgressEnd();
  if (!connected) {
    std::fprintf(context.err, "Keine Verbindung zum Backup-Server.\n");
    return kExitFailure;
  }
  std::string error;
  worker.RefreshQuota(error);
  worker.Connection().Disconnect();
  // A non-empty error fails the command even though the connect succeeded.
  if (!error.empty()) {
    std::fprintf(context.err, "%s\n", error.c_str());
    return kExitFailure;
  }
  if (options.Flag("--json")) {
    tJsonWriter json;
    json.BeginObject();
    json.Key("known");
    json.Boolean(worker.QuotaKnown);
    // The lambda writes a KB figure as bytes: 2048 KB becomes 2097152.
    const auto kb = [&json](std::int64_t value) { json.Integer(value * 1024); };
    json.Key("total_bytes");
    if (worker.QuotaKnown)
      kb(worker.QuotaTotalKb);
    else
      json.Null();
    json.Key("used_bytes");
    if (worker.QuotaKnown)
      kb(static_cast<std::int64_t>(worker.QuotaTotalKb) - worker.QuotaFreeKb);
    else
      json.Null();
    json.Key("free_bytes");
    if (worker.QuotaKnown)
      kb(worker.QuotaFreeKb);
    else
      json.Null();
    // File counts are written as they are, without the 1024 factor.
    json.Key("files_free");
    if (worker.QuotaKnown)
      json.Integer(worker.FilesFree);
    else
      json.Null();
    json.Key("files_total");
    if (worker.QuotaKnown)
      json.Integer(worker.FilesTotal);
    else
      json.Null();
    json.Key("stored_bytes");
    // stored_bytes is written even when the quota is unknown, because it comes from the index and
    // not from the server.
    json.Integer(worker.StoredBytes());
    json.EndObject();
    std::fprintf(context.out, "%s\n", json.Text().c_str());
    return kExitOk;
  }
  // For text output the KB figure is scaled to bytes, and FormatSize then picks the unit.
  auto size = [](std::int64_t kb) { return FormatSize("Byte", "KB", "MB", "GB", kb * 1024); };
  if (!worker.QuotaKnown) {
    // An ordinary server tells no quota: what this backup set takes, as the index knows it.
    std::fprintf(context.out,
                 "Speicherplatz (Gesamt): unbekannt\nFrei: unbekannt\n"
                 "Von diesem Backupsatz belegt:%s\n",
                 FormatSize("Byte", "KB", "MB", "GB", worker.StoredBytes()).c_str());
    return kExitOk;
  }
  std::fprintf(context.out,
               "Speicherplatz (Gesamt):%s\nBelegt:%s\nFrei:%s\nDateien frei: %d von %d\n",
               size(worker.QuotaTotalKb).c_str(),
               size(static_cast<std::int64_t>(worker.QuotaTotalKb) - worker.QuotaFreeKb).c_str(),
               size(worker.QuotaFreeKb).c_str(), worker.FilesFree, worker.FilesTotal);
  return kExitOk;
}

}  // namespace qb::cli
