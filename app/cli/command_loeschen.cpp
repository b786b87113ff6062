/*
 * Implements "loeschen", which removes entries from the backup index: one version of a file
 * (--version N), a whole file entry, or a folder with everything below it. Every branch first asks
 * for confirmation, which --ja replaces. Afterwards the version count is recounted and the session
 * is saved. The server objects themselves are not touched here; the output says they go in a later
 * run. unistd.h supplies isatty, which chooses the wording of the refusal.
 */
#include <unistd.h>

#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/options.h"
#include "app/cli/output.h"
#include "app/cli/session.h"
#include "app/cli/tree_lookup.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/date_time.h"

namespace qb::cli {
namespace {

// The user's yes: --ja, or the answer on the terminal to the question of the restore mode.
bool Confirmed(const tOptions& options, const std::string& caption, const std::string& question,
               std::FILE* err) {
  // With --ja no question is printed at all, which is the only way to confirm without a terminal.
  if (options.Flag("--ja")) return true;
  std::fprintf(err, "%s\n", TerminalText(caption).c_str());
  if (AskYes(TerminalText(question), err)) return true;
  return false;
}

// Any refusal ends here with a failure exit. When stdin is not a terminal no answer could have
// been given, so the message points to --ja.
int NotDeleted(tCommandContext& context) {
  std::fprintf(context.err, isatty(STDIN_FILENO) == 1
                                ? "Nichts gelöscht.\n"
                                : "Nichts gelöscht: ohne Terminal bitte mit --ja bestätigen.\n");
  return kExitFailure;
}

}  // namespace

int RunLoeschen(tCommandContext& context) {
  tOptions options;
  // --version takes a value and --ja is a flag; exactly one path word is required.
  if (!options.Parse(context.args, {"--version"}, {"--ja"}, context.err) ||
      options.Words().size() != 1) {
    std::fprintf(context.err, "Aufruf: quillbank-cli loeschen PFAD [--version N] [--ja]\n");
    return kExitUsage;
  }
  const std::string path = UserPath(options.Words()[0]);
  const auto number = options.Value("--version");
  tCliSession session(context);
  // The session is opened with OpenInstalled rather than OpenToRead, because the index is changed
  // and saved.
  if (!session.OpenInstalled()) return kExitFailure;
  tVerRoot& versions = *session.Roots().versions;
  tVerFile* file = FindStoredFile(versions, path);
  // A file match takes precedence: the folder lookup runs only when no file has this path.
  tVerDir* dir = file ? nullptr : FindStoredFolder(versions, path);
  // This fails when nothing matches, and also when --version is given for a folder, since only
  // files have versions; the message wording follows that choice.
  if (!file && (!dir || number)) {
    std::fprintf(
        context.err,
        number ? "Die Datei \"%s\" ist nicht gesichert.\n" : "\"%s\" ist nicht gesichert.\n",
        TerminalText(path).c_str());
    return kExitFailure;
  }

  std::string deleted;
  if (file && number) {
    tVerVersion* chosen = nullptr;
    // The number is compared as text with std::to_string of each version number, so "07" or "+7"
    // matches nothing. If two versions carry the same number, the last one wins.
    for (int i = 0; i < file->Count(); ++i)
      if (std::to_string(file->Version(i)->Number) == *number) chosen = file->Version(i);
    if (!chosen) {
      std::fprintf(context.err, "Die Datei \"%s\" hat keine Version %s.\n",
                   TerminalText(path).c_str(), number->c_str());
      return kExitFailure;
    }
    if (!Confirmed(options, "Dateiversion aus dem Backup löschen",
                   "Wollen Sie die Sicherung der gewählten Datei vom " +
                       FormatDateTime(chosen->BackupTime) + " wirklich aus dem Backup löschen?",
                   context.err))
      return NotDeleted(context);
    // The only version goes with its file entry, as in the restore mode.
    if (file->Count() == 1)
      file->Dir()->DeleteFile(file);
    else
      file->DeleteVersion(chosen);
    // The result is phrased for the final message, for example "Version 3 von /a/b.txt".
    deleted = "Version " + *number + " von " + path;
  } else if (file) {
    if (!Confirmed(options, "Dateien/Verzeichnisse aus dem Backup löschen",
                   "Wollen Sie die gewählten Dateien/Verzeichnisse wirklich aus dem Backup "
                   "löschen?",
                   context.err))
      return NotDeleted(context);
    // The file entry goes with all of its versions.
    file->Dir()->DeleteFile(file);
    deleted = path;
  } else {
    if (!Confirmed(options, "Verzeichnis aus dem Backup löschen",
                   "Wollen Sie das Laufwerk/Verzeichnis \"" + path +
                       "\" (und alle Unterverzeichnisse) wirklich aus dem Backup löschen?",
                   context.err))
      return NotDeleted(context);
    // The folder node is destroyed, and the message describes it as gone "with everything in it".
    tGenericNode::Destroy(dir);
    deleted = path + " mit allem darin";
  }
  // The count is recomputed from the reduced tree before saving, so the worker's version count
  // matches the index it writes.
  session.Worker().CountVersions();
  // Only the index changes now; the objects leave the server with the next run that stores
  // files (its full reorganisation finds them without a version).
  if (!session.Save()) return kExitFailure;
  // Success is reported only after Save has succeeded.
  std::fprintf(context.out,
               "Aus dem Backup gelöscht: %s\nDie Sicherungsdateien werden beim nächsten Lauf, der "
               "Dateien sichert, vom Server gelöscht.\n",
               TerminalText(deleted).c_str());
  return kExitOk;
}

}  // namespace qb::cli
