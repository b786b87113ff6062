#include <cstdio>
#include <cstdlib>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "app/cli/options.h"
#include "app/cli/session.h"
#include "app/cli/tree_lookup.h"
#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/name_policy.h"

namespace qb::cli {

int RunWiederherstellen(tCommandContext& context) {
  std::optional<std::string> keyWord = ObtainKeyWord(context.args, context.err);
  tOptions options;
  if (!options.Parse(context.args, {"--als", "--version", "--ueberschreiben"}, {}, context.err))
    return kExitUsage;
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
  if (overwrite == "ja") context.host.SetOverwriteAnswer(tOverwriteAnswer::Yes);
  if (overwrite == "alle") context.host.SetOverwriteAnswer(tOverwriteAnswer::All);
  if (overwrite == "nein") context.host.SetOverwriteAnswer(tOverwriteAnswer::No);
  if (overwrite == "abbrechen") context.host.SetOverwriteAnswer(tOverwriteAnswer::Cancel);

  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  tWorker& worker = session.Worker();
  // Restoring needs the key word of the account, as the key-word dialog asks for it.
  tErasingString check(KeyCheckFromKeyWord(*keyWord));
  EraseKey(*keyWord);
  if (UpperCase(check.Get()) != UpperCase(worker.Connection().GetKeyCheck())) {
    std::fprintf(context.err,
                 "Der von Ihnen eingegebene Schlüssel ist ungültig. Bitte korrigieren Sie Ihre "
                 "Eingabe.\n");
    return kExitFailure;
  }

  const std::string& path = options.Words()[0];
  const std::string target = options.Value("--als").value_or("*");
  std::string error;
  tRestoreResult result = kRestored;
  bool folder = false;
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
      result = worker.RestoreVersion(*chosen, target, error);
    } else {
      result = worker.RestoreFile(*file, target, error);
    }
  } else if (tVerDir* dir = FindStoredFolder(*session.Roots().versions, path)) {
    result = worker.RestoreDir(*dir, target, error);
    folder = true;
  } else {
    std::fprintf(context.err, "\"%s\" ist nicht gesichert.\n", path.c_str());
    return kExitFailure;
  }
  worker.EndRestore();
  context.host.ProgressEnd();
  // A folder restore names every file it passed over (to the output: the user chose so) and
  // every file it could not restore (to the error output).
  if (folder) {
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
