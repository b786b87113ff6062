/*
 * Implements "passwort", which sets a new server password. The new password comes from the
 * environment or is asked on the terminal. The server must accept it, by connecting and by listing
 * the backup folder, before it is written to the account file. If it is rejected, the connection
 * is given the old password back and nothing is saved.
 */
#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "app/cli/options.h"
#include "app/cli/session.h"
#include "engine/key_chain.h"
#include "engine/worker.h"
#include "shell/core/paths.h"

namespace qb::cli {

int RunPasswort(tCommandContext& context) {
  tOptions options;
  // No options and no words are accepted.
  if (!options.Parse(context.args, {}, {}, context.err) || !options.Words().empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli passwort\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  // The environment is consulted first and the terminal is asked only after that; an empty answer
  // counts as no password.
  std::optional<std::string> given = PasswordFromEnvironment();
  if (!given) given = AskSecret("Neues Passwort: ", context.err);
  if (!given || given->empty()) {
    std::fprintf(context.err,
                 "Kein Passwort: bitte QUILLBANK_PASSWORT setzen oder am Terminal eingeben.\n");
    return kExitFailure;
  }
  tErasingString password(std::move(*given));
  tWorker& worker = session.Worker();
  tQuillbankConnection& connection = worker.Connection();
  // The old password is kept so that a rejected new one can be undone before anything is saved.
  tErasingString old(connection.GetPassword());
  connection.SetPassword(password.Get());

  // The server must take it: the log-in (FTP) and a listing of the backup folder (WebDAV
  // answers a wrong password with 401 there).
  bool accepted = worker.Connect(true, false, worker.SimpleProgressHandler(), false);
  // The reason is taken from the connection's last text at whichever step fails, either the
  // connect or the listing.
  std::string why = accepted ? "" : connection.GetLastText();
  if (accepted) {
    std::vector<std::string> objects;
    const tConnectionResult listed =
        connection.ListDir(connection.GetBackupDir(), kListObjects, objects);
    accepted = listed == crOk;
    if (!accepted) why = connection.GetLastText();
  }
  // The connection is closed and the progress ended on both outcomes, before any message is
  // printed.
  connection.Disconnect();
  context.host.ProgressEnd();
  if (!accepted) {
    connection.SetPassword(old.Get());
    std::fprintf(context.err,
                 "Der Server hat das neue Passwort nicht angenommen; gespeichert bleibt das "
                 "bisherige. (%s)\n",
                 TerminalLines(why).c_str());
    return kExitFailure;
  }
  // A result of 0 from SaveAccountFile is treated as failure.
  if (worker.SaveAccountFile() == 0) {
    std::fprintf(context.err, "Die Kontodatei %s kann nicht geschrieben werden.\n",
                 AppFile(kAccountFileName).c_str());
    return kExitFailure;
  }
  std::fprintf(context.out, "Das neue Passwort wurde vom Server angenommen und gespeichert.\n");
  return kExitOk;
}

}  // namespace qb::cli
