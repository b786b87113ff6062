/*
 * Sets up an unconfigured data folder from the command line: it checks the arguments, obtains the
 * key word and the password, refuses a folder that already has an index, writes the connection
 * settings, opens a session and drives tSetupFlow. The flow runs in a fixed order: ConnectAccount,
 * FindBackups, then either the recovery path (choose a backup set on WebDAV, CheckKeyWord,
 * FinishRecovery) or the new path (wipe an old FTP backup, SetNewKeyWord, name the set on WebDAV,
 * FinishNew). Each failed flow step ends with kExitFailure, and bad arguments end with kExitUsage.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "app/cli/options.h"
#include "app/cli/session.h"
#include "engine/key_chain.h"
#include "engine/setup_flow.h"
#include "engine/worker.h"
#include "platform/file_system.h"
#include "platform/name_policy.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/connection_base.h"

namespace qb::cli {
namespace {

// The computer's name as a backup-set name: lower case, other characters as "_".
std::string ComputerName() {
  char name[256] = {};
  // The buffer is zeroed and one byte less is passed, so a truncated name still ends in a
  // terminator.
  if (gethostname(name, sizeof name - 1) != 0) return "computer";
  std::string result = LowerCase(name);
  for (char& c : result)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
  return result.empty() ? "computer" : result;
}

}  // namespace

int RunEinrichten(tCommandContext& context) {
  tOptions options;
  // A new key word is asked twice on the terminal; a recovery checks it against the index.
  const bool recovery =
      std::find(context.args.begin(), context.args.end(), "--datenrettung") != context.args.end();
  // A missing key word is reported only after the usage check, so a malformed call still gets the
  // usage text first.
  std::optional<std::string> keyWord = ObtainKeyWord(context.args, context.err, !recovery);
  if (!options.Parse(context.args,
                     {"--art", "--benutzer", "--adresse", "--backupsatz", "--zertifikat"},
                     {"--datenrettung", "--vorhandene-loeschen", "--aktiv"}, context.err))
    return kExitUsage;
  const auto kind = options.Value("--art");
  const auto user = options.Value("--benutzer");
  // --art must be webdav or ftp and --benutzer must be given; any leftover plain word is rejected.
  if (!kind || (*kind != "webdav" && *kind != "ftp") || !user || !options.Words().empty()) {
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli einrichten --art webdav|ftp --benutzer BENUTZER "
                 "[--adresse ADRESSE] [--backupsatz NAME] [--datenrettung] [--aktiv] "
                 "[--zertifikat DATEI]\n");
    return kExitUsage;
  }
  if (!keyWord) return kExitFailure;
  // From here the key word and the password are kept only in tErasingString holders.
  tErasingString word(std::move(*keyWord));
  std::optional<std::string> password;
  // The environment is tried first, then a terminal prompt.
  password = PasswordFromEnvironment();
  if (!password) password = AskSecret("Passwort: ", context.err);
  if (!password) {
    std::fprintf(context.err,
                 "Kein Passwort: bitte QUILLBANK_PASSWORT setzen oder am Terminal eingeben.\n");
    return kExitFailure;
  }
  tErasingString secret(std::move(*password));
  const bool webDav = *kind == "webdav";

  // Checked after the credentials are gathered but before any setting is written, so an installed
  // folder is left unchanged.
  if (PathExists(AppFile(kIndexFileName))) {
    std::fprintf(context.err, "Dieser Datenordner ist bereits eingerichtet (%s ist vorhanden).\n",
                 AppFile(kIndexFileName).c_str());
    return kExitFailure;
  }
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  WriteSetting(kWebDAV, webDav);
  if (const auto address = options.Value("--adresse"))
    WriteSetting(webDav ? kWebDAVBasis : kFTPServer, *address);
  if (const auto certificate = options.Value("--zertifikat")) {
    // A server with a certificate of its own: the file is trusted besides the system's
    // store (verification itself is never switched off).
    const std::string file = AbsolutePath(*certificate);
    if (!IsExistingFile(file)) {
      std::fprintf(context.err, "Die Zertifikatsdatei %s gibt es nicht.\n",
                   TerminalText(file).c_str());
      return kExitUsage;
    }
    WriteSetting(kTLSZertifikat, file);
  }

  tCliSession session(context);
  // Open gets 1 for WebDAV and 0 for FTP.
  if (!session.Open(webDav ? 1 : 0)) return kExitFailure;
  tWorker& worker = session.Worker();
  // Answers Yes to every question box the flow asks, such as deleting existing data.
  if (options.Flag("--vorhandene-loeschen")) context.host.SetQuestionAnswer(kIdYes);
  // FTP: passive data connections unless the server needs active ones.
  if (auto* base = dynamic_cast<tConnectionBase*>(&worker.Connection()); base && !webDav)
    base->Account().passive = !options.Flag("--aktiv");
  tSetupFlow flow(worker);
  flow.repeatKeyWord = false;  // a wrong key word is never printed
  if (!flow.ConnectAccount(*user, secret.Get())) return kExitFailure;
  const tBackupsFound found = flow.FindBackups();
  // Apart from Error, the result decides below between recovery and a new setup.
  if (found == tBackupsFound::Error) return kExitFailure;

  if (options.Flag("--datenrettung")) {
    // A recovery needs at least one backup on the server.
    if (found != tBackupsFound::Some) {
      std::fprintf(context.err, "Auf dem Server gibt es keine Sicherung zu diesem Konto.\n");
      return kExitFailure;
    }
    if (webDav) {
      std::string set = options.Value("--backupsatz").value_or("");
      // When the server has exactly one set, it is taken without --backupsatz; with several and
      // none named, they are listed and the run ends with a usage error.
      if (set.empty() && flow.BackupSets().size() == 1) set = flow.BackupSets().front();
      if (set.empty()) {
        std::fprintf(context.err, "Bitte einen Backupsatz mit --backupsatz wählen:\n");
        for (const std::string& name : flow.BackupSets())
          std::fprintf(context.err, "  %s\n", TerminalText(name).c_str());
        return kExitUsage;
      }
      if (!flow.ChooseBackupSet(set)) return kExitFailure;
    }
    // Any result other than kIndexLoaded, such as a wrong key word, fails without showing the
    // word.
    if (flow.CheckKeyWord(word.Get()) != kIndexLoaded) return kExitFailure;
    if (!flow.FinishRecovery()) return kExitFailure;
    std::fprintf(context.out, "Die Sicherung wurde übernommen: %d gesicherte Versionen.\n",
                 worker.CountVersions());
    return kExitOk;
  }

  // On FTP an existing backup is wiped before the new key word is set; on WebDAV other sets stay
  // and the new one gets its own name.
  if (found == tBackupsFound::Some && !webDav && !flow.WipeOldBackup()) return kExitFailure;
  if (!flow.SetNewKeyWord(word.Get())) return kExitFailure;
  // Without --backupsatz the set is named after the computer.
  if (webDav && !flow.NameBackupSet(options.Value("--backupsatz").value_or(ComputerName())))
    return kExitFailure;
  if (!flow.FinishNew()) return kExitFailure;
  std::fprintf(context.out,
               "Orvane Quillbank ist nun bereit! Bewahren Sie Ihr Schlüsselwort gut auf: ohne es "
               "kann nach einem Datenverlust nichts wiederhergestellt werden.\n"
               "Das Schlüsselblatt zum Ausdrucken schreibt: quillbank-cli schluesselblatt "
               "DATEI.rtf\n");
  return kExitOk;
}

}  // namespace qb::cli
