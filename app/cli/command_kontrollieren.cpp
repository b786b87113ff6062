/*
 * Checks the stored backup against the index and reports the outcome: VerifyBackup runs with a
 * progress callback that feeds the host's run meter and status line, and --vollstaendig makes it a
 * full check. After the run the session is saved, so that versions found missing stay marked, and
 * the findings and totals are printed as text or JSON. An interrupt's exit code comes first;
 * otherwise the exit is 0 only when the report agrees and saving succeeded.
 */
#include <chrono>
#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/json_writer.h"
#include "app/cli/options.h"
#include "app/cli/run_meter.h"
#include "app/cli/session.h"
#include "engine/verify.h"
#include "engine/worker.h"

namespace qb::cli {
namespace {

const char* KindWord(tVerifyFindingKind kind) {
  switch (kind) {
    case tVerifyFindingKind::Missing:
      return "missing";
    case tVerifyFindingKind::Orphan:
      return "orphan";
    case tVerifyFindingKind::Damaged:
      return "damaged";
    case tVerifyFindingKind::Unreadable:
      return "unreadable";
    case tVerifyFindingKind::IndexMissing:
      return "index_missing";
    case tVerifyFindingKind::IndexForeign:
      return "index_foreign";
  }
  // Kinds outside the listed ones give an empty word.
  return "";
}

// seconds is passed in by the caller and covers the whole command, including the save.
std::string Json(const tVerifyReport& report, std::int64_t seconds) {
  tJsonWriter json;
  json.BeginObject();
  json.Key("agrees");
  json.Boolean(report.Agrees());
  json.Key("completed");
  json.Boolean(report.completed);
  json.Key("error");
  json.StringOrNull(report.error);
  json.Key("full");
  json.Boolean(report.full);
  json.Key("versions");
  json.Integer(report.versions);
  json.Key("known_missing");
  json.Integer(report.knownMissing);
  json.Key("objects");
  json.Integer(report.objects);
  json.Key("checked");
  json.Integer(report.checked);
  json.Key("checked_bytes");
  json.Integer(report.checkedBytes);
  json.Key("seconds");
  json.Integer(seconds);
  json.Key("findings");
  json.BeginArray();
  for (const tVerifyFinding& finding : report.findings) {
    json.BeginObject();
    json.Key("kind");
    json.String(KindWord(finding.kind));
    json.Key("path");
    json.StringOrNull(finding.path);
    json.Key("number");
    json.Integer(finding.number);
    json.Key("object");
    json.String(finding.object);
    json.Key("text");
    json.String(finding.text);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

}  // namespace

int RunKontrollieren(tCommandContext& context) {
  // Timing starts before the session is opened.
  const auto started = std::chrono::steady_clock::now();
  tOptions options;
  // No option takes a value, and any plain word is a usage error.
  if (!options.Parse(context.args, {}, {"--vollstaendig", "--json"}, context.err) ||
      !options.Words().empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli kontrollieren [--vollstaendig] [--json]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  tWorker& worker = session.Worker();
  // The progress line counts the objects checked.
  const tVerifyReport report = VerifyBackup(
      worker, options.Flag("--vollstaendig"),
      [&context](std::int32_t done, std::int32_t total, std::int64_t bytesDone,
                 std::int64_t bytesTotal, const std::string& path) {
        tRunMeter& meter = context.host.Meter();
        // The meter starts on the first callback, with the totals from that call; later calls only
        // update the counts.
        if (!meter.Active())
          meter.BeginCounted(total, bytesTotal, std::chrono::steady_clock::now());
        meter.Set(done, bytesDone);
        // A callback without a path draws nothing and never stops the check; otherwise
        // ProgressTwo's result, false after a stop request, goes back to VerifyBackup, and the bar
        // shows the meter's fraction rather than the 0.
        return path.empty() || context.host.ProgressTwo("Prüfe Sicherungsdatei", path, 0);
      });
  // Clears the status line before the report is printed.
  context.host.ProgressEnd();
  // Versions found missing are kept marked, as the run keeps them.
  const bool saved = session.Save();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  if (options.Flag("--json")) {
    std::fprintf(context.out, "%s\n", Json(report, seconds).c_str());
  } else {
    for (const tVerifyFinding& finding : report.findings)
      std::fprintf(context.out, "%s\n", TerminalLines(finding.text).c_str());
    std::fprintf(context.out, "Versionen: %d (als fehlend bekannt: %d), Sicherungsdateien: %d",
                 report.versions, report.knownMissing, report.objects);
    // The checked count and bytes are printed only for a full check.
    if (report.full)
      std::fprintf(context.out, ", geprüft: %d (%s)", report.checked,
                   ShortSize(report.checkedBytes).c_str());
    std::fprintf(context.out, ", Abweichungen: %zu, Zeit: %s\n", report.findings.size(),
                 ShortDuration(seconds).c_str());
    if (report.Agrees()) std::fprintf(context.out, "Alles stimmt überein.\n");
  }
  // Any error goes to stderr in both output modes, in addition to its place in the JSON.
  if (!report.error.empty()) std::fprintf(context.err, "%s\n", TerminalLines(report.error).c_str());
  // After a signal its exit code wins even when everything agrees, for example 130 after Ctrl+C.
  if (const int interrupted = InterruptExitCode(); interrupted != 0) return interrupted;
  return report.Agrees() && saved ? kExitOk : kExitFailure;
}

}  // namespace qb::cli
