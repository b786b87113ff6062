/*
 * Wraps tProgramLife for the command-line program and writes its error texts to the command's err
 * stream. A command opens the data directory with Open, OpenWhenFree or OpenToRead. It loads the
 * account and the index through Load (OpenToRead calls Load itself) and writes back with Save. The
 * session keeps a reference to the command's context, which must outlive it.
 */
#include "app/cli/session.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "engine/connection_factory.h"
#include "engine/restore_journal.h"
#include "engine/worker.h"
#include "platform/data_lock.h"
#include "platform/file_system.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/connection.h"

namespace qb::cli {

tCliSession::tCliSession(tCommandContext& context) : context_(context), life_(context.host) {}

bool tCliSession::Open(int webDav) {
  std::string error;
  if (life_.Open(error, webDav)) return true;
  std::fprintf(context_.err, "%s\n", error.c_str());
  return false;
}

bool tCliSession::OpenWhenFree() {
  bool told = false;
  for (;;) {
    std::string error;
    bool busy = false;
    // -1 keeps the kind from the settings. Only a failure that sets busy leads to waiting; any
    // other failure ends with its message.
    if (life_.Open(error, -1, &busy)) return true;
    if (!busy) {
      std::fprintf(context_.err, "%s\n", error.c_str());
      return false;
    }
    if (!told)
      std::fprintf(context_.err,
                   "Ein anderes Quillbank-Programm arbeitet gerade mit dem Datenordner; es geht "
                   "weiter, sobald es fertig ist.\n");
    told = true;
    // Waits about a second between tries in ten 100 ms steps, so an interrupt is noticed within
    // 100 ms.
    for (int i = 0; i < 10; ++i) {
      if (InterruptReceived()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

namespace {

bool SetUpOrSay(std::FILE* err) {
  // Whether the account file exists decides if the folder is set up; nothing is created here.
  if (PathExists(AppFile(kAccountFileName))) return true;
  std::fprintf(err,
               "Dieser Datenordner (%s) ist noch nicht eingerichtet. Bitte zuerst "
               "\"quillbank-cli einrichten\" ausführen.\n",
               ExcludeBackslashes(ProgramDir()).c_str());
  return false;
}

}  // namespace

bool tCliSession::OpenToRead() {
  if (!SetUpOrSay(context_.err)) return false;
  std::string error;
  if (!life_.OpenForReading(error)) {
    std::fprintf(context_.err, "%s\n", error.c_str());
    return false;
  }
  return Load();
}

bool tCliSession::Load() {
  const std::string account = AppFile(kAccountFileName);
  // Checked again here because Load also runs right after Open, which does not check.
  if (!SetUpOrSay(context_.err)) return false;
  // A failed LoadAccount ends here without a message from this function.
  if (!Worker().Connection().LoadAccount(account)) return false;
  switch (Worker().ReadIndex(kIndexFileName)) {
    case kIndexLoaded:
      return true;
    case kIndexNotOpened:
      std::fprintf(context_.err, "Die Indexdatei %s kann nicht geöffnet werden.\n",
                   AppFile(kIndexFileName).c_str());
      return false;
    case kIndexUnsupported:
      std::fprintf(context_.err,
                   "Die Indexdatei wurde mit einer neueren Version von Orvane Quillbank "
                   "erstellt.\n");
      return false;
    case kIndexDamaged:
      std::fprintf(context_.err, "Die Indexdatei ist beschädigt: %s\n",
                   AppFile(kIndexFileName).c_str());
      return false;
    // Any other result of ReadIndex ends with this general message, which names a wrong key word
    // as one possible cause.
    default:
      std::fprintf(context_.err,
                   "Die Indexdatei ist ungültig oder beschädigt (oder das Konto gehört zu einem "
                   "anderen Schlüsselwort).\n");
      return false;
  }
}

bool tCliSession::Save() {
  std::string error;
  if (life_.Close(false, &error)) return true;
  std::fprintf(context_.err, "%s\n", error.c_str());
  return false;
}

}  // namespace qb::cli
