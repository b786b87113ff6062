/*
 * Runs the "wiederherstellen" command: it reads the key word and options, checks the key word
 * against the account's stored key check, and restores a stored file, or otherwise a stored
 * folder, at its old place or under --als. Before the worker runs, the expected targets and sizes
 * are handed to the host. Afterwards the worker's misses are printed and a summary of files, bytes
 * and time is shown. Exit codes: 2 for a wrong call, 1 for failure, the interrupt code after
 * Ctrl+C or SIGTERM, and 0 otherwise.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "app/cli/options.h"
#include "app/cli/output.h"
#include "app/cli/run_meter.h"
#include "app/cli/session.h"
#include "app/cli/tree_lookup.h"
#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/name_policy.h"
#include "shell/core/paths.h"

namespace qb::cli {
namespace {

// The files of a folder restore: each file with a usable version, below `target` as the
// restore names it.
void PlanFolder(const tVerDir& dir, const std::string& target,
                std::vector<std::pair<std::string, std::int64_t>>& planned) {
  // Only files whose LatestVersion(0) is non-null are planned; each size is taken as a 32-bit
  // unsigned value and widened.
  for (int i = 0; i < dir.FileCount(); ++i)
    if (const tVerVersion* latest = dir.File(i)->LatestVersion(0))
      planned.emplace_back(JoinPath(target, dir.File(i)->Name()),
                           static_cast<std::uint32_t>(latest->Size));
  // Recurses into each subfolder with the subfolder's name appended to the target, so the planned
  // names follow the folder tree.
  for (int i = 0; i < dir.Count(); ++i)
    if (const tVerDir* sub = dir.SubDir(i))
      PlanFolder(*sub, JoinPath(target, sub->GetName()), planned);
}

}  // namespace

int RunWiederherstellen(tCommandContext& context) {
  // The key word is obtained before the options are parsed. A missing key word is acted on only
  // after the usage checks, so a wrong call still returns 2 and not 1.
  std::optional<std::string> keyWord = ObtainKeyWord(context.args, context.err);
  tOptions options;
  if (!options.Parse(context.args, {"--als", "--version", "--ueberschreiben"}, {}, context.err))
    return kExitUsage;
  // An absent --ueberschreiben becomes empty, which leaves the overwrite question to the host's
  // default.
  const std::string overwrite = options.Value("--ueberschreiben").value_or("");
  if (options.Words().size() != 1 ||
      !(overwrite.empty() || overwrite == "ja" || overwrite == "alle" || overwrite == "nein" ||
        overwrite == "abbrechen")) {
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli wiederherstellen PFAD [--als ZIEL] [--version N] "
                 "[--ueberschreiben ja|alle|nein|abbrechen]\n");
    return kExitUsage;
  }
  if (!keyWord) return kExitFailure;
  // Presetting the answer on the host lets the restore proceed without asking when a target
  // already exists.
  if (overwrite == "ja") context.host.SetOverwriteAnswer(tOverwriteAnswer::Yes);
  if (overwrite == "alle") context.host.SetOverwriteAnswer(tOverwriteAnswer::All);
  if (overwrite == "nein") context.host.SetOverwriteAnswer(tOverwriteAnswer::No);
  if (overwrite == "abbrechen") context.host.SetOverwriteAnswer(tOverwriteAnswer::Cancel);

  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  tWorker& worker = session.Worker();
  // Restoring needs the key word of the account, as the key-word dialog asks for it.
  tErasingString check(KeyCheckFromKeyWord(*keyWord));
  // The key word is wiped right after its check value is derived. The comparison below ignores
  // case through UpperCase.
  EraseKey(*keyWord);
  if (UpperCase(check.Get()) != UpperCase(worker.Connection().GetKeyCheck())) {
    std::fprintf(context.err,
                 "Der von Ihnen eingegebene Schlüssel ist ungültig. Bitte korrigieren Sie Ihre "
                 "Eingabe.\n");
    return kExitFailure;
  }

  const auto started = std::chrono::steady_clock::now();
  const std::string path = UserPath(options.Words()[0]);
  // "*" stands for the old location; it is also tested below to name planned targets by their
  // stored full path.
  const std::string target =
      options.Value("--als") ? UserPath(*options.Value("--als")) : std::string("*");
  std::string error;
  tRestoreResult result = kRestored;
  bool folder = false;
  // The files the restore will write (their targets as the progress names them, and sizes).
  std::vector<std::pair<std::string, std::int64_t>> planned;
  // The file lookup comes first, so a path that names both a stored file and a stored folder
  // restores the file.
  if (tVerFile* file = FindStoredFile(*session.Roots().versions, path)) {
    if (const auto number = options.Value("--version")) {
      tVerVersion* chosen = nullptr;
      for (int i = 0; i < file->Count(); ++i)
        if (std::to_string(file->Version(i)->Number) == *number) chosen = file->Version(i);
      if (!chosen) {
        std::fprintf(context.err, "Die Datei \"%s\" hat keine Version %s.\n", path.c_str(),
                     number->c_str());
        return kExitFailure;
      }
      planned.emplace_back(target == "*" ? file->FullName() : target,
                           static_cast<std::uint32_t>(chosen->Size));
      context.host.PlanFiles(planned);
      result = worker.RestoreVersion(*chosen, target, error);
    } else {
      // A file with no usable latest version plans nothing, but the restore is still attempted.
      if (const tVerVersion* latest = file->LatestVersion(0))
        planned.emplace_back(target == "*" ? file->FullName() : target,
                             static_cast<std::uint32_t>(latest->Size));
      context.host.PlanFiles(planned);
      result = worker.RestoreFile(*file, target, error);
    }
  } else if (tVerDir* dir = FindStoredFolder(*session.Roots().versions, path)) {
    PlanFolder(*dir, target == "*" ? dir->FolderPath() : target, planned);
    context.host.PlanFiles(planned);
    result = worker.RestoreDir(*dir, target, error);
    folder = true;
  } else {
    std::fprintf(context.err, "\"%s\" ist nicht gesichert.\n", path.c_str());
    return kExitFailure;
  }
  // Both calls are reached on every path that ran a restore, including failed ones.
  worker.EndRestore();
  context.host.ProgressEnd();
  // A folder restore names every file it passed over (to the output: the user chose so) and
  // every file it could not restore (to the error output).
  if (folder) {
    // Two passes: the files passed over go to the output first, then the failures to the error
    // output, each under its header printed once.
    for (const bool skipped : {true, false}) {
      bool first = true;
      for (const tRestoreMiss& miss : worker.RestoreMisses) {
        if (miss.skipped != skipped) continue;
        std::FILE* stream = skipped ? context.out : context.err;
        if (first) std::fprintf(stream, skipped ? "Übergangen:\n" : "Nicht wiederhergestellt:\n");
        first = false;
        std::fprintf(stream, "  %s: %s\n", TerminalText(miss.target).c_str(),
                     TerminalLines(miss.status).c_str());
      }
    }
  }
  // What was done: files, bytes, time, and what was passed over or missed.
  std::int32_t skipped = 0;
  std::int32_t missed = 0;
  std::int64_t missedBytes = 0;
  for (const tRestoreMiss& miss : worker.RestoreMisses) {
    // missedBytes adds the planned size of each miss whose target matches a planned name, so the
    // byte total below leaves out skipped and failed files.
    ++(miss.skipped ? skipped : missed);
    for (const auto& [name, size] : planned)
      if (name == miss.target) missedBytes += size;
  }
  // kRestoreKept means the single target was left as it was: it counts as one skipped file and
  // zero bytes.
  if (result == kRestoreKept) skipped = 1;
  std::int64_t plannedBytes = 0;
  for (const auto& item : planned)
    plannedBytes += item.second;
  if (result < kRestoreStop) {
    // Clamped at 0 because skipped and missed can exceed the planned count, for example when a
    // kept file was never planned. Example: 3 planned files of 10 bytes each, with one skipped and
    // one missed, report 1 file and 10 bytes.
    const auto restored = static_cast<std::int32_t>(planned.size()) - skipped - missed;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    std::fprintf(context.out, "Wiederhergestellt: %d Dateien, %s in %s",
                 restored < 0 ? 0 : restored,
                 ShortSize(result == kRestoreKept ? 0 : plannedBytes - missedBytes).c_str(),
                 ShortDuration(seconds).c_str());
    if (skipped > 0) std::fprintf(context.out, "; übergangen: %d", skipped);
    if (missed > 0) std::fprintf(context.out, "; nicht wiederhergestellt: %d", missed);
    std::fprintf(context.out, "\n");
  }
  // A result at or above kRestoreStop prints the worker's error and returns the interrupt code if
  // there is one, otherwise 1.
  if (result >= kRestoreStop) {
    if (!error.empty()) std::fprintf(context.err, "%s\n", TerminalLines(error).c_str());
    // Stopped by Ctrl+C or SIGTERM: 130 or 143.
    if (const int interrupted = InterruptExitCode(); interrupted != 0) return interrupted;
    return kExitFailure;
  }
  std::fprintf(context.out, result == kRestoreKept ? "Übergangen: das Ziel existiert bereits.\n"
                                                   : "Wiederhergestellt.\n");
  return kExitOk;
}

}  // namespace qb::cli
